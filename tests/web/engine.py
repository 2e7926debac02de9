"""What the page's checks ask of a browser engine, whichever drives it, and the static server
the site is served from.

Each engine's driver (chromium.py, firefox.py, webkit.py) is a subclass of Engine that speaks
its browser's own protocol; the checks (page_checks.py) are written once against Engine.
"""

import functools
import http.server
import json
import os
import subprocess
import threading
import time
import urllib.parse

# The keys the checks type, by the names of the key script: the KeyboardEvent's key and code,
# the virtual key code, the text it types, and whether it needs Shift.
KEYS = {
    "Enter": ("Enter", "Enter", 13, "\r", False),
    "Esc": ("Escape", "Escape", 27, "", False),
    "Space": (" ", "Space", 32, " ", False),
    "Tab": ("Tab", "Tab", 9, "", False),
    "Pause": ("Pause", "Pause", 19, "", False),
    "?": ("?", "Slash", 191, "?", True),
}
for _n in range(1, 13):
    KEYS["F%d" % _n] = ("F%d" % _n, "F%d" % _n, 111 + _n, "", False)
for _letter in "abcdefghijklmnopqrstuvwxyz":
    KEYS[_letter] = (_letter, "Key" + _letter.upper(), ord(_letter.upper()), _letter, False)

# The same keys as WebDriver's actions name them (its private-use code points for named keys).
WEBDRIVER_KEYS = {"Enter": "\ue007", "Esc": "\ue00c", "Space": " ", "Tab": "\ue004",
                  "Pause": "\ue00b", "Shift": "\ue008", "Ctrl": "\ue009", "Alt": "\ue00a"}
for _n in range(1, 13):
    WEBDRIVER_KEYS["F%d" % _n] = chr(0xE031 + _n - 1)


def webdriver_key_actions(name, shift=False, ctrl=False, alt=False):
    """The keyDown and keyUp actions of one key with its modifiers, for WebDriver."""
    held = [WEBDRIVER_KEYS[m] for m, on in (("Ctrl", ctrl), ("Alt", alt), ("Shift", shift)) if on]
    key = WEBDRIVER_KEYS.get(name, name)
    return ([{"type": "keyDown", "value": k} for k in held] +
            [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}] +
            [{"type": "keyUp", "value": k} for k in reversed(held)])


class WebDriverInput:
    """press, key_down, key_up, tap, touch_down and touch_up as WebDriver's actions, for an
    engine that sends them with keys(actions) and pointer(actions)."""

    def press(self, name, shift=False, ctrl=False, alt=False):
        self.keys(webdriver_key_actions(name, shift, ctrl, alt))

    def key_down(self, name, shift=False, ctrl=False, alt=False):
        self.keys([a for a in webdriver_key_actions(name, shift, ctrl, alt)
                   if a["type"] == "keyDown"])

    def key_up(self, name, shift=False, ctrl=False, alt=False):
        self.keys([a for a in webdriver_key_actions(name, shift, ctrl, alt)
                   if a["type"] == "keyUp"])

    def tap(self, x, y):
        self.pointer([{"type": "pointerMove", "x": round(x), "y": round(y)},
                      {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 40},
                      {"type": "pointerUp", "button": 0}])

    def touch_down(self, x, y):
        self.pointer([{"type": "pointerMove", "x": round(x), "y": round(y)},
                      {"type": "pointerDown", "button": 0}])

    def touch_up(self, x, y):
        self.pointer([{"type": "pointerUp", "button": 0}])


def end_process(process):
    """Ends a browser's or a driver's process: asked first, killed after ten seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class EngineError(RuntimeError):
    pass


class Engine:
    """One browser with one page. Subclasses give open, evaluate_json, press, key_down, key_up,
    tap, touch_down, touch_up, set_viewport and close (a WebDriver engine the keys and touches
    from WebDriverInput)."""

    name = "?"
    # Whether the page can count the bell: an engine whose audio never starts without a sound
    # device cannot.
    counts_beeps = True

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is awaited)."""
        return self.evaluate_json(expression)

    def wait_for(self, expression, timeout=20.0, interval=0.02):
        """Waits until `expression` is truthy in the page; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("%s: still false after %.0f s: %s" % (self.name, timeout,
                                                                         expression))
            time.sleep(interval)

    def answers_within(self, seconds):
        """Whether the page's script answers an evaluation within `seconds`."""
        started = time.monotonic()
        self.evaluate("1 + 1")
        return time.monotonic() - started <= seconds

    def centre_of(self, selector):
        """The centre of an element, in CSS pixels of the viewport."""
        return self.evaluate("""(() => {
            const r = document.querySelector(%s).getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        })()""" % json.dumps(selector))

    def canvas_pixels(self, selector="#screen"):
        """A canvas as (width, height, RGBA bytes)."""
        import base64
        value = self.evaluate("""(() => {
            const c = document.querySelector(%s);
            const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
            let s = "";
            for (let i = 0; i < d.length; i += 0x8000)
                s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return [c.width, c.height, btoa(s)];
        })()""" % json.dumps(selector))
        return value[0], value[1], base64.b64decode(value[2])

    def picture_pixels(self):
        """The screen's own picture as the page holds it: (width, height, RGBA bytes)."""
        import base64
        width, height, data = self.evaluate("velvetreel.picturePixels()")
        return width, height, base64.b64decode(data)

    def tap_element(self, selector):
        x, y = self.centre_of(selector)
        self.tap(x, y)

    def hold_element(self, selector, seconds):
        x, y = self.centre_of(selector)
        self.touch_down(x, y)
        time.sleep(seconds)
        self.touch_up(x, y)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def log_message(self, *args):
        pass

    def end_headers(self):
        # Every answer fresh, as a static host that has just been updated answers.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a browser that stops reading an answer, as the page does with too large a file


class SiteServer:
    """A static server for one folder on 127.0.0.1, on a port of its own, in a thread."""

    def __init__(self, folder, port=0, handler=None):
        handler = functools.partial(handler or QuietHandler, directory=str(folder))
        self.httpd = QuietServer(("127.0.0.1", port), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, query=None, page=""):
        base = "http://127.0.0.1:%d/%s" % (self.port, page)
        if not query:
            return base
        if isinstance(query, str):
            return base + "?" + query
        return base + "?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def system_python_has_websocket():
    try:
        import websocket  # noqa: F401
        return True
    except ImportError:
        return False


def open_engine(name, **options):
    """An engine by name: chromium, firefox or webkit."""
    if name == "chromium":
        from chromium import Chromium
        return Chromium(**options)
    if name == "firefox":
        from firefox import Firefox
        return Firefox(**options)
    if name == "webkit":
        from webkit import WebKit
        return WebKit(**options)
    raise ValueError("no engine %r" % name)


def engine_missing(name):
    """Why the engine cannot run here, or None."""
    import shutil
    if name == "chromium":
        from chromium import find_chromium
        if not find_chromium():
            return "chromium is not installed (apt-get install chromium)"
    elif name == "firefox":
        if not shutil.which("firefox-esr"):
            return "firefox-esr is not installed (apt-get install firefox-esr)"
    elif name == "webkit":
        from webkit import MINIBROWSER
        if not shutil.which("WebKitWebDriver") or not os.path.exists(MINIBROWSER):
            return "WebKitGTK's driver is not installed (apt-get install webkit2gtk-driver)"
        if not shutil.which("Xvfb"):
            return "Xvfb is not installed (apt-get install xvfb)"
    if name in ("chromium", "firefox") and not system_python_has_websocket():
        return "python3-websocket is not installed (apt-get install python3-websocket)"
    return None
