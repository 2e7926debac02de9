"""The page in a real browser: headless Chromium loads the built site from a server on
127.0.0.1 and is typed at through its DevTools protocol, as a person types. Where the page
plays a fixed clock and key script, its screens must equal the headless runner's, byte for byte.

Usage: page_test.py SITE_FOLDER RUNNER DATA_FOLDER [unittest arguments]
Exit status 77 (skipped) when Chromium or python3-websocket is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    from browser import Browser, SiteServer, find_chromium
except ImportError as error:  # no python3-websocket
    print("SKIPPED: %s (apt-get install python3-websocket)" % error)
    sys.exit(77)

SITE, RUNNER, DATA = (sys.argv[1:4] + [None, None, None])[:3]
CLOCK = "21:30:00.00"


def run_headless(keys, shots, extra=(), data=None, cwd=None):
    """Runs the headless runner; returns {moment: bytes of the shot file}."""
    folder = tempfile.mkdtemp(prefix="velvetreel-page-test-")
    try:
        args = [RUNNER, "--headless", "--data", data or DATA, "--clock", CLOCK, "--keys", keys]
        for moment, ending in shots:
            args += ["--shot", "%s=%s/%s%s" % (moment, folder, moment, ending)]
        args += list(extra)  # last: it may end with the command tail
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60,
                       cwd=cwd)
        files = {}
        for moment, ending in shots:
            path = os.path.join(folder, moment + ending)
            with open(path, "rb") as f:
                files[moment + ending] = f.read()
        return files
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def palette_png_colours(png):
    """The RGB bytes of an 8-bit palette PNG (as the runner writes its shots), row by row."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, palette, width, height = 8, b"", None, 0, 0
    while pos < len(png):
        length = int.from_bytes(png[pos:pos + 4], "big")
        kind, body = png[pos + 4:pos + 8], png[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height = int.from_bytes(body[:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8] == 8 and body[9] == 3, "not an 8-bit palette PNG"
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else
                                    corner)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, b"".join(palette[i] for row in rows for i in row)


def rgb_of(rgba):
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


class PageTest(unittest.TestCase):
    site = SITE

    def setUp(self):
        self.server = SiteServer(self.site)
        self.browser = Browser()

    def tearDown(self):
        self.browser.close()
        self.server.close()

    def open(self, **query):
        self.browser.open(self.server.url(query))
        self.browser.wait_for("window.velvetreel && velvetreel.keyWaits >= 1")

    def screen(self):
        return self.browser.evaluate("velvetreel.screen()").encode()

    def test_notice_then_enter_starts_the_show(self):
        self.open(clock=CLOCK)
        runner = run_headless("wait:Enter", [("wait1", ".txt")])
        self.assertEqual(self.screen(), runner["wait1.txt"])
        self.assertIn(b"Press any key when ready", self.screen())
        width, height, _ = self.browser.canvas_pixels()
        self.assertEqual((width, height), (640, 200), "the notice is a text screen")
        self.browser.press("Enter")
        self.browser.wait_for("velvetreel.screen().split('\\n').length === 202", 10)
        self.browser.wait_for("document.getElementById('screen').width === 320", 10)
        self.assertFalse(self.browser.evaluate("velvetreel.ended"))

    def test_the_canvas_shows_the_runners_screen_at_the_help_box(self):
        keys = "wait:Enter 20:X 40:Z 60:?"
        self.open(clock=CLOCK, keys=keys)
        self.browser.wait_for("velvetreel.keyWaits >= 2", 30)
        runner = run_headless(keys, [("wait2", ".txt"), ("wait2", ".png")])
        self.assertEqual(self.screen(), runner["wait2.txt"])
        self.assert_canvas_shows(runner["wait2.png"])
        # The help box waits for the viewer: Enter closes it and the show goes on.
        self.browser.press("Enter")
        self.browser.wait_for("velvetreel.keyWaits === 2 && velvetreel.screen() !== %r"
                              % runner["wait2.txt"].decode(), 10)

    def assert_canvas_shows(self, png):
        width, height, rgba = self.browser.canvas_pixels()
        shot_width, shot_height, shot_rgb = palette_png_colours(png)
        self.assertEqual((width, height), (shot_width, shot_height))
        canvas_rgb = rgb_of(rgba)
        differing = sum(1 for i in range(0, len(shot_rgb), 3)
                        if canvas_rgb[i:i + 3] != shot_rgb[i:i + 3])
        self.assertEqual(differing, 0, "pixels of the canvas unlike the runner's shot")

    def test_a_link_reproduces_the_runners_screens_unpaced_with_a_speed_argument(self):
        keys = "wait:Enter 30:X 60:Z 200:C 260:Space 300:Z 400:?"
        self.open(clock=CLOCK, keys=keys, machineSpeed="max", speed="3")
        self.browser.wait_for("velvetreel.keyWaits >= 2", 60)
        runner = run_headless(keys, [("wait2", ".txt"), ("wait2", ".png")],
                              ["--machine-speed", "max", "--", "3"])
        self.assertEqual(self.screen(), runner["wait2.txt"])
        self.assert_canvas_shows(runner["wait2.png"])

    def test_a_link_with_a_last_frame_ends_there_as_the_runner_does(self):
        keys = "wait:Enter 30:X"
        self.open(clock=CLOCK, keys=keys, maxFrames="120")
        self.browser.wait_for("velvetreel.ended", 30)
        runner = run_headless(keys, [("final", ".txt"), ("exit", ".txt")],
                              ["--max-frames", "120"])
        self.assertEqual(self.browser.evaluate("velvetreel.finalScreen()").encode(),
                         runner["final.txt"], "the screen of frame 120")
        self.assertEqual(self.screen(), runner["exit.txt"])

    def test_esc_plays_the_ending_to_the_title_card_and_the_text_screen(self):
        self.open(clock=CLOCK, machineSpeed="max")
        self.browser.press("Enter")
        self.browser.wait_for("velvetreel.screen().split('\\n').length === 202", 10)
        time.sleep(0.5)
        self.browser.press("Esc")
        self.browser.wait_for("velvetreel.ended", 60)
        runner = run_headless("wait:Enter 30:Esc", [("final", ".txt"), ("exit", ".txt")])
        self.assertEqual(self.browser.evaluate("velvetreel.finalScreen()").encode(),
                         runner["final.txt"], "the title card")
        self.assertEqual(self.screen(), runner["exit.txt"])
        self.assertEqual(self.browser.evaluate("velvetreel.exitStatus"), 0)
        # Play again: a new run without reloading the page.
        self.assertTrue(self.browser.evaluate(
            "getComputedStyle(document.getElementById('play-again')).display !== 'none'"))
        self.browser.evaluate("document.getElementById('play-again').click()")
        self.browser.wait_for("!velvetreel.ended && velvetreel.keyWaits === 1", 10)
        self.assertIn(b"Press any key when ready", self.screen())

    def test_f1_ends_at_once(self):
        self.open(clock=CLOCK)
        self.browser.press("Enter")
        self.browser.wait_for("velvetreel.screen().split('\\n').length === 202", 10)
        time.sleep(1.5)  # the show under way: its F1 trap is armed
        pressed = time.monotonic()
        self.browser.press("F1")
        self.browser.wait_for("velvetreel.ended", 5, interval=0.01)
        self.assertLess(time.monotonic() - pressed, 1.0)
        runner = run_headless("wait:Enter 10:F1", [("exit", ".txt")])
        self.assertEqual(self.screen(), runner["exit.txt"])
        self.assertEqual(self.browser.evaluate("velvetreel.exitStatus"), 0)

    def test_keys_the_show_reads_are_held_back_from_the_browser_others_are_not(self):
        self.open(clock=CLOCK)
        held = self.browser.evaluate("""(() => {
            const held = {};
            for (const [key, extra] of [["Enter", {}], ["Escape", {}], ["F1", {}], ["F7", {}],
                                         ["F9", {}], ["F10", {}], ["z", {}], [" ", {}],
                                         ["?", {shiftKey: true}], ["F5", {}], ["F12", {}],
                                         ["r", {ctrlKey: true}], ["F5", {ctrlKey: true}]]) {
                const event = new KeyboardEvent("keydown",
                    Object.assign({key, bubbles: true, cancelable: true}, extra));
                document.getElementById("screen").dispatchEvent(event);
                held[(extra.ctrlKey ? "Ctrl+" : "") + key] = event.defaultPrevented;
            }
            return held;
        })()""")
        for key in ("Enter", "Escape", "F1", "F7", "F9", "F10", "z", " ", "?", "Ctrl+F5"):
            self.assertTrue(held[key], key)
        for key in ("F5", "F12", "Ctrl+r"):
            self.assertFalse(held[key], key)

    def test_ctrl_f5_and_ctrl_f7_save_a_screenshot_and_a_recording(self):
        downloads = tempfile.mkdtemp(prefix="velvetreel-downloads-")
        try:
            self.browser.allow_downloads(downloads)
            self.open(clock=CLOCK)
            self.browser.press("Enter")
            self.browser.wait_for("velvetreel.screen().split('\\n').length === 202", 10)
            self.browser.evaluate("window.notReloaded = true")
            self.browser.press("F5", ctrl=True)
            shot = os.path.join(downloads, "velvetreel-0001-4x3.png")
            self.wait_for_file(shot)
            with open(shot, "rb") as f:
                png = f.read()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual((int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")),
                             (1600, 1200), "the picture at the monitor's 4:3 shape")
            self.assertTrue(self.browser.evaluate("window.notReloaded === true"),
                            "Ctrl+F5 is the page's, not the browser's reload")
            self.browser.press("F7", ctrl=True)
            self.assertEqual(self.browser.evaluate(
                "document.getElementById('record').getAttribute('aria-pressed')"), "true")
            time.sleep(1.5)
            self.browser.press("F7", ctrl=True)
            movie = os.path.join(downloads, "velvetreel-0002.webm")
            self.wait_for_file(movie)
            with open(movie, "rb") as f:
                self.assertEqual(f.read(4), b"\x1a\x45\xdf\xa3", "a WebM (Matroska) file")
            self.assertFalse(self.browser.evaluate("velvetreel.ended"),
                             "the page's keys never reach the program")
        finally:
            shutil.rmtree(downloads, ignore_errors=True)

    def test_the_picture_keeps_its_4_3_shape_in_the_middle_as_the_page_resizes(self):
        self.open(clock=CLOCK)
        for width, height in ((1000, 500), (600, 900), (1024, 768)):
            self.browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                              deviceScaleFactor=1, mobile=False)
            # Laid out again within a moment: 4:3, filling the stage one way, in its middle.
            self.browser.wait_for("""(() => {
                if (innerWidth !== %d || innerHeight !== %d) return false;
                const s = document.getElementById("stage").getBoundingClientRect();
                const c = document.getElementById("screen").getBoundingClientRect();
                return Math.abs(c.width / c.height - 4 / 3) < 0.01 &&
                       (Math.abs(c.width - s.width) < 1 || Math.abs(c.height - s.height) < 1) &&
                       Math.abs((c.left - s.left) - (s.right - c.right)) <= 1.5 &&
                       Math.abs((c.top - s.top) - (s.bottom - c.bottom)) <= 1.5;
            })()""" % (width, height), 5)
        self.assertEqual(self.browser.evaluate(
            "getComputedStyle(document.getElementById('screen')).imageRendering"), "pixelated")

    def test_the_display_error_rings_the_bell_once_the_viewer_has_typed_unless_muted(self):
        self.open(clock=CLOCK, adapter="mda")
        self.browser.press("Enter")
        self.browser.wait_for("velvetreel.keyWaits >= 2", 10)
        runner = run_headless("wait:Enter", [("wait2", ".txt")], ["--adapter", "mda"])
        self.assertEqual(self.screen(), runner["wait2.txt"])
        self.assertIn(b"UNRECOVERABLE VIDEO/DISPLAY ERROR!", self.screen())
        self.browser.wait_for("velvetreel.beeps === 1", 5)
        self.browser.press("Enter")
        self.browser.wait_for("velvetreel.ended", 5)
        # Muted, the next run's bell is silent.
        self.browser.evaluate("document.getElementById('mute').click()")
        self.browser.evaluate("document.getElementById('play-again').click()")
        self.browser.wait_for("!velvetreel.ended && velvetreel.keyWaits === 1", 10)
        self.browser.press("Enter")
        self.browser.wait_for("velvetreel.keyWaits >= 2", 10)
        time.sleep(0.5)
        self.assertEqual(self.browser.evaluate("velvetreel.beeps"), 1)

    def wait_for_file(self, path, timeout=10):
        deadline = time.monotonic() + timeout
        while not (os.path.exists(path) and os.path.getsize(path) > 0):
            self.assertLess(time.monotonic(), deadline, "%s never came" % path)
            time.sleep(0.05)
        time.sleep(0.2)  # written whole


class MissingPlaneFileTest(PageTest):
    """The site without one of its plane files."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velvetreel-site-")
        for name in os.listdir(SITE):
            if name != "TAMVOREL.RED":
                shutil.copy(os.path.join(SITE, name), self.folder)
        self.site = self.folder
        super().setUp()

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_shows_the_error_screen_and_says_so(self):
        self.open(clock=CLOCK)
        self.browser.press("Enter")
        status = self.browser.evaluate("document.getElementById('status').textContent")
        self.assertIn("TAMVOREL.RED could not be loaded", status)
        self.browser.wait_for("velvetreel.keyWaits >= 2", 20)
        # The runner in a folder of the same three files, looking in "." first as the page does
        # (and then in its own folders, which its screen lists too, a few rows longer).
        data = tempfile.mkdtemp(prefix="velvetreel-data-")
        try:
            for name in ("TAMVOREL.BLU", "TAMVOREL.GRN", "TAMVOREL.INT"):
                shutil.copy(os.path.join(DATA, name), data)
            runner = run_headless("wait:Enter", [("wait2", ".txt")], data=".", cwd=data)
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
        self.browser.press("Enter")
        self.browser.wait_for("velvetreel.ended", 10)
        self.assertEqual(self.browser.evaluate("velvetreel.exitStatus"), 1)
        status = self.browser.evaluate("document.getElementById('status').textContent")
        self.assertIn("exit status 1", status)
        self.assertIn("TAMVOREL.RED: not found", status, "the program's own error line")

    # The other tests need the whole site.
    test_notice_then_enter_starts_the_show = None
    test_the_canvas_shows_the_runners_screen_at_the_help_box = None
    test_a_link_reproduces_the_runners_screens_unpaced_with_a_speed_argument = None
    test_a_link_with_a_last_frame_ends_there_as_the_runner_does = None
    test_esc_plays_the_ending_to_the_title_card_and_the_text_screen = None
    test_f1_ends_at_once = None
    test_keys_the_show_reads_are_held_back_from_the_browser_others_are_not = None
    test_ctrl_f5_and_ctrl_f7_save_a_screenshot_and_a_recording = None
    test_the_picture_keeps_its_4_3_shape_in_the_middle_as_the_page_resizes = None
    test_the_display_error_rings_the_bell_once_the_viewer_has_typed_unless_muted = None


if __name__ == "__main__":
    if not (SITE and RUNNER and DATA):
        print(__doc__)
        sys.exit(2)
    if not find_chromium():
        print("SKIPPED: chromium is not installed (apt-get install chromium)")
        sys.exit(77)
    result = unittest.main(argv=[sys.argv[0]] + sys.argv[4:], exit=False, verbosity=2).result
    failed = len(result.failures) + len(result.errors)
    print("%d passed, %d failed" % (result.testsRun - failed, failed))
    sys.exit(1 if failed else 0)
