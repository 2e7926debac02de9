"""The page steered as a viewer steers it: the window's own keys, whole runs by the keyboard and
by touch (replayed headless from the session the page kept), and the pixels it draws."""

import time

from page_checks import SHOW_ROWS, PageCase
from runner import CLOCK, rgb_of, run_replay

PRESSED = "document.getElementById(%r).getAttribute('aria-pressed') === %r"


class WindowKeyChecks(PageCase):
    """The window's keys do in the page what they do in the window."""

    def emulated(self):
        return self.engine.evaluate("velvetreel.emulatedSeconds()")

    def test_pause_stands_emulated_time_still_and_keeps_the_keys_typed_meanwhile(self):
        self.open(clock=CLOCK)
        self.start_show()
        time.sleep(0.5)
        self.engine.press("Pause")
        self.engine.wait_for(PRESSED % ("pause", "true"), 5)
        before = self.emulated()
        self.engine.press("z")
        time.sleep(1)
        self.assertEqual(self.emulated(), before, "emulated time stands in a pause")
        self.assertNotIn(":z", self.engine.evaluate("velvetreel.session()"))
        self.engine.evaluate("document.getElementById('pause').click()")  # the button resumes
        self.engine.wait_for(PRESSED % ("pause", "false"), 5)
        time.sleep(0.6)
        self.assertGreater(self.emulated(), before + 0.3)
        self.assertIn(":z", self.engine.evaluate("velvetreel.session()"),
                      "the key typed in the pause, typed on the resume")

    def test_ctrl_f8_ctrl_f11_and_ctrl_f12_mute_change_the_shape_and_the_filter(self):
        self.open(clock=CLOCK)
        self.start_show()
        self.engine.press("F8", ctrl=True)
        self.engine.wait_for(PRESSED % ("mute", "true"), 5)
        self.engine.press("F12", ctrl=True)
        self.engine.wait_for("document.getElementById('filter').value === 'linear'", 5)
        self.engine.press("F11", ctrl=True)
        self.engine.wait_for(PRESSED % ("aspect", "false"), 5)
        shape = self.engine.evaluate("""(() => {
            const c = document.getElementById("screen");
            return c.width / c.height;
        })()""")
        self.assertAlmostEqual(shape, 8 / 5, delta=0.01, msg="square pixels: 320 x 200")
        self.engine.press("F11", ctrl=True)
        self.engine.wait_for(PRESSED % ("aspect", "true"), 5)
        for expected in ("crt", "nearest", "sharp"):
            self.engine.press("F12", ctrl=True)
            self.engine.wait_for("document.getElementById('filter').value === %r" % expected, 5)
        self.assertFalse(self.engine.evaluate("velvetreel.ended"), "none reached the program")
        self.assertNotIn("F1", self.engine.evaluate("velvetreel.session()").split("\n", 9)[-1])

    def test_alt_f12_held_runs_fast_and_letting_go_returns_to_the_pace(self):
        self.open(clock=CLOCK)
        self.start_show()
        time.sleep(0.5)
        before, wall = self.emulated(), time.monotonic()
        self.engine.key_down("F12", alt=True)
        time.sleep(1)
        self.assertTrue(self.engine.evaluate(PRESSED % ("fast-forward", "true")))
        self.engine.key_up("F12", alt=True)
        self.engine.wait_for(PRESSED % ("fast-forward", "false"), 5)
        held = time.monotonic() - wall
        self.assertGreater(self.emulated() - before, 3 * held, "faster than the pace")
        before, wall = self.emulated(), time.monotonic()
        time.sleep(1)
        self.assertLess(self.emulated() - before, 1.5 * (time.monotonic() - wall))


class WholeRunChecks(PageCase):
    """A whole run from the notice to the title card as a viewer makes it, whose screens the
    headless runner shows again from the session the page kept."""

    between_keys = 0.4  # a key typed behind another before the show reads it is lost

    def replay_and_compare(self, help_screen):
        session = self.engine.evaluate("velvetreel.session()")
        replayed = run_replay(self.settings["runner"], self.settings["data"], session,
                              [("wait2", ".txt"), ("final", ".txt"), ("exit", ".txt")])
        self.assertEqual(help_screen, replayed["wait2.txt"], "the help box")
        self.assertEqual(self.engine.evaluate("velvetreel.finalScreen()").encode(),
                         replayed["final.txt"], "the title card")
        self.assertEqual(self.screen(), replayed["exit.txt"])

    def test_by_the_keyboard_with_tab_between_the_keys(self):
        self.open(clock=CLOCK)
        on_picture = "document.activeElement === document.getElementById('screen')"
        self.assertTrue(self.engine.evaluate(on_picture), "the picture has the keys")
        for key in ("Enter", "Tab", "z", "Tab", "x", "Tab", "?"):
            self.engine.press(key)
            time.sleep(self.between_keys)
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)
        help_screen = self.screen()
        for key in ("Tab", "Enter", "Tab", "Space", "Tab", "Esc"):
            time.sleep(self.between_keys)
            self.engine.press(key)
        self.engine.wait_for("velvetreel.ended", 90)
        self.assertTrue(self.engine.evaluate(
            "document.activeElement === document.getElementById('play-again')"),
            "the end card's first button")
        self.assertIn("Tab", self.engine.evaluate("velvetreel.session()"),
                      "Tab was the show's, not the page's")
        self.replay_and_compare(help_screen)

    def tap_key(self, key):
        self.engine.tap_element("#pad button[data-key=%r]" % key)
        time.sleep(self.between_keys)

    def test_by_taps_on_the_picture_and_the_pad(self):
        self.engine.set_viewport(390, 844, touch=True)
        self.open(clock=CLOCK)
        if not self.engine.evaluate("document.body.classList.contains('pad-shown')"):
            self.engine.evaluate("document.getElementById('keys').click()")
        self.engine.tap_element("#screen")  # the notice waits for any key
        self.engine.wait_for(SHOW_ROWS, 10)
        time.sleep(self.between_keys)
        for key in ("z", "x", "?"):
            self.tap_key(key)
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)
        help_screen = self.screen()
        self.engine.tap_element("#screen")  # the help box waits for Enter
        self.engine.wait_for("!velvetreel.waitingForKey", 5)
        time.sleep(self.between_keys)
        self.engine.hold_element("#pad button[data-key='c']", 0.8)
        time.sleep(self.between_keys)
        for key in (" ", "Escape"):
            self.tap_key(key)
        self.engine.wait_for("velvetreel.ended", 90)
        session = self.engine.evaluate("velvetreel.session()")
        self.assertGreater(session.count(":c"), 3, "the held key typed again and again")
        self.replay_and_compare(help_screen)


