"""Headless Firefox ESR over WebDriver BiDi, built into Firefox (no geckodriver).

A fresh profile each run, its remote settings pointed at nothing so that only 127.0.0.1 is
contacted; the port Firefox chose is read from the profile.
"""

import json
import os
import shutil
import subprocess
import tempfile
import time

import websocket

from engine import Engine, EngineError, WebDriverInput, end_process

PREFERENCES = {
    "services.settings.server": "data:,#remote-settings-off",
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.safebrowsing.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "media.autoplay.default": 0,
    "dom.w3c_touch_events.enabled": 1,
}


class Firefox(WebDriverInput, Engine):
    name = "firefox"
    # AudioContext.resume() never settles without a sound device: the bell is not counted.
    counts_beeps = False

    def __init__(self, width=1024, height=800, touch=False, preferences=None):
        self.profile = tempfile.mkdtemp(prefix="velvetreel-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in {**PREFERENCES, **(preferences or {})}.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        env = dict(os.environ, MOZ_REMOTE_SETTINGS_DEVTOOLS="1")
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--no-remote", "--profile", self.profile,
             "--remote-debugging-port", "0", "--width", str(width), "--height", str(height),
             "about:blank"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.socket = None
        self.next_id = 0
        self.events = []
        try:
            self.connect()
            self.call("session.new", capabilities={})
            self.call("session.subscribe", events=["log.entryAdded"])
            self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]
            self.set_viewport(width, height, touch)
        except Exception:
            self.close()
            raise

    def connect(self):
        port_file = os.path.join(self.profile, "WebDriverBiDiServer.json")
        deadline = time.monotonic() + 60
        while True:
            if self.process.poll() is not None:
                raise EngineError("firefox ended at its start")
            if time.monotonic() > deadline:
                raise EngineError("firefox did not start its WebDriver BiDi server")
            try:
                with open(port_file) as f:
                    port = json.load(f)["ws_port"]
                self.socket = websocket.create_connection(
                    "ws://127.0.0.1:%d/session" % port, suppress_origin=True, timeout=60)
                return
            except (OSError, ValueError, KeyError):
                time.sleep(0.1)  # not there yet, or still being written

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if message.get("type") == "error":
                    raise EngineError("%s: %s: %s" % (method, message.get("error"),
                                                      message.get("message")))
                return message.get("result", {})
            self.events.append(message)

    def set_viewport(self, width, height, touch=False):
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height})

    def evaluate_json(self, expression):
        # A value JSON has no word for (a function) comes back as null.
        wrapped = ("Promise.resolve((%s)).then((v) => JSON.stringify(v === undefined ? null : v) "
                   "?? 'null')" % expression)
        result = self.call("script.evaluate", expression=wrapped, awaitPromise=True,
                           target={"context": self.context}, resultOwnership="none")
        if result.get("type") == "exception":
            raise EngineError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return json.loads(result["result"]["value"])

    def open(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def keys(self, actions):
        self.call("input.performActions", context=self.context,
                  actions=[{"type": "key", "id": "keyboard", "actions": actions}])

    def pointer(self, actions):
        self.call("input.performActions", context=self.context,
                  actions=[{"type": "pointer", "id": "finger",
                            "parameters": {"pointerType": "touch"}, "actions": actions}])

    def close(self):
        try:
            if self.socket:
                self.call("browser.close")
        except Exception:
            pass
        try:
            if self.socket:
                self.socket.close()
        except Exception:
            pass
        end_process(self.process)
        shutil.rmtree(self.profile, ignore_errors=True)
