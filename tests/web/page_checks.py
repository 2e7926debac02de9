"""The page's checks, written once for every engine: each loads the built site from a server on
127.0.0.1 and types at it as a person does. Where the page plays a fixed clock and key script,
its screens must equal the headless runner's, byte for byte.

A check class is made for one engine by page_test.py: `engine_name` and `settings` (site,
runner, data) are set there.
"""

import os
import shutil
import tempfile
import time

from engine import SiteServer, open_engine
from runner import CLOCK, palette_png_colours, rgb_of, run_headless

SHOW_ROWS = "velvetreel.screen().split('\\n').length === 202"  # a graphics screen's .txt shot


class PageCase:
    """What every check of the page shares: a site served, an engine open on it."""

    engine_name = None
    settings = None  # {"site", "runner", "data"}
    viewport = (1024, 800)
    touch = False

    def setUp(self):
        self.site = self.make_site()
        self.server = SiteServer(self.site)
        self.engine = open_engine(self.engine_name, width=self.viewport[0],
                                  height=self.viewport[1], touch=self.touch,
                                  **self.engine_options())

    def tearDown(self):
        self.engine.close()
        self.server.close()
        if self.site != self.settings["site"]:
            shutil.rmtree(self.site, ignore_errors=True)

    def make_site(self):
        return self.settings["site"]

    def engine_options(self):
        return {}

    def site_copy(self, change):
        """A copy of the site, `change(folder)` done to it."""
        folder = tempfile.mkdtemp(prefix="velvetreel-site-")
        shutil.copytree(self.settings["site"], folder, dirs_exist_ok=True)
        change(folder)
        return folder

    def open(self, **query):
        self.engine.open(self.server.url(query))
        self.engine.wait_for("window.velvetreel && velvetreel.keyWaits >= 1")

    def open_failing(self, query):
        """Opens a link that must not play; returns the words the page shows."""
        self.engine.open(self.server.url(query))
        words = self.engine.wait_for("window.velvetreel && velvetreel.problem", 20)
        self.assert_responsive()
        return words

    def assert_responsive(self):
        self.assertTrue(self.engine.answers_within(1.0), "the page stopped answering")

    def screen(self):
        return self.engine.evaluate("velvetreel.screen()").encode()

    def runner(self, keys, shots, extra=(), **options):
        return run_headless(self.settings["runner"], options.pop("data", self.settings["data"]),
                            keys, shots, extra, **options)

    def assert_picture_shows(self, png):
        width, height, rgba = self.engine.picture_pixels()
        shot_width, shot_height, shot_rgb = palette_png_colours(png)
        self.assertEqual((width, height), (shot_width, shot_height))
        picture_rgb = rgb_of(rgba)
        differing = sum(1 for i in range(0, len(shot_rgb), 3)
                        if picture_rgb[i:i + 3] != shot_rgb[i:i + 3])
        self.assertEqual(differing, 0, "pixels of the picture unlike the runner's shot")

    def start_show(self):
        self.engine.press("Enter")
        self.engine.wait_for(SHOW_ROWS, 10)