def even_lines(picture, source, width, height, source_width, source_height):
    """How evenly the picture (width x height RGB rows) shows the source, line by line: a line
    of output pixels that is a source line scaled is even when each run of equal source pixels
    covers the same width, width / source_width a pixel, counting a pixel blended across an
    edge as shared between its neighbours. Returns (even lines, uneven lines); lines that are
    no source line scaled (blended across rows) and lines of few runs count as neither."""
    scale = width / source_width
    even = uneven = 0
    for y in range(height):
        line = [picture[(y * width + x) * 3:(y * width + x) * 3 + 3] for x in range(width)]
        centre = int((y + 0.5) * source_height / height)
        verdicts = []
        for row in (centre - 1, centre, centre + 1):
            if not 0 <= row < source_height:
                continue
            wanted = [source[(row * source_width + i) * 3:(row * source_width + i) * 3 + 3]
                      for i in range(source_width)]
            runs = line_coverage(line, wanted)
            inner = runs[1:-1] if runs else []  # the ends are cut by the picture's edge
            if len(inner) >= 5:
                verdicts.append(all(abs(covered - length * scale) <= 0.25
                                    for length, covered in inner))
        if any(verdicts):
            even += 1
        elif verdicts:
            uneven += 1
    return even, uneven


def line_coverage(line, wanted):
    """[(run length, output pixels covering it)] for the runs of equal pixels of `wanted`, if
    every pixel of `line` is one of them or a blend of two neighbouring runs; else None. An
    edge may be crossed by more than one blended pixel."""
    runs = []
    for pixel in wanted:
        if runs and runs[-1][0] == pixel:
            runs[-1][1] += 1
        else:
            runs.append([pixel, 1])
    covered = [0.0] * len(runs)
    i = 0
    for pixel in line:
        if pixel == runs[i][0]:
            covered[i] += 1
            continue
        if i + 1 >= len(runs):
            return None
        if pixel == runs[i + 1][0]:
            i += 1
            covered[i] += 1
            continue
        weight = blend_weight(runs[i][0], runs[i + 1][0], pixel)
        if weight is None and i + 2 < len(runs):
            # Across the next edge: the run between had no pixel of its own.
            weight = blend_weight(runs[i + 1][0], runs[i + 2][0], pixel)
            if weight is not None:
                i += 1
        if weight is None:
            return None
        covered[i] += 1 - weight
        covered[i + 1] += weight
    return [(run[1], covered[k]) for k, run in enumerate(runs)]


def blend_weight(a, b, c):
    """The w with c = a + (b - a) * w in every channel, if there is one."""
    weights = [(c[k] - a[k]) / (b[k] - a[k]) for k in range(3) if a[k] != b[k]]
    if any(c[k] != a[k] for k in range(3) if a[k] == b[k]) or not weights:
        return None
    if min(weights) < -0.02 or max(weights) > 1.02 or max(weights) - min(weights) > 0.04:
        return None
    return sum(weights) / len(weights)


class EvenPixelChecks(PageCase):
    viewport = (1280, 720)

    def test_every_pixel_of_the_screen_is_drawn_as_wide_and_as_tall_as_the_next(self):
        self.open(clock=CLOCK, keys="wait:Enter 30:X 60:Z 90:?")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 30)  # the help box: a still screen
        shown = self.engine.evaluate("""(() => {
            const c = document.getElementById("screen"), r = c.getBoundingClientRect();
            return [c.width, c.height, r.width * devicePixelRatio, r.height * devicePixelRatio];
        })()""")
        self.assertEqual(shown[:2], [round(shown[2]), round(shown[3])],
                         "the canvas shown pixel for pixel")
        width, height, rgba = self.engine.canvas_pixels()
        source_width, source_height, source_rgba = self.engine.picture_pixels()
        picture, source = rgb_of(rgba), rgb_of(source_rgba)
        # Across the picture, and down it (rows and columns swapped).
        across = lambda data, w, h: b"".join(
            data[(y * w + x) * 3:(y * w + x) * 3 + 3] for x in range(w) for y in range(h))
        for lines, even, uneven in (
                ("rows", *even_lines(picture, source, width, height, source_width,
                                     source_height)),
                ("columns", *even_lines(across(picture, width, height),
                                        across(source, source_width, source_height), height,
                                        width, source_height, source_width))):
            self.assertGreater(even, 2 * uneven, "%s: %d even, %d uneven" % (lines, even, uneven))
