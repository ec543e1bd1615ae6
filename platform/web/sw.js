// Keeps the site's files, so that Grainpit starts with the network off
// after one visit. The build writes the version, a hash of the files: a new
// build is a new worker, which fetches the new files and drops the old ones.
// While the network is there every request goes to it, so a visit never
// runs files older than the site's; the kept copy answers only when it fails.
var keep = 'grainpit-@VERSION@';
var files = ['./', '@FILES@'];

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(keep).then(function (c) {
    return c.addAll(files.map(function (f) { return new Request(f, {cache: 'no-cache'}); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n != keep; }).map(function (n) {
      return caches.delete(n);
    }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (e) {
  if (e.request.method != 'GET') return;
  e.respondWith(fetch(e.request, {cache: 'no-cache'}).then(function (r) {
    // A build's files replace the kept ones as they come; none from another
    // place.
    if (r.ok && new URL(e.request.url).origin == location.origin) {
      var copy = r.clone();
      caches.open(keep).then(function (c) { c.put(e.request, copy); });
    }
    return r;
  }).catch(function () {
    return caches.open(keep).then(function (c) { return c.match(e.request, {ignoreSearch: true}); })
      .then(function (r) { return r || Response.error(); });
  }));
});
