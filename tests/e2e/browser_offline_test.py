"""The page after one visit: with the network gone it still starts and
paints, from the files its worker kept; a rebuilt site is what the next
visit runs, and then what is kept. The site offers itself as an app: a
manifest named Grainpit, standalone on black, with the program's icon."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import browser as b

WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "web")


def kept(p):
    """Waits until the site's worker controls the page: it has kept the
    files by then."""
    b.harness.poll(lambda: p.js("!!navigator.serviceWorker.controller"), "the worker to keep the site")


def kept_as(p, name):
    """Waits until the files are kept under this name alone: an old
    build's are gone."""
    def names():
        p.js("window.names = null; caches.keys().then(k => names = k)")
        return b.harness.poll(lambda: p.js("names"), "the names of what is kept")
    b.harness.poll(lambda: names() == [name], f"the files kept as {name} alone")


def name(site):
    with open(os.path.join(site, "sw.js")) as f:
        return f.read().split("var keep = '", 1)[1].split("'", 1)[0]


class OfflineTest(unittest.TestCase):
    def test_starts_and_paints_with_the_network_gone(self):
        with b.Page() as p:
            kept(p)
            p.unserve()
            p.again()
            p.stroke([(100, 200), (140, 200)])  # waits for each cell to show wall

    def test_a_rebuilt_site_is_what_the_next_visit_runs(self):
        with tempfile.TemporaryDirectory() as tmp:
            site = shutil.copytree(b.SITE, os.path.join(tmp, "site"))
            with b.Page(site=site) as p:
                kept(p)
                self.assertIsNone(p.js("window.rebuilt"))
                # A new build: one file changed, and the worker with it.
                with open(os.path.join(site, "grainpit.js"), "a") as f:
                    f.write("\nwindow.rebuilt = true;\n")
                subprocess.run(["cmake", f"-DSITE={site}", f"-DWORKER={os.path.join(WEB, 'sw.js')}",
                                "-P", os.path.join(WEB, "worker.cmake")], check=True, timeout=60)
                p.again()
                self.assertTrue(p.js("window.rebuilt"))
                # The new files are the ones kept, the old ones dropped.
                kept_as(p, name(site))
                p.unserve()
                p.again()
                self.assertTrue(p.js("window.rebuilt"))

    def test_the_manifest_offers_an_app(self):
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

    def test_chromium_installs_and_starts_it_as_an_app(self):
        if b.Page.engine != "chromium":
            self.skipTest("only Chromium's protocol installs apps")
        with b.Page() as p:
            kept(p)
            self.assertEqual(p.page("Page.getInstallabilityErrors")["installabilityErrors"], [])
            p.page("PWA.install", manifestId=p.url)
            p.page("PWA.launch", manifestId=p.url)

            def app():
                return [t for t in p.call("Target.getTargets")["targetInfos"] if t["type"] == "page" and
                        t["targetId"] != p.target and (t["url"], t["title"]) == (p.url, "Grainpit")]

            b.harness.poll(app, "the app's window, titled Grainpit")


if __name__ == "__main__":
    b.main()
