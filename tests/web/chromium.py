"""Headless Chromium over its DevTools protocol (Debian's chromium, python3-websocket).

Keys go in through Input.dispatchKeyEvent and touches through Input.dispatchTouchEvent, as a
person's would. Also what only this engine's protocol measures: the CPU of every process of
the browser, a sampled profile, the network turned off.
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket

from engine import KEYS, Engine, EngineError, end_process


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class Chromium(Engine):
    name = "chromium"

    def __init__(self, width=1024, height=800, touch=False, flags=()):
        chromium = find_chromium()
        if not chromium:
            raise EngineError("chromium is not installed (apt-get install chromium)")
        self.profile = tempfile.mkdtemp(prefix="velvetreel-chromium-")
        args = [chromium, "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-default-apps", "--mute-audio",
                "--autoplay-policy=no-user-gesture-required",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                "--window-size=%d,%d" % (width, height)] + list(flags)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium's sandbox refuses to start as root
        args.append("about:blank")
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise EngineError("chromium did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.readline())
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port) as answer:
            targets = json.load(answer)
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"],
                                                  suppress_origin=True, timeout=60)
        self.next_id = 0
        self.events = []
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.set_viewport(width, height, touch)

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise EngineError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def set_viewport(self, width, height, touch=False):
        """The page's size in CSS pixels; with `touch`, a phone's: touch events, no mouse."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=touch)
        self.call("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5)
        self.call("Emulation.setEmitTouchEventsForMouse", enabled=touch)

    def evaluate_json(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise EngineError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, url):
        """Navigates, and returns at the new document's load event, as the other engines'
        drivers do."""
        self.events = [e for e in self.events if e.get("method") != "Page.loadEventFired"]
        self.call("Page.navigate", url=url)
        self.socket.settimeout(1)
        deadline = time.monotonic() + 30
        try:
            while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
                if time.monotonic() > deadline:
                    raise EngineError("chromium: %s never finished loading" % url)
                try:
                    self.events.append(json.loads(self.socket.recv()))
                except websocket.WebSocketTimeoutException:
                    pass
        finally:
            self.socket.settimeout(60)

    def key_event(self, kind, name, shift=False, ctrl=False, alt=False):
        key, code, vk, text, needs_shift = KEYS[name]
        modifiers = (8 if shift or needs_shift else 0) | (2 if ctrl else 0) | (1 if alt else 0)
        if ctrl or alt:
            text = ""
        event = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": vk,
                 "nativeVirtualKeyCode": vk, "modifiers": modifiers}
        if kind != "keyUp":
            if text:
                event.update(text=text, unmodifiedText=text)
            else:
                event["type"] = "rawKeyDown"
        self.call("Input.dispatchKeyEvent", **event)

    def press(self, name, shift=False, ctrl=False, alt=False):
        self.key_down(name, shift, ctrl, alt)
        self.key_up(name, shift, ctrl, alt)

    def key_down(self, name, shift=False, ctrl=False, alt=False):
        self.key_event("keyDown", name, shift, ctrl, alt)

    def key_up(self, name, shift=False, ctrl=False, alt=False):
        self.key_event("keyUp", name, shift, ctrl, alt)

    def touch_down(self, x, y):
        self.call("Input.dispatchTouchEvent", type="touchStart",
                  touchPoints=[{"x": x, "y": y, "id": 1}])

    def touch_up(self, x, y):
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def tap(self, x, y):
        # A tap as a finger makes it: the touches, then the click the browser makes of them.
        self.call("Input.synthesizeTapGesture", x=x, y=y, duration=40,
                  gestureSourceType="touch")

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def allow_downloads(self, folder):
        self.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=str(folder))

    def offline(self, on):
        self.call("Network.enable")
        self.call("Network.emulateNetworkConditions", offline=on, latency=0,
                  downloadThroughput=-1, uploadThroughput=-1)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def processes(self):
        """(pid, kind) of every process of this browser: the browser itself ("browser") and its
        children by their --type (renderer, gpu-process, utility, zygote...)."""
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                except OSError:
                    continue
                children.setdefault(parent, []).append(int(entry))
        found, todo = [(self.process.pid, "browser")], [self.process.pid]
        while todo:
            for child in children.get(todo.pop(), []):
                found.append((child, process_kind(child)))
                todo.append(child)
        return found

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
        end_process(self.process)
        shutil.rmtree(self.profile, ignore_errors=True)


def process_kind(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            # Chromium's children rewrite their command lines, joined by spaces.
            words = f.read().replace(b"\0", b" ").split()
    except OSError:
        return None
    for word in words:
        if word.startswith(b"--type="):
            return word[7:].decode()
    return "other"