class ShowChecks(PageCase):
    """The show in the page, as the runner plays it."""

    def test_notice_then_enter_starts_the_show(self):
        self.open(clock=CLOCK)
        runner = self.runner("wait:Enter", [("wait1", ".txt")])
        self.assertEqual(self.screen(), runner["wait1.txt"])
        self.assertIn(b"Press any key when ready", self.screen())
        width, height, _ = self.engine.picture_pixels()
        self.assertEqual((width, height), (640, 200), "the notice is a text screen")
        self.start_show()
        self.engine.wait_for("velvetreel.picturePixels()[0] === 320", 10)
        self.assertFalse(self.engine.evaluate("velvetreel.ended"))

    def test_the_picture_shows_the_runners_screen_at_the_help_box(self):
        keys = "wait:Enter 20:X 40:Z 60:?"
        self.open(clock=CLOCK, keys=keys)
        self.engine.wait_for("velvetreel.keyWaits >= 2", 30)
        runner = self.runner(keys, [("wait2", ".txt"), ("wait2", ".png")])
        self.assertEqual(self.screen(), runner["wait2.txt"])
        self.assert_picture_shows(runner["wait2.png"])
        # The help box waits for the viewer: Enter closes it and the show goes on.
        self.engine.press("Enter")
        self.engine.wait_for("velvetreel.keyWaits === 2 && velvetreel.screen() !== %r"
                             % runner["wait2.txt"].decode(), 10)

    def test_a_link_reproduces_the_runners_screens_unpaced_with_a_speed_argument(self):
        keys = "wait:Enter 30:X 60:Z 200:C 260:Space 300:Z 400:?"
        self.open(clock=CLOCK, keys=keys, machineSpeed="max", speed="3")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 60)
        runner = self.runner(keys, [("wait2", ".txt"), ("wait2", ".png")],
                             ["--machine-speed", "max", "--", "3"])
        self.assertEqual(self.screen(), runner["wait2.txt"])
        self.assert_picture_shows(runner["wait2.png"])

    def test_a_link_with_a_time_item_types_it_as_the_runner_does(self):
        # The help box opened by a key named by its moment in emulated time, not by a frame.
        keys = "wait:Enter 30:X t6.5:?"
        self.open(clock=CLOCK, keys=keys, machineSpeed="max")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 60)
        runner = self.runner(keys, [("wait2", ".txt"), ("wait2", ".png")],
                             ["--machine-speed", "max"])
        self.assertEqual(self.screen(), runner["wait2.txt"])
        self.assert_picture_shows(runner["wait2.png"])

    def test_a_link_with_a_last_frame_ends_there_as_the_runner_does(self):
        keys = "wait:Enter 30:X"
        self.open(clock=CLOCK, keys=keys, maxFrames="120")
        self.engine.wait_for("velvetreel.ended", 30)
        runner = self.runner(keys, [("final", ".txt"), ("exit", ".txt")], ["--max-frames", "120"])
        self.assertEqual(self.engine.evaluate("velvetreel.finalScreen()").encode(),
                         runner["final.txt"], "the screen of frame 120")
        self.assertEqual(self.screen(), runner["exit.txt"])

    def test_a_run_by_keys_from_the_notice_to_the_title_card_then_play_again(self):
        self.open(clock=CLOCK)
        self.start_show()
        for key in ("z", "x", "?"):
            time.sleep(0.4)  # a key typed behind another before the show reads it is lost
            self.engine.press(key)
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)  # the help box
        self.engine.press("Enter")
        self.engine.wait_for("!velvetreel.waitingForKey", 5)
        time.sleep(0.4)
        self.engine.press("Esc")
        self.engine.wait_for("velvetreel.ended", 90)
        runner = self.runner("wait:Enter 30:Esc", [("final", ".txt"), ("exit", ".txt")])
        self.assertEqual(self.engine.evaluate("velvetreel.finalScreen()").encode(),
                         runner["final.txt"], "the title card")
        self.assertEqual(self.screen(), runner["exit.txt"])
        self.assertEqual(self.engine.evaluate("velvetreel.exitStatus"), 0)
        # The end card, centred over the picture, and a new run from it without a reload.
        self.assertTrue(self.engine.evaluate("""(() => {
            const card = document.getElementById("end-card").getBoundingClientRect();
            const box = document.getElementById("picture-box").getBoundingClientRect();
            return getComputedStyle(document.getElementById("end-card")).display !== "none" &&
                   Math.abs((card.left - box.left) - (box.right - card.right)) <= 2 &&
                   Math.abs((card.top - box.top) - (box.bottom - card.bottom)) <= 2;
        })()"""), "the end card in the middle of the picture")
        self.engine.evaluate("document.getElementById('play-again').click()")
        self.engine.wait_for("!velvetreel.ended && velvetreel.keyWaits === 1", 10)
        self.assertIn(b"Press any key when ready", self.screen())

    def test_f1_ends_at_once(self):
        self.open(clock=CLOCK)
        self.start_show()
        time.sleep(1.5)  # the show under way: its F1 trap is armed
        pressed = time.monotonic()
        self.engine.press("F1")
        self.engine.wait_for("velvetreel.ended", 5, interval=0.01)
        self.assertLess(time.monotonic() - pressed, 1.0)
        runner = self.runner("wait:Enter 10:F1", [("exit", ".txt")])
        self.assertEqual(self.screen(), runner["exit.txt"])
        self.assertEqual(self.engine.evaluate("velvetreel.exitStatus"), 0)

    def test_keys_the_show_reads_are_held_back_from_the_browser_others_are_not(self):
        self.open(clock=CLOCK)
        held = self.engine.evaluate("""(() => {
            const held = {};
            for (const [key, extra] of [["Enter", {}], ["Escape", {}], ["F1", {}], ["F7", {}],
                                         ["F9", {}], ["F10", {}], ["z", {}], [" ", {}],
                                         ["?", {shiftKey: true}], ["Tab", {}], ["F5", {}],
                                         ["F12", {}], ["r", {ctrlKey: true}],
                                         ["F5", {ctrlKey: true}], ["Tab", {shiftKey: true}]]) {
                const event = new KeyboardEvent("keydown",
                    Object.assign({key, bubbles: true, cancelable: true}, extra));
                document.getElementById("screen").dispatchEvent(event);
                held[(extra.ctrlKey ? "Ctrl+" : "") + (extra.shiftKey && key === "Tab" ?
                     "Shift+" : "") + key] = event.defaultPrevented;
            }
            return held;
        })()""")
        for key in ("Enter", "Escape", "F1", "F7", "F9", "F10", "z", " ", "?", "Ctrl+F5", "Tab"):
            self.assertTrue(held[key], key)
        for key in ("F5", "F12", "Ctrl+r", "Shift+Tab"):
            self.assertFalse(held[key], key)

    def test_the_display_error_rings_the_bell_once_the_viewer_has_typed_unless_muted(self):
        self.open(clock=CLOCK, adapter="mda")
        self.engine.press("Enter")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)
        runner = self.runner("wait:Enter", [("wait2", ".txt")], ["--adapter", "mda"])
        self.assertEqual(self.screen(), runner["wait2.txt"])
        self.assertIn(b"UNRECOVERABLE VIDEO/DISPLAY ERROR!", self.screen())
        if self.engine.counts_beeps:
            self.engine.wait_for("velvetreel.beeps === 1", 5)
        # A tap on the picture is the key the error screen waits for.
        self.engine.tap_element("#screen")
        self.engine.wait_for("velvetreel.ended", 5)
        if not self.engine.counts_beeps:
            return
        # Muted, the next run's bell is silent.
        self.engine.evaluate("document.getElementById('mute').click()")
        self.engine.evaluate("document.getElementById('play-again').click()")
        self.engine.wait_for("!velvetreel.ended && velvetreel.keyWaits === 1", 10)
        self.engine.press("Enter")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)
        time.sleep(0.5)
        self.assertEqual(self.engine.evaluate("velvetreel.beeps"), 1)


