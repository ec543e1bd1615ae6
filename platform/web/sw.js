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
// A visit first asks the site for its sw.js. While the site answers, the
// visit runs the build that sw.js names: the kept one, made whole again if
// files of it are gone, or a new one whose files all arrived as written. A new build that did not, and a site that
// does not answer within LIMIT, leave the visit to the kept build.
var build = @BUILD@;
var LIMIT = 4000;  // ms
var site = 'grainpit ' + self.registration.scope + ' ';
var keep = site + build.version;
var visits = new Map();  // a page, by client id, to the cache its visit runs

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

function complete(name, b) {
  return caches.has(name).then(function (has) {
    return has && caches.open(name).then(function (c) {
      return Promise.all(Object.keys(b.files).map(function (f) { return c.match(f); }));
    }).then(function (found) { return found.every(Boolean); });
  });
}

// Keeps build b whole in its cache and gives the cache's name; fails,
// keeping nothing, unless every file is the one the build wrote.
function fill(b, limit) {
  var name = site + b.version, files = Object.keys(b.files);
  return complete(name, b).then(function (done) {
    if (done) return name;
    return Promise.all(files.map(function (f) {
      return get(f, limit).then(function (got) {
        return sha256(got[1]).then(function (sum) {
          if (sum != b.files[f]) throw new Error(f + ' is not the file the build wrote');
          return got[0];
        });
      });
    })).then(function (rs) {
      return caches.open(name).then(function (c) {
        return Promise.all(rs.map(function (r, i) { return c.put(files[i], r); }));
      });
    }).then(function () { return name; });
  });
}

// The cache a visit runs: the build the site's sw.js names, if whole.
function choose() {
  return get('sw.js', LIMIT).then(function (got) {
    var line = /^var build = (.*);$/m.exec(new TextDecoder().decode(got[1]));
    var b = JSON.parse(line[1]);
    // The kept copy is rebuilt where its files went (storage cleared or
    // evicted while this worker stayed), so that offline works again.
    if (b.version == build.version) return fill(build, LIMIT);
    // The new build's worker, which keeps it from now on: asked for here
    // too, as WebKit may not look for it after a navigation it left to the
    // network.
    return fill(b, LIMIT).then(function (name) {
      self.registration.update().catch(function () {});
      return name;
    });
  }).catch(function () { return keep; });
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

self.addEventListener('fetch', function (e) {
  var f = e.request.method == 'GET' && file(e.request.url);
  if (!f) return;  // not the build's: the browser fetches it as without a worker
  // A page's files come from the build its visit chose. WebKit may leave
  // a navigation to the network and send the worker only the page's files:
  // the first of them chooses then.
  var page = e.request.mode == 'navigate' ? e.resultingClientId : e.clientId;
  var name = page && e.request.mode != 'navigate' && visits.get(page);
  if (!name) {
    name = choose();
    if (page) visits.set(page, name);
  }
  // A file the cache lacks (storage the browser cleared) comes from the
  // network as it is.
  e.respondWith(name.then(function (n) { return caches.match(f, {cacheName: n}); }).then(function (r) {
    return r || get(f, LIMIT).then(function (got) { return got[0]; });
  }).catch(function () { return Response.error(); }));
});
