// Keeps the site's files, so that Grainpit starts with the network off
// after one visit, and runs a build whole or not at all.
//
// The build writes its version and each file's SHA-256 on the line below
// (worker.cmake). A build's files are kept only when every one of them is
// the file the build wrote: an upload cut short or a host's error page
// never replaces a kept copy. Every site of an origin shares its caches
// (other apps, other copies of Grainpit under other paths), so the names
// of this site's caches carry its scope, and no other cache is touched.
//
// A visit is answered from the kept build at once, each file checked
// against its SHA-256 as it is given: one gone or damaged (storage the
// browser cut short, a disk's fault) is fetched again, checked, and kept
// in its place. Once the page shows its field it tells the worker, which
// then asks the site for its sw.js: the kept build is made whole again
// where files of it are gone or damaged, and a new build whose files all
// arrived as written is kept for the next visit, with its worker. A site
// that does not answer within LIMIT leaves things as they are.
var build = @BUILD@;
var LIMIT = 4000;  // ms
var site = 'grainpit ' + self.registration.scope + ' ';
var keep = site + build.version;
var visits = new Map();  // a page, by client id, to the build its visit runs: [cache name, build]
var newer = null;  // a newer build that the site named, kept whole: [cache name, build]

// A file from the network as a response and its body, or a failure once
// limit ms passed without it (0: no limit). The response is made afresh:
// one the host reached by a redirect would not do for a page's address.
function get(file, limit) {
  var stop = new AbortController();
  var timer = limit ? setTimeout(function () { stop.abort(); }, limit) : 0;
  return fetch(file, {cache: 'no-cache', signal: stop.signal}).then(function (r) {
    if (!r.ok) throw new Error(file + ': ' + r.status);
    return r.arrayBuffer().then(function (body) {
      var type = r.headers.get('Content-Type');
      return [new Response(body, {headers: type ? {'Content-Type': type} : {}}), body];
    });
  }).finally(function () { clearTimeout(timer); });
}

function sha256(body) {
  return crypto.subtle.digest('SHA-256', body).then(function (d) {
    return Array.from(new Uint8Array(d), function (x) { return x.toString(16).padStart(2, '0'); }).join('');
  });
}

// Build b's file f as kept in the cache called name, if it is the file
// the build wrote; else null.
function kept(name, b, f) {
  return caches.match(f, {cacheName: name}).then(function (r) {
    return r && r.clone().arrayBuffer().then(sha256).then(function (sum) { return sum == b.files[f] ? r : null; });
  });
}

// Build b's file f from the site, if it is the file the build wrote.
function fetched(b, f, limit) {
  return get(f, limit).then(function (got) {
    return sha256(got[1]).then(function (sum) {
      if (sum != b.files[f]) throw new Error(f + ' is not the file the build wrote');
      return got[0];
    });
  });
}

// Keeps build b whole in its cache and gives the cache's name: the files
// kept as written stay, the others come from the site; fails, keeping
// nothing new, unless every one is the file the build wrote.
function fill(b, limit) {
  var name = site + b.version, files = Object.keys(b.files);
  return Promise.all(files.map(function (f) {
    return kept(name, b, f).then(function (r) { return r ? null : fetched(b, f, limit); });
  })).then(function (rs) {
    return caches.open(name).then(function (c) {
      return Promise.all(rs.map(function (r, i) { return r && c.put(files[i], r); }));
    });
  }).then(function () { return name; });
}

// Looks for the site's current build, beside a visit whose page shows its
// field (the first frame's work is not slowed by it).
function check() {
  return get('sw.js', LIMIT).then(function (got) {
    var line = /^var build = (.*);$/m.exec(new TextDecoder().decode(got[1]));
    var b = JSON.parse(line[1]);
    if (b.version == build.version) return fill(build, LIMIT);
    // The new build's worker, which keeps it from now on: asked for here
    // too, as WebKit may not look for it after a navigation it left to the
    // network. Until it runs, this worker gives the new build.
    return fill(b, LIMIT).then(function (name) {
      newer = [name, b];
      return self.registration.update();
    });
  }).catch(function () {});
}

// What stands for the page where its own file is damaged and the site
// out of reach: the line the page gives when it cannot start.
function damaged() {
  return new Response('<!doctype html><meta charset="utf-8"><title>Grainpit</title>' +
    '<body style="margin:0;background:#000"><p id="fail" role="alert" style="margin:45vh 16px 0;' +
    'text-align:center;color:#ddd;font:15px sans-serif">Grainpit could not start: index.html is damaged. ' +
    'Reloading the page may help.</p>', {headers: {'Content-Type': 'text/html; charset=utf-8'}});
}

// Build run's file f for a page: as kept if it is the file the build
// wrote, else from the site, checked, and kept in its place. Where the
// site cannot give it, a damaged copy is given as it is (the page says
// which file is damaged), and a file gone comes from the site unchecked,
// as without a worker.
function answer(run, f) {
  var name = run[0], b = run[1];
  return kept(name, b, f).then(function (r) {
    return r || fetched(b, f, LIMIT).then(function (r) {
      return caches.open(name).then(function (c) { return c.put(f, r.clone()); }).then(function () { return r; });
    });
  }).catch(function () {
    return caches.match(f, {cacheName: name}).then(function (r) {
      if (r) return f == 'index.html' ? damaged() : r;
      return get(f, LIMIT).then(function (got) { return got[0]; });
    });
  }).catch(function () { return Response.error(); });
}

// The build's file that a URL names, or null.
function file(url) {
  var u = new URL(url), scope = new URL(self.registration.scope);
  if (u.origin != scope.origin || !u.pathname.startsWith(scope.pathname)) return null;
  var f = u.pathname.slice(scope.pathname.length) || 'index.html';
  return Object.prototype.hasOwnProperty.call(build.files, f) ? f : null;
}

self.addEventListener('install', function (e) {
  e.waitUntil(fill(build, 0).then(function () { return self.skipWaiting(); }));
});

// Only this site's older builds are dropped.
self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.startsWith(site) && n != keep; }).map(function (n) {
      return caches.delete(n);
    }));
  }).then(function () { return self.clients.claim(); }));
});

// Once a page shows its field; it is told when the check is done.
self.addEventListener('message', function (e) {
  if (e.data == 'shown') e.waitUntil(check().then(function () { if (e.source) e.source.postMessage('checked'); }));
});

self.addEventListener('fetch', function (e) {
  var f = e.request.method == 'GET' && file(e.request.url);
  if (!f) return;  // not the build's: the browser fetches it as without a worker
  // A page's files come from the build its visit runs. WebKit may leave a
  // navigation to the network and send the worker only the page's files:
  // the first of them chooses then.
  var page = e.request.mode == 'navigate' ? e.resultingClientId : e.clientId;
  var run = page && e.request.mode != 'navigate' && visits.get(page);
  if (!run) {
    run = newer || [keep, build];
    if (page) visits.set(page, run);
  }
  e.respondWith(answer(run, f));
});
