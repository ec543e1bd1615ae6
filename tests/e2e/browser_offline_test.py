"""The page after one visit: with the network gone it still starts and
paints, from the files its worker kept; a visit is answered from the kept
copy, a rebuilt site is kept beside it and is what the next visit runs. A
kept file found damaged is fetched again while the site answers; with the
network gone the page names the damaged file. The worker keeps only its own site's
files, under its own names; a broken upload or a site that does not answer
leaves the visit to the kept build, and a page with none says why it could
not start. The site offers itself as an app: a manifest named Grainpit,
standalone on black, with the program's icon."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from drive import browser as b

WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web")


def Page(**kw):
    """A page in a browser of its own, as a first visit is: in a browser
    that earlier pages' workers shared, a new build's worker once came
    later than a wait's 30 s (1 of 3 runs with three test files at once),
    never in browsers of their own (0 of 3)."""
    return b.Page(alone=True, **kw)


def kept(p):
    """Waits until the site's worker controls the page: it has kept the
    files by then."""
    b.poll(lambda: p.js("!!navigator.serviceWorker.controller"), "the worker to keep the site")


def settled(p, promise):
    """The value a promise the page makes comes to."""
    p.js(f"window.settled = null; ({promise}).then(v => settled = [v])")
    return b.poll(lambda: p.js("settled"), f"the page's {promise}")[0]


def kept_as(p, *names):
    """Waits until the origin's caches are these alone: an old build's are
    gone."""
    seen = []

    def alone():
        seen[:] = sorted(settled(p, "caches.keys()"))
        return seen == sorted(names)

    try:
        b.poll(alone, f"the caches {names} alone")
    except AssertionError as e:
        raise AssertionError(f"{e}; there were {seen}") from None


def name(p, site):
    """The name under which the page's worker keeps the build in site."""
    with open(os.path.join(site, "sw.js")) as f:
        build = json.loads(f.read().split("var build = ", 1)[1].split(";\n", 1)[0])
    return f"grainpit {p.url} {build['version']}"


def whole(p, site):
    """Waits until the page's worker keeps every file of the build in site."""
    with open(os.path.join(site, "sw.js")) as f:
        files = len(json.loads(f.read().split("var build = ", 1)[1].split(";\n", 1)[0])["files"])
    count = f"caches.open({json.dumps(name(p, site))}).then(c => c.keys()).then(k => k.length)"
    b.poll(lambda: settled(p, count) == files, "the kept copy to be whole again")


def checked(p):
    """Asks the page's worker to look at the site as it does once the page
    shows its field, and waits until it is done."""
    settled(p, "new Promise(r => { navigator.serviceWorker.onmessage = e => r(e.data);"
               " navigator.serviceWorker.controller.postMessage('shown'); })")


def cut(p, f):
    """Replaces the kept file f by its first half, as a fault of the disk
    or of the browser's storage may leave it."""
    settled(p, f"caches.open({json.dumps(name(p, b.SITE))}).then(c => c.match({json.dumps(f)}).then(r =>"
               f" r.arrayBuffer().then(d => c.put({json.dumps(f)}, new Response(d.slice(0, d.byteLength >> 1),"
               f" {{headers: r.headers}})))))")


def said(p, what):
    """The one line by which the page says why it does not start."""
    line = b.poll(lambda: p.js(
        "(l => l && !l.hidden && l.getBoundingClientRect().height > 0 && l.textContent)"
        "(document.getElementById('fail'))"), f"the page to say why it does not start ({what})")
    print(f"{what}: {line}", flush=True)
    return line


def rebuild(site, mark):
    """A new build in site: its program sets window[mark], and the worker
    changes with it."""
    with open(os.path.join(site, "grainpit.js"), "a") as f:
        f.write(f"\nwindow.{mark} = true;\n")
    subprocess.run(["cmake", f"-DSITE={site}", f"-DWORKER={os.path.join(WEB, 'sw.js')}",
                    "-P", os.path.join(WEB, "worker.cmake")], check=True, timeout=60)


