"""A whole run shared as a link, written once for every engine: the page's "Share this run"
link opened afresh plays the same screens at every wait, to the same end, and so does the
headless runner's --replay of it; for that a wait for a key stands the emulated clock still, as
the window and the runner do."""

import os
import shutil
import subprocess
import tempfile
import time

from page_checks import PageCase

# What the checks read of a run: the screen as each wait began, the last graphics screen and
# the screen it left.
RUN_SCREENS = "[velvetreel.waitScreens[2], velvetreel.finalScreen(), velvetreel.screen()]"


class SharedRunChecks(PageCase):
    between_keys = 0.4  # a key typed behind another before the show reads it is lost

    def replay(self, link, shots):
        """The headless runner's --replay of the link: {moment: text of the shot}."""
        folder = tempfile.mkdtemp(prefix="velvetreel-share-")
        try:
            args = [self.settings["runner"], "--headless", "--data", self.settings["data"],
                    "--replay", link]
            for moment in shots:
                args += ["--shot", "%s=%s/%s.txt" % (moment, folder, moment)]
            answer = subprocess.run(args, capture_output=True, text=True, timeout=120)
            self.assertEqual(answer.returncode, 0, answer.stderr)
            screens = {}
            for moment in shots:
                with open(os.path.join(folder, moment + ".txt")) as f:
                    screens[moment] = f.read()
            return screens
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def shared_link(self):
        self.engine.evaluate("document.getElementById(velvetreel.ended ? 'end-share' : "
                             "'share').click()")
        link = self.engine.wait_for("document.body.classList.contains('sharing') && "
                                    "document.getElementById('share-link').value", 5)
        self.assertRegex(link, r"^http://127\.0\.0\.1:\d+/\?run=1\.[A-Za-z0-9_-]+$")
        return link

    def test_a_whole_run_shared_plays_the_same_screens_again_and_headless(self):
        self.open()  # the browser's own time of day: the link keeps it
        self.start_show()
        for key in ("z", "x", "?"):
            time.sleep(self.between_keys)
            self.engine.press(key)
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)  # the help box
        time.sleep(1.0)  # a wait costs one refresh of emulated time however long it lasts
        self.engine.press("Enter")
        self.engine.wait_for("!velvetreel.waitingForKey", 5)
        time.sleep(self.between_keys)
        self.engine.press("Esc")
        self.engine.wait_for("velvetreel.ended", 90)
        original = self.engine.evaluate(RUN_SCREENS)
        link = self.shared_link()
        self.assertLess(len(link), 2000)
        self.assertEqual(link, self.engine.evaluate("velvetreel.shareLink()"))

        self.engine.open("about:blank")
        self.engine.open(link)
        self.engine.wait_for("window.velvetreel && velvetreel.keyWaits >= 1", 20)
        self.assertIn("A shared run",
                      self.engine.evaluate("document.getElementById('status').textContent"))
        self.engine.wait_for("velvetreel.ended", 90)
        self.assertEqual(self.engine.evaluate(RUN_SCREENS), original)

        replayed = self.replay(link, ["wait2", "final", "exit"])
        self.assertEqual(replayed["wait2"], original[0], "the help box")
        self.assertEqual(replayed["final"], original[1], "the title card")
        self.assertEqual(replayed["exit"], original[2])

    def test_the_emulated_clock_stands_while_a_key_is_awaited(self):
        # As in the window and headless: a wait costs one refresh however long the viewer
        # takes, so the kept session's emulated moments are those of its replay.
        self.open()
        self.start_show()
        time.sleep(self.between_keys)
        self.engine.press("?")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)
        time.sleep(0.2)
        before = self.engine.evaluate("velvetreel.emulatedSeconds()")
        time.sleep(1.0)
        self.assertEqual(self.engine.evaluate("velvetreel.emulatedSeconds()"), before)
        self.engine.press("Enter")
        self.engine.wait_for("velvetreel.emulatedSeconds() > %r" % (before + 0.2), 5)

    def test_a_run_shared_at_a_wait_ends_there_as_the_runner_ends_it(self):
        self.open()
        self.start_show()
        time.sleep(self.between_keys)
        self.engine.press("?")
        self.engine.wait_for("velvetreel.keyWaits >= 2", 10)  # the help box waits
        link = self.shared_link()
        help_screen = self.engine.evaluate("velvetreel.waitScreens[2]")
        self.engine.open(link)
        self.engine.wait_for("window.velvetreel && velvetreel.ended", 30)
        self.assertEqual(self.engine.evaluate("velvetreel.waitScreens[2]"), help_screen)
        self.assertIn("shared run", self.engine.evaluate(
            "document.getElementById('end-title').textContent"))
        replayed = self.replay_ending_at_a_wait(link)
        self.assertEqual(self.engine.evaluate("velvetreel.finalScreen()"), replayed["final"])
        self.assertEqual(self.engine.evaluate("velvetreel.screen()"), replayed["exit"])

    def replay_ending_at_a_wait(self, link):
        """The runner's replay of a link whose keys run out at a wait: it ends there too,
        saying so (status 2)."""
        folder = tempfile.mkdtemp(prefix="velvetreel-share-")
        try:
            args = [self.settings["runner"], "--headless", "--data", self.settings["data"],
                    "--replay", link, "--shot", "final=%s/final.txt" % folder, "--shot",
                    "exit=%s/exit.txt" % folder]
            subprocess.run(args, capture_output=True, timeout=120)
            screens = {}
            for moment in ("final", "exit"):
                with open(os.path.join(folder, moment + ".txt")) as f:
                    screens[moment] = f.read()
            return screens
        finally:
            shutil.rmtree(folder, ignore_errors=True)