class MissingPlaneFileChecks(PageCase):
    """The site without one of its plane files: the program's own error screen."""

    def make_site(self):
        return self.site_copy(lambda folder: os.remove(os.path.join(folder, "TAMVOREL.RED")))

    def test_shows_the_error_screen_and_says_so(self):
        self.open(clock=CLOCK)
        self.engine.press("Enter")
        status = self.engine.evaluate("document.getElementById('status').textContent")
        self.assertIn("TAMVOREL.RED could not be loaded", status)
        self.engine.wait_for("velvetreel.keyWaits >= 2", 20)
        # The runner in a folder of the same three files, looking in "." first as the page does
        # (and then in its own folders, which its screen lists too, a few rows longer).
        data = tempfile.mkdtemp(prefix="velvetreel-data-")
        try:
            for name in ("TAMVOREL.BLU", "TAMVOREL.GRN", "TAMVOREL.INT"):
                shutil.copy(os.path.join(self.settings["data"], name), data)
            runner = self.runner("wait:Enter", [("wait2", ".txt")], data=".", cwd=data)
        finally:
            shutil.rmtree(data, ignore_errors=True)
        self.assertIn(b"UNABLE TO LOAD THE SCENE PICTURE!", self.screen())
        self.assertIn(b"TAMVOREL.RED could not be loaded", self.screen())
        self.assertIn(b"Looked for in: .  ", self.screen())

        def without_folders(screen):
            lines, inside = [], False
            for line in screen.split(b"\n"):
                inside = (inside or b"Looked for in" in line) and b"Press any key" not in line
                if not inside and line.strip():
                    lines.append(line)
            return lines

        self.assertEqual(without_folders(self.screen()), without_folders(runner["wait2.txt"]))
        self.engine.press("Enter")
        self.engine.wait_for("velvetreel.ended", 10)
        self.assertEqual(self.engine.evaluate("velvetreel.exitStatus"), 1)
        status = self.engine.evaluate("document.getElementById('status').textContent")
        self.assertIn("exit status 1", status)
        self.assertIn("TAMVOREL.RED: not found", status, "the program's own error line")