def upload(path, data):
    """Writes a file, a second later than its last time at least: the
    server's Last-Modified counts whole seconds."""
    last = os.stat(path).st_mtime
    with open(path, "wb") as f:
        f.write(data)
    t = max(time.time(), last + 1)
    os.utime(path, (t, t))


class Silent:
    """A server on a port that takes every connection and never answers."""

    def __init__(self, port):
        self.sock = socket.create_server(("127.0.0.1", port))
        self.held = []
        threading.Thread(target=self._take, daemon=True).start()

    def _take(self):
        try:
            while True:
                self.held.append(self.sock.accept()[0])
        except OSError:
            pass

    def close(self):
        self.sock.close()
        for c in self.held:
            c.close()


class OfflineTest(unittest.TestCase):
    def test_starts_and_paints_with_the_network_gone(self):
        # Also when the kept files were deleted while the worker stayed (the
        # user clearing storage, the browser evicting it): the next visit
        # that reaches the site keeps them again.
        for cleared in (False, True):
            with self.subTest(cleared=cleared), Page() as p:
                kept(p)
                if cleared:
                    settled(p, "caches.keys().then(ks => Promise.all(ks.map(k => caches.delete(k))))")
                    p.again()
                    whole(p, b.SITE)
                p.unserve()
                p.again()
                p.stroke([(100, 200), (140, 200)])  # waits for each cell to show wall

    def test_a_rebuilt_site_is_what_the_next_visit_runs(self):
        with tempfile.TemporaryDirectory() as tmp:
            site = shutil.copytree(b.SITE, os.path.join(tmp, "site"))
            with Page(site=site) as p:
                kept(p)
                self.assertIsNone(p.js("window.rebuilt"))
                # A new build: one file changed, and the worker with it.
                # The visit is answered from the kept copy at once, and
                # the new build is kept beside it; the old files dropped.
                rebuild(site, "rebuilt")
                p.again()
                self.assertIsNone(p.js("window.rebuilt"))
                kept_as(p, name(p, site))
                p.again()
                self.assertTrue(p.js("window.rebuilt"))
                p.unserve()
                p.again()
                self.assertTrue(p.js("window.rebuilt"))

    def test_copies_on_one_origin_keep_their_own_and_other_apps_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            stable, beta = (shutil.copytree(b.SITE, os.path.join(tmp, d)) for d in ("stable", "beta"))
            rebuild(beta, "beta")
            with Page(site=tmp, path="stable/") as p:
                kept(p)
                home = p.url
                # Another app of the origin keeps a file of its own.
                settled(p, "caches.open('notes').then(c => c.put('/notes/today', new Response('sand')))")
                p.url = home.replace("stable/", "beta/")
                p.again()
                kept(p)
                beta_kept = name(p, beta)
                # A new build of the first copy drops its old files alone.
                rebuild(stable, "rebuilt")
                p.url = home
                p.again()
                kept_as(p, "notes", beta_kept, name(p, stable))
                p.again()
                self.assertTrue(p.js("window.rebuilt"))
                self.assertEqual(settled(p, "caches.match('/notes/today').then(r => r.text())"), "sand")
                p.unserve()
                for url, mark in ((home, "rebuilt"), (home.replace("stable/", "beta/"), "beta")):
                    p.url = url
                    p.again()
                    self.assertTrue(p.js(f"window.{mark}"), url)

    def test_a_broken_upload_or_a_silent_site_leaves_the_kept_copy(self):
        with tempfile.TemporaryDirectory() as tmp:
            site = shutil.copytree(b.SITE, os.path.join(tmp, "site"))
            wasm = os.path.join(site, "grainpit.wasm")
            with open(wasm, "rb") as f:
                good = f.read()
            cuts = {"half": good[:len(good) // 2], "empty": b""}
            with Page(site=tmp, path="site/") as p:
                kept(p)
                home = p.url
                # The program's file cut short on its way up, with the
                # worker as it was: the kept build runs.
                for cut in cuts.values():
                    upload(wasm, cut)
                    p.again()
                # A new build whose program came cut short is not taken in
                # part: the kept build runs, its own script with it.
                upload(wasm, good)
                rebuild(site, "rebuilt")
                upload(wasm, cuts["half"])
                p.again()
                checked(p)
                p.again()
                self.assertIsNone(p.js("window.rebuilt"))
                # With no build kept, the page says why it does not start.
                for what, part in (*cuts.items(), ("noscript", None)):
                    broken = shutil.copytree(b.SITE, os.path.join(tmp, what))
                    if part is None:
                        os.remove(os.path.join(broken, "grainpit.js"))
                    else:
                        upload(os.path.join(broken, "grainpit.wasm"), part)
                    p.go(home.replace("site/", what + "/"))
                    line = said(p, what)
                    self.assertRegex(line, r"^Grainpit could not start: .+\. Reloading the page may help\.$")
                    self.assertNotIn("\n", line)
                # A site that takes the connection and never answers: the
                # kept build runs, the worker's look at the site given up
                # beside it. Then none.
                p.url = home
                port = p.server.server_port
                p.unserve()
                silent = Silent(port)
                try:
                    start = time.monotonic()
                    p.again()
                    print(f"started from the kept build {time.monotonic() - start:.1f} s into a silent "
                          f"site's visit", flush=True)
                finally:
                    silent.close()
                p.again()
                self.assertIsNone(p.js("window.rebuilt"))

    def test_a_damaged_copy_is_repaired_online_and_named_offline(self):
        # Kept files cut to their first halves, one at a time: the next
        # visit with the site there starts, and keeps the file whole again,
        # so that the page starts offline after. Cut again with the network
        # gone, each file is named: the program, then its script, which
        # fails before it, then the page, which fails before both.
        files = ("grainpit.wasm", "grainpit.js", "index.html")
        with Page() as p:
            kept(p)
            for f in files:
                cut(p, f)
                p.again()
            p.unserve()
            p.again()
            for f in files:
                cut(p, f)
                p.go(p.url)
                self.assertEqual(said(p, f), f"Grainpit could not start: {f} is damaged. Reloading the page may help.")

    def test_the_manifest_offers_an_app_that_chromium_installs_and_starts(self):
        # The files are the same for every engine: read once, in Chromium's
        # run, where the protocol can install the app.
        if b.Page.engine != "chromium":
            self.skipTest("only Chromium's protocol installs apps")
        with open(os.path.join(b.SITE, "manifest.webmanifest")) as f:
            manifest = json.load(f)
        self.assertEqual((manifest["name"], manifest["display"], manifest["background_color"]),
                         ("Grainpit", "standalone", "#000000"))
        for icon in manifest["icons"]:
            side = int(icon["sizes"].split("x")[0])
            with open(os.path.join(b.SITE, icon["src"]), "rb") as f:
                width, height, _ = b.rgb(f.read())
            self.assertEqual((width, height), (side, side), icon["src"])
        self.assertEqual({icon["sizes"] for icon in manifest["icons"]}, {"192x192", "512x512"})
        with Page() as p:
            kept(p)
            self.assertEqual(p.page("Page.getInstallabilityErrors")["installabilityErrors"], [])
            p.page("PWA.install", manifestId=p.url)
            p.page("PWA.launch", manifestId=p.url)

            def app():
                return [t for t in p.call("Target.getTargets")["targetInfos"] if t["type"] == "page" and
                        t["targetId"] != p.target and (t["url"], t["title"]) == (p.url, "Grainpit")]

            b.poll(app, "the app's window, titled Grainpit")


if __name__ == "__main__":
    b.main()
