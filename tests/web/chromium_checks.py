"""The page's checks that only Chromium's DevTools protocol can drive: downloads, the page's
size changed under it, a phone's touch screen, the processes' CPU."""

import os
import shutil
import tempfile
import time

from page_checks import PageCase
from runner import CLOCK


def webm_video_size_and_seconds(data):
    """The first video track's pixel size and the time of the last block, from a WebM's EBML:
    clusters' timecodes plus their blocks' offsets, in the default millisecond scale."""
    def vint(at, keep_marker=False):
        first, length = data[at], 1
        while length <= 8 and not first & (0x80 >> (length - 1)):
            length += 1
        value = first if keep_marker else first & (0xFF >> length)
        for byte in data[at + 1:at + length]:
            value = value << 8 | byte
        return value, at + length

    containers = {0x18538067, 0x1F43B675, 0x1654AE6B, 0xAE, 0xE0}  # segment, cluster, tracks...
    size, cluster_ms, last_ms, at = {}, 0, 0, 0
    while at < len(data):
        element, at = vint(at, keep_marker=True)
        length, at = vint(at)
        if element in containers:
            continue  # into it (a live recording's segment and clusters have no known size)
        body = data[at:at + length]
        if element == 0xB0:
            size["width"] = int.from_bytes(body, "big")
        elif element == 0xBA:
            size["height"] = int.from_bytes(body, "big")
        elif element == 0xE7:
            cluster_ms = int.from_bytes(body, "big")
        elif element == 0xA3:  # a block: track number, then a signed 16-bit offset
            _, offset_at = vint(at)
            offset = int.from_bytes(data[offset_at:offset_at + 2], "big", signed=True)
            last_ms = max(last_ms, cluster_ms + offset)
        at += length
    return (size.get("width"), size.get("height")), last_ms / 1000


class CaptureChecks(PageCase):
    def setUp(self):
        super().setUp()
        self.downloads = tempfile.mkdtemp(prefix="velvetreel-downloads-")
        self.engine.allow_downloads(self.downloads)

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.downloads, ignore_errors=True)

    def wait_for_file(self, name, timeout=10):
        path = os.path.join(self.downloads, name)
        deadline = time.monotonic() + timeout
        while not (os.path.exists(path) and os.path.getsize(path) > 0):
            self.assertLess(time.monotonic(), deadline, "%s never came" % name)
            time.sleep(0.05)
        time.sleep(0.3)  # written whole
        with open(path, "rb") as f:
            return f.read()

    def test_ctrl_f5_saves_a_screenshot_at_the_desktops_size(self):
        self.open(clock=CLOCK)
        self.start_show()
        self.engine.evaluate("window.notReloaded = true")
        self.engine.press("F5", ctrl=True)
        png = self.wait_for_file("velvetreel-0001-4x3.png")
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")),
                         (1600, 1200), "the picture at the monitor's 4:3 shape")
        self.assertTrue(self.engine.evaluate("window.notReloaded === true"),
                        "Ctrl+F5 is the page's, not the browser's reload")

    def test_ctrl_f7_records_at_the_desktops_size_and_keeps_a_held_screen_held(self):
        # Recorded across the help box, a screen that stands still for seconds.
        self.open(clock=CLOCK, keys="wait:Enter 20:?")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 20)
        self.engine.press("F7", ctrl=True)
        self.assertEqual(self.engine.evaluate(
            "document.getElementById('record').getAttribute('aria-pressed')"), "true")
        started = time.monotonic()
        time.sleep(3)
        self.engine.press("F7", ctrl=True)
        held = time.monotonic() - started
        movie = self.wait_for_file("velvetreel-0001.webm")
        self.assertEqual(movie[:4], b"\x1a\x45\xdf\xa3", "a WebM (Matroska) file")
        size, seconds = webm_video_size_and_seconds(movie)
        self.assertEqual(size, (1600, 1200))
        self.assertGreater(seconds, held - 0.6, "the still screen's time kept to the end")
        self.assertFalse(self.engine.evaluate("velvetreel.ended"),
                         "the page's keys never reach the program")


class LayoutChecks(PageCase):
    def resize(self, width, height, touch=False):
        self.engine.set_viewport(width, height, touch)
        self.engine.wait_for("innerWidth === %d && innerHeight === %d" % (width, height), 5)
        time.sleep(0.2)

    def rectangles(self):
        return self.engine.evaluate("""(() => {
            const rect = (id) => {
                const r = document.getElementById(id).getBoundingClientRect();
                return {left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                        width: r.width, height: r.height};
            };
            const keys = [...document.querySelectorAll("#pad button")].map((b) => {
                const r = b.getBoundingClientRect();
                return {left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                        width: r.width, height: r.height};
            });
            return {box: rect("picture-box"), picture: rect("screen"), keys,
                    page: {width: innerWidth, height: innerHeight}};
        })()""")

    def test_the_picture_keeps_its_4_3_shape_in_the_middle_as_the_page_resizes(self):
        self.open(clock=CLOCK)
        for width, height in ((1000, 500), (600, 900), (1024, 768)):
            self.resize(width, height)
            r = self.rectangles()
            box, picture = r["box"], r["picture"]
            self.assertAlmostEqual(picture["width"] / picture["height"], 4 / 3, delta=0.01)
            self.assertTrue(abs(picture["width"] - box["width"]) < 1.5 or
                            abs(picture["height"] - box["height"]) < 1.5)
            self.assertLessEqual(abs((picture["left"] - box["left"]) -
                                     (box["right"] - picture["right"])), 1.5)
            self.assertLessEqual(abs((picture["top"] - box["top"]) -
                                     (box["bottom"] - picture["bottom"])), 1.5)



class PhoneChecks(LayoutChecks):
    viewport = (390, 844)
    touch = True

    test_the_picture_keeps_its_4_3_shape_in_the_middle_as_the_page_resizes = None

    def test_a_phone_has_the_pad_beneath_the_picture_upright_and_beside_it_on_its_side(self):
        self.open(clock=CLOCK)
        r = self.rectangles()
        picture, keys = r["picture"], r["keys"]
        self.assertEqual(len(keys), 7)
        self.assertGreaterEqual(picture["width"], 389, "the picture the full width")
        self.assertLess(picture["top"], 200, "at the top")
        for key in keys:
            self.assertGreaterEqual(min(key["width"], key["height"]), 44, "a key for a finger")
            self.assertGreaterEqual(key["top"], picture["bottom"] - 0.5, "beneath the picture")
            self.assertLessEqual(key["bottom"], 844, "on the screen")
        self.resize(844, 390, touch=True)
        r = self.rectangles()
        picture, keys = r["picture"], r["keys"]
        self.assertGreaterEqual(picture["height"], 300, "the picture as tall as it can be")
        for key in keys:
            self.assertGreaterEqual(min(key["width"], key["height"]), 44)
            overlaps = (key["left"] < picture["right"] and key["right"] > picture["left"] and
                        key["top"] < picture["bottom"] and key["bottom"] > picture["top"])
            self.assertFalse(overlaps, "a key over the picture")
            self.assertLessEqual(key["bottom"], 390.5, "on the screen")
