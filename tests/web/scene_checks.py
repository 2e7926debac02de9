"""A scene of the viewer's, written once for every engine: a PNG put through the page's converter
plays with the screens the runner shows with --data of `velvetreel-picture to-planes` of that
PNG; a PNG that breaks a rule names the rule as to-planes names it; the standard scene comes
back. The fixtures are the project's plane files with a few bits changed, made PNGs by the
picture tool itself."""

import base64
import os
import shutil
import subprocess
import tempfile
import unittest

from page_checks import PageCase
from runner import run_replay

PLANES = ("BLU", "GRN", "RED", "INT")


class SceneChecks(PageCase):
    def setUp(self):
        self.tool = os.path.join(os.path.dirname(self.settings["runner"]), "tools", "picture",
                                 "velvetreel-picture")
        if not os.path.exists(self.tool):
            raise unittest.SkipTest("no picture tool beside the runner")
        self.fixtures = tempfile.mkdtemp(prefix="velvetreel-scenes-")
        super().setUp()

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.fixtures, ignore_errors=True)

    def scene_png(self, name, plane, row, byte, bits):
        """A PNG of the project's scene with `bits` of one byte of a plane turned over."""
        folder = os.path.join(self.fixtures, name + "-planes")
        os.makedirs(folder)
        for ending in PLANES:
            with open(os.path.join(self.settings["data"], "TAMVOREL." + ending), "rb") as f:
                data = bytearray(f.read())
            if ending == plane:
                data[7 + row * 40 + byte] ^= bits
            with open(os.path.join(folder, "TAMVOREL." + ending), "wb") as f:
                f.write(data)
        subprocess.run([self.tool, "to-png", folder, name + ".png"], cwd=self.fixtures,
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.fixtures, name + ".png"), "rb") as f:
            return f.read()

    def to_planes(self, name):
        """to-planes of the fixture: (its folder of plane files, what it said on stderr)."""
        folder = os.path.join(self.fixtures, name + "-converted")
        os.makedirs(folder)
        answer = subprocess.run([self.tool, "to-planes", name + ".png", folder], cwd=self.fixtures,
                                capture_output=True, text=True)
        return folder, answer.stderr

    def open_scene(self, name, png):
        self.engine.evaluate("velvetreel.openScene([[%r, Uint8Array.from(atob(%r), "
                             "(c) => c.charCodeAt(0))]]), true" % (
                                 name, base64.b64encode(png).decode()))

    def test_a_png_plays_as_the_runner_plays_its_plane_files(self):
        png = self.scene_png("mine", "INT", 190, 2, 0xFF)
        planes, _ = self.to_planes("mine")
        self.open()
        self.open_scene("mine.png", png)
        # At once: the notice answered, the show's first frame on the screen.
        self.engine.wait_for("velvetreel.firstFrameMs !== null && velvetreel.keyWaits === 1", 20)
        self.assertIn("plays on your scene, mine.png",
                      self.engine.evaluate("document.getElementById('status').textContent"))
        self.assertFalse(self.engine.evaluate("document.getElementById('standard-scene').hidden"))
        self.engine.press("?")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)
        session = self.engine.evaluate("velvetreel.session()")
        replayed = run_replay(self.settings["runner"], planes, session,
                              [("wait2", ".txt"), ("wait2", ".png")])
        self.assertEqual(self.screen(), replayed["wait2.txt"])
        self.assert_picture_shows(replayed["wait2.png"])
        standard = run_replay(self.settings["runner"], self.settings["data"], session,
                              [("wait2", ".txt")])
        self.assertNotEqual(self.screen(), standard["wait2.txt"], "the scene is not the standard")

        # The standard scene again, at once too.
        self.engine.evaluate("document.getElementById('standard-scene').click()")
        self.engine.wait_for("velvetreel.firstFrameMs !== null && "
                             "document.getElementById('standard-scene').hidden", 20)
        self.engine.press("?")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)
        session = self.engine.evaluate("velvetreel.session()")
        replayed = run_replay(self.settings["runner"], self.settings["data"], session,
                              [("wait2", ".txt")])
        self.assertEqual(self.screen(), replayed["wait2.txt"])

    def test_a_png_that_breaks_a_rule_is_named_as_to_planes_names_it(self):
        png = self.scene_png("flame", "BLU", 72, 18, 0x02)  # a blue pixel in the flame box
        _, said = self.to_planes("flame")
        tool_lines = [line.split(": ", 1)[1] for line in said.splitlines()
                      if "breaks" not in line]
        self.assertTrue(tool_lines, said)
        self.open()
        before = self.screen()
        self.open_scene("flame.png", png)
        problems = self.engine.wait_for("velvetreel.sceneProblems", 20)
        self.assertEqual(problems[:-1], tool_lines)
        self.assertIn("breaks 1 rule", problems[-1])
        shown = self.engine.evaluate("document.getElementById('scene-card').textContent")
        self.assertIn(tool_lines[0], shown)
        self.assertEqual(self.screen(), before, "the show goes on as it was")

        for name, data, words in [("photo.png", b"\x89PNG\r\n\x1a\n" + bytes(40), "flame"),
                                  ("notes.txt", b"hello", "four plane files")]:
            self.open_scene(name, data)
            problems = self.engine.wait_for(
                "velvetreel.sceneProblems !== null && velvetreel.sceneProblems", 20)
            self.assertTrue(problems[0].startswith(name) or words in problems[0], problems)