class DamagedLinkChecks(PageCase):
    """A shared run's link one character changed, cut short, or of a later form: refused in
    words, never played as another run."""

    def test_a_damaged_link_is_refused_as_such(self):
        self.open(clock=CLOCK)
        self.start_show()
        time.sleep(0.5)
        link = self.engine.evaluate("velvetreel.shareLink()")
        value = link.split("run=", 1)[1]
        at = len(value) // 2
        for damaged, words in ((value[:at] + ("A" if value[at] != "A" else "B") +
                                value[at + 1:], "damaged"),
                               (value[:len(value) // 3], "cut short"),
                               ("9" + value[1:], "form 9, newer")):
            self.assertIn(words, self.open_failing({"run": damaged}))


class LookChecks(PageCase):
    """The page explains itself and its controls can be seen: a title and heading naming the
    show, its favicon, every control's edge and text at 3:1 or more against what is behind."""

    def test_names_the_show_and_its_controls_stand_out(self):
        self.open(clock=CLOCK)
        self.assertIn("velvetreel", self.engine.evaluate("document.title"))
        self.assertEqual(self.engine.evaluate("document.querySelector('h1').textContent.trim()"),
                         "velvetreel")
        icon = self.engine.evaluate("fetch(document.querySelector('link[rel=icon]').href)"
                                    ".then((r) => r.ok && r.headers.get('Content-Type'))")
        self.assertEqual(icon, "image/png", "the favicon is there")
        faint = self.engine.evaluate("""(() => {
            const rgb = (text) => (text.match(/[\\d.]+/g) || []).map(Number);
            const light = ([r, g, b]) => [r, g, b].map((c) => {
                c /= 255;
                return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
            }).reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
            const ratio = (a, b) => {
                const [x, y] = [light(a), light(b)].sort((p, q) => q - p);
                return (x + 0.05) / (y + 0.05);
            };
            const behind = (element) => {
                for (let e = element; e; e = e.parentElement) {
                    const colour = rgb(getComputedStyle(e).backgroundColor);
                    if (colour.length === 3 || (colour.length === 4 && colour[3] > 0.9))
                        return colour.slice(0, 3);
                }
                return [255, 255, 255];
            };
            const faint = [];
            for (const control of document.querySelectorAll("button, select")) {
                if (!control.getClientRects().length) continue;  // not shown
                const style = getComputedStyle(control);
                const own = behind(control), around = behind(control.parentElement);
                const edge = ratio(rgb(style.borderTopColor).slice(0, 3), around);
                const text = ratio(rgb(style.color).slice(0, 3), own);
                if (edge < 3 || text < 3)
                    faint.push((control.id || control.textContent.trim()) + ": edge " +
                               edge.toFixed(2) + ", text " + text.toFixed(2));
            }
            return faint;
        })()""")
        self.assertEqual(faint, [])
