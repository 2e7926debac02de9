"""WebKitGTK's MiniBrowser (the engine of Safari) over classic WebDriver, under a private Xvfb.

WebKitWebDriver speaks HTTP and JSON; MiniBrowser needs a display even when automated. Its
processes can outlive the driver, so this process becomes their subreaper and ends every one
it started by its id.
"""

import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from engine import Engine, EngineError, WebDriverInput, end_process

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
PR_SET_CHILD_SUBREAPER = 36


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except OSError:
                pass
    return found


class WebKit(WebDriverInput, Engine):
    name = "webkit"

    def __init__(self, width=1024, height=800, touch=False, environment=None):
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.started = []  # every process started, to end by id
        self.home = tempfile.mkdtemp(prefix="velvetreel-webkit-")
        self.session = None
        try:
            read_end, write_end = os.pipe()
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                 "1280x1024x24"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
            os.close(write_end)
            self.started.append(self.xvfb)
            with os.fdopen(read_end) as answer:
                display = ":" + answer.readline().strip()
            env = dict(os.environ, DISPLAY=display, HOME=self.home,
                       XDG_RUNTIME_DIR=self.home, XDG_CACHE_HOME=self.home + "/cache",
                       XDG_DATA_HOME=self.home + "/data", **(environment or {}))
            self.port = free_port()
            self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port],
                                           env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
            self.started.append(self.driver)
            self.wait_for_driver()
            answer = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]}}}},
                timeout=60)
            self.session = answer["sessionId"]
            self.set_viewport(width, height, touch)
        except Exception:
            self.close()
            raise

    def wait_for_driver(self):
        deadline = time.monotonic() + 20
        while True:
            try:
                self.request("GET", "/status", timeout=2)
                return
            except (OSError, EngineError):
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    raise EngineError("WebKitWebDriver did not start")
                time.sleep(0.1)

    def request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                value = json.load(answer).get("value")
        except urllib.error.HTTPError as error:
            try:
                detail = json.load(error).get("value", {})
            except ValueError:
                detail = {}
            raise EngineError("%s %s: %s: %s" % (method, path, detail.get("error"),
                                                 detail.get("message")))
        return value

    def command(self, method, path, body=None, timeout=60):
        return self.request(method, "/session/%s%s" % (self.session, path), body, timeout)

    def set_viewport(self, width, height, touch=False):
        # The window's outer size: the page gets what the window's frame leaves.
        self.command("POST", "/window/rect", {"width": width, "height": height})

    def evaluate_json(self, expression):
        script = ("return Promise.resolve((%s)).then((v) => JSON.stringify(v === undefined ? "
                  "null : v) ?? 'null');" % expression)
        return json.loads(self.command("POST", "/execute/sync",
                                       {"script": script, "args": []}))

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def keys(self, actions):
        self.command("POST", "/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": actions}]})

    def pointer(self, actions):
        self.command("POST", "/actions", {"actions": [
            {"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
             "actions": actions}]})

    def close(self):
        if self.session:
            try:
                self.command("DELETE", "", timeout=10)
            except Exception:
                pass
            self.session = None
        # The driver first, then whatever of MiniBrowser's is left (now our children), then
        # the display.
        for process in reversed(self.started):
            if process is not self.xvfb:
                end_process(process)
        for pid in children_of(os.getpid()):
            if pid not in (p.pid for p in self.started):
                try:
                    os.kill(pid, signal.SIGTERM)
                except OSError:
                    pass
        time.sleep(0.2)
        for pid in children_of(os.getpid()):
            if pid not in (p.pid for p in self.started):
                try:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                except OSError:
                    pass
        if getattr(self, "xvfb", None):
            end_process(self.xvfb)
        shutil.rmtree(self.home, ignore_errors=True)

