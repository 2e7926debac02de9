"""Every way the page can fail to play, each with its smallest fixture: the page must show words
a person understands (read from the page), offer a way on, and keep answering."""

import os
import tempfile

from page_checks import PageCase
from runner import CLOCK

# How each engine is started without WebAssembly: as the browser's own switch has it.
# WebKitGTK's build here has none (it takes no JavaScript engine options from its
# environment), so there the check is skipped.
WITHOUT_WEBASSEMBLY = {
    "chromium": {"flags": ["--js-flags=--jitless"]},
    "firefox": {"preferences": {"javascript.options.wasm": False}},
}


def halved(name):
    """A change to a copy of the site: its file NAME cut to its first half, as a broken download
    leaves it."""
    def cut(folder):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:len(data) // 2])
    return cut


class LinkChecks(PageCase):
    """Links are data: a value is one value, and what is wrong is named as the link names it."""

    def assert_refused(self, query, *named):
        words = self.open_failing(query)
        for name in named:
            self.assertIn(name, words)
        for option in ("--", "see --help"):
            self.assertNotIn(option, words, "the command line's language")
        # The way on: the show without the link's options.
        way = self.engine.evaluate("document.querySelector('#problem-way-on a').href")
        self.assertEqual(way, self.server.url())
        self.assertFalse(self.engine.evaluate("velvetreel.keyWaits"), "the show never started")
        return words

    def test_a_value_with_a_line_end_stays_one_value_and_is_refused(self):
        words = self.assert_refused("clock=21:30:00.00%0A--max-frames%0A40", "clock")
        self.assertIn("control character", words)

    def test_a_control_character_is_refused_naming_the_parameter(self):
        self.assert_refused("clock=21:30:00.00&keys=wait:Enter%0930:X", "keys",
                            "control character")

    def test_an_unknown_parameter_is_named(self):
        words = self.assert_refused("clock=21:30:00.00&colour=red", "colour")
        self.assertIn("does not know", words)

    def test_a_parameter_given_twice_is_named(self):
        words = self.assert_refused("clock=21:30:00.00&clock=22:00:00.00", "clock")
        self.assertIn("twice", words)

    def test_a_wrong_value_is_named_by_the_links_parameter(self):
        self.assert_refused("clock=25:00:00.00", "clock")
        self.assert_refused("maxFrames=lots", "maxFrames")

    def test_the_way_on_plays_without_the_options(self):
        self.open_failing("colour=red")
        self.engine.evaluate("document.querySelector('#problem-way-on a').click()")
        self.engine.wait_for("window.velvetreel && velvetreel.keyWaits >= 1", 20)
        self.assertIn(b"Press any key when ready", self.screen())


class WarningChecks(PageCase):
    """The runner's warnings are the page's too."""

    def test_a_key_item_never_typed_is_said(self):
        self.engine.open(self.server.url({"clock": CLOCK, "keys": "wait:Enter 30:X 9000:Z",
                                          "maxFrames": "60"}))
        self.engine.wait_for("window.velvetreel && velvetreel.ended", 30)
        words = self.engine.evaluate("document.getElementById('end-words').textContent")
        self.assertIn("9000:Z", words)
        self.assertIn("could be typed", words)


class OversizedPlaneFileChecks(PageCase):
    """A plane file larger than a plane file can be: refused before it reaches the program,
    which then shows its own error screen."""

    def make_site(self):
        def grow(folder):
            with open(os.path.join(folder, "TAMVOREL.RED"), "wb") as f:
                f.write(b"\xfd" + bytes(12_000_000))
        return self.site_copy(grow)

    def test_is_refused_in_words_and_the_page_keeps_answering(self):
        self.open(clock=CLOCK)
        status = self.engine.evaluate("document.getElementById('status').textContent")
        self.assertIn("TAMVOREL.RED is larger than a plane file can be", status)
        self.engine.press("Enter")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 20)
        self.assertIn(b"UNABLE TO LOAD THE SCENE PICTURE!", self.screen())
        self.assert_responsive()
        self.engine.press("Enter")
        self.engine.wait_for("velvetreel.ended", 10)
        self.assert_responsive()


class DamagedProgramChecks(PageCase):
    """The program's files missing, cut short or damaged: the page says which, in its words."""

    def damaged(self, change):
        self.server.close()
        self.site = self.site_copy(change)
        from engine import SiteServer
        self.server = SiteServer(self.site)
        return self.open_failing("clock=" + CLOCK)

    def test_a_truncated_wasm(self):
        words = self.damaged(halved("velvetreel.wasm"))
        self.assertIn("velvetreel.wasm is damaged or incomplete", words)
        self.assertNotIn("ASSERTIONS", words)

    def test_a_truncated_js(self):
        self.assertIn("velvetreel.js is damaged or incomplete",
                      self.damaged(halved("velvetreel.js")))

    def test_a_missing_wasm(self):
        words = self.damaged(lambda folder: os.remove(os.path.join(folder, "velvetreel.wasm")))
        self.assertIn("velvetreel.wasm could not be downloaded", words)

    def test_a_fault_inside_the_program_is_caught_and_it_can_play_again(self):
        self.open(clock=CLOCK)
        self.start_show()
        # The next picture the running program shows fails, deep inside its own call: it
        # stops as a fault of any kind inside it would.
        self.engine.evaluate("""(() => {
            window.thePage = velvetreel.program.page;
            window.showPicture = thePage.showPicture;
            thePage.showPicture = () => { throw new Error("a picture could not be shown"); };
        })()""")
        words = self.engine.wait_for("velvetreel.problem", 10)
        self.engine.evaluate("thePage.showPicture = showPicture")  # the fault mended
        self.assertIn("The program stopped", words)
        self.assert_responsive()
        self.engine.evaluate("document.querySelector('#problem-way-on button').click()")
        self.engine.wait_for("!velvetreel.problem && velvetreel.keyWaits >= 1", 20)
        self.start_show()


class CannotRunChecks(PageCase):
    """Where the page cannot run at all: opened as a file."""

    def problem_text(self):
        return self.engine.wait_for("""(() => {
            const card = document.getElementById("problem");
            return card && getComputedStyle(card).display !== "none" ? card.innerText : "";
        })()""", 20)

    def test_opened_as_a_file_says_to_serve_the_folder(self):
        self.engine.open("file://" + os.path.join(os.path.abspath(self.site), "index.html"))
        words = self.problem_text()
        self.assertIn("opened as a file", words)
        self.assertIn("python3 -m http.server", words)
        self.assertNotIn("Failed to fetch", words)
        self.assert_responsive()


class NoWebAssemblyChecks(CannotRunChecks):
    """The browser's own WebAssembly switched off."""

    def setUp(self):
        if self.engine_name not in WITHOUT_WEBASSEMBLY:
            self.skipTest("%s has no switch for WebAssembly here" % self.engine_name)
        super().setUp()

    def engine_options(self):
        return WITHOUT_WEBASSEMBLY[self.engine_name]

    test_opened_as_a_file_says_to_serve_the_folder = None

    def test_says_this_browser_cannot_run_webassembly(self):
        self.engine.open(self.server.url({"clock": CLOCK}))
        words = self.problem_text()
        self.assertIn("cannot run WebAssembly", words)
        self.assertNotIn("Loading", self.engine.evaluate(
            "document.getElementById('status').textContent"))
        self.assert_responsive()
