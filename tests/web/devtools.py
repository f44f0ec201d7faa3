"""Headless Chromium driven over the DevTools protocol on a pipe: the
browser reads commands from its descriptor 3 and answers on 4, each message
JSON ending in a NUL byte. Python's standard library only."""
import json
import os
import shutil
import subprocess
import tempfile
import time


class BrowserError(Exception):
    pass


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Polling:
    """What both engines' drivers wait by: an expression polled in the page."""

    def wait_for(self, expression, timeout=10):
        deadline = time.monotonic() + timeout
        while not self.evaluate(expression):
            if time.monotonic() > deadline:
                raise BrowserError(f"timed out waiting for {expression}")
            time.sleep(0.01)


class Browser(Polling):
    """One browser with a fresh profile of its own, and one page in it."""

    def __init__(self, chromium, downloads):
        self.profile = tempfile.mkdtemp(prefix="didi-chromium-")
        to_browser, self._commands = os.pipe()
        self._answers, from_browser = os.pipe()

        def descriptors():
            # Copies first: either pipe may itself be 3 or 4.
            reading, writing = os.dup(to_browser), os.dup(from_browser)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(
            [
                chromium,
                "--headless=new",
                "--no-sandbox",  # as root, Chromium will not start otherwise
                "--remote-debugging-pipe",
                f"--user-data-dir={self.profile}",
                "--no-first-run",
                "--no-default-browser-check",
                "--disable-background-networking",
                "--disable-component-update",
                "--disable-default-apps",
                "--disable-extensions",
                "--disable-sync",
                "--disable-gpu",
                "--disable-dev-shm-usage",  # containers often have a small /dev/shm
                "about:blank",
            ],
            preexec_fn=descriptors,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            # The pipes reach it as 3 and 4 by preexec_fn's dup2; closing
            # descriptors would close those too (the others close on exec).
            close_fds=False,
        )
        os.close(to_browser)
        os.close(from_browser)
        self._next_id = 0
        self._pending = b""
        self.events = []
        self.session = None
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)[
            "sessionId"
        ]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call(
            "Browser.setDownloadBehavior",
            browser=True,
            behavior="allow",
            downloadPath=downloads,
            eventsEnabled=True,
        )

    def close(self):
        try:
            self.call("Browser.close", browser=True)
            self.process.wait(timeout=10)
        except Exception:
            self.process.kill()
            self.process.wait()
        os.close(self._commands)
        os.close(self._answers)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self._pending:
            if time.monotonic() > deadline:
                raise BrowserError("the browser did not answer in time")
            chunk = os.read(self._answers, 1 << 16)
            if not chunk:
                raise BrowserError("the browser closed its pipe")
            self._pending += chunk
        message, self._pending = self._pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, browser=False, timeout=30, **params):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if self.session and not browser:
            message["sessionId"] = self.session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method, timeout=30, where=lambda params: True):
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and where(event.get("params", {})):
                    return self.events.pop(i)["params"]
            self.events.append(self._read_message(deadline))

    def evaluate(self, expression, timeout=30):
        result = self.call(
            "Runtime.evaluate",
            expression=expression,
            awaitPromise=True,
            returnByValue=True,
            timeout=timeout * 1000,
        )
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        self.events.clear()
        self.call("Page.navigate", url=url)
        self.wait_event("Page.loadEventFired")

    def _centre(self, selector):
        """Where the element is, scrolled into view: its centre."""
        return self.evaluate(
            f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
            " e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()"
        )

    def click(self, selector):
        box = self._centre(selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.call(
                "Input.dispatchMouseEvent",
                type=kind,
                x=box[0],
                y=box[1],
                button="left",
                clickCount=1,
            )

    def key(self, key, code, virtual, text="", modifiers=0):
        down = "keyDown" if text else "rawKeyDown"
        params = dict(key=key, code=code, windowsVirtualKeyCode=virtual, modifiers=modifiers)
        self.call("Input.dispatchKeyEvent", type=down, text=text, **params)
        self.call("Input.dispatchKeyEvent", type="keyUp", **params)

    def set_files(self, selector, paths):
        node = self.call(
            "Runtime.evaluate", expression=f"document.querySelector({json.dumps(selector)})"
        )["result"]["objectId"]
        self.call("DOM.setFileInputFiles", files=paths, objectId=node)

    def run_script(self, source):
        """Runs a whole script in the page, as a script element would."""
        result = self.call("Runtime.evaluate", expression=source, returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"the script failed: {result['exceptionDetails']}")

    def set_width(self, width):
        """The viewport made width pixels wide, as on a screen that size."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=900,
                  deviceScaleFactor=1, mobile=False)

    def natural_width(self):
        self.call("Emulation.clearDeviceMetricsOverride")

    def on_every_page(self, source):
        """Runs source in every page opened from now on, before its own scripts."""
        return self.call("Page.addScriptToEvaluateOnNewDocument", source=source)["identifier"]

    def forget_on_every_page(self, identifier):
        self.call("Page.removeScriptToEvaluateOnNewDocument", identifier=identifier)

    def drop_files(self, selector, paths):
        box = self._centre(selector)
        data = {"items": [], "files": paths, "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.call("Input.dispatchDragEvent", type=kind, x=box[0], y=box[1], data=data)

    def throttle(self, rate):
        """The page's CPU made rate times slower (1: as it is)."""
        self.call("Emulation.setCPUThrottlingRate", rate=rate)

    def open_and_at_load(self, url, source):
        """Opens url, running source in the page at its load event."""
        watch = self.on_every_page(f"addEventListener('load', () => {{ {source} }});")
        try:
            self.open(url)
        finally:
            self.forget_on_every_page(watch)
