"""The page installed for offline use, through what only Chromium's DevTools protocol drives:
the network turned off, a new build of the site served under the open page."""

import json
import os
import subprocess

from page_checks import PageCase

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORKER_READY = ("navigator.serviceWorker.controller !== null && "
                "navigator.serviceWorker.controller.state === 'activated'")


def make_worker(site):
    """The service worker of the site as it now is, as the build makes it."""
    web = os.path.join(ROOT, "src", "host", "web")
    subprocess.run(["cmake", "-DSITE=" + site, "-DTEMPLATE=" + os.path.join(web, "sw.js.in"),
                    "-P", os.path.join(web, "site_worker.cmake")], check=True)


class OfflineChecks(PageCase):
    def make_site(self):
        return self.site_copy(lambda folder: None)

    def test_the_manifest_names_the_app_and_its_candle_icons(self):
        self.open()
        manifest = self.engine.evaluate("""fetch(document.querySelector('link[rel=manifest]')
                                           .href).then((answer) => answer.text())""")
        manifest = json.loads(manifest)
        self.assertEqual(manifest["short_name"], "velvetreel")
        self.assertEqual(manifest["display"], "standalone")
        self.assertEqual({icon["sizes"] for icon in manifest["icons"]}, {"192x192", "512x512"})
        for icon in manifest["icons"]:
            size = int(icon["sizes"].split("x")[0])
            self.assertEqual(self.engine.evaluate("""new Promise((done) => {
                const image = new Image();
                image.onload = () => done([image.naturalWidth, image.naturalHeight]);
                image.onerror = () => done(null);
                image.src = %s;
            })""" % json.dumps(icon["src"])), [size, size], icon["src"])

    def test_offline_the_page_plays_and_a_new_build_replaces_the_old_whole(self):
        self.open()
        self.engine.wait_for(WORKER_READY, 20)
        self.engine.offline(True)
        try:
            self.open()  # the second visit, with no network
            self.assertIn(b"Press any key when ready", self.screen())
            self.start_show()
            self.engine.wait_for("velvetreel.picturePixels()[0] === 320", 10)
        finally:
            self.engine.offline(False)

        # A new build: one of its files changed, and the worker made anew, as the build does.
        with open(os.path.join(self.site, "page.js"), "a") as f:
            f.write('\nwindow.velvetreelBuildMark = "new";\n')
        make_worker(self.site)
        self.open()
        self.engine.wait_for("window.velvetreelBuildMark === 'new' && velvetreel.keyWaits >= 1",
                             30)
        self.assertIn(b"Press any key when ready", self.screen())
        # Only the new build's files are kept: offline again, it is the new build that plays.
        self.engine.offline(True)
        try:
            self.open()
            self.assertEqual(self.engine.evaluate("window.velvetreelBuildMark"), "new")
            kept = self.engine.evaluate("caches.keys()")
            self.assertEqual(len(kept), 1, kept)
        finally:
            self.engine.offline(False)
