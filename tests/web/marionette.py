"""Headless Firefox driven over Marionette, its own remote protocol on a
local socket: each message is its length in decimal, a colon and that many
bytes of JSON. The same few calls as devtools.Browser, so that the page's
tests run on either engine. Python's standard library only."""
import base64
import hashlib
import json
import os
import pathlib
import shutil
import socket
import subprocess
import signal
import tempfile
import threading
import time
import urllib.parse

from devtools import BrowserError, Polling

# WebDriver's codes for the keys the tests press, and for the modifiers
# (as devtools' bits: 8 Shift, 2 Ctrl, 1 Alt).
SPECIAL_KEYS = {
    "Enter": "\ue007", "F6": "\ue036", "Tab": "\ue004", "ArrowLeft": "\ue012",
    "Delete": "\ue017", "Backspace": "\ue003", "Escape": "\ue00c", "Control": "\ue009",
    "Shift": "\ue008", "Alt": "\ue00a",
}
MODIFIER_KEYS = [(8, "\ue008"), (2, "\ue009"), (1, "\ue00a")]
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
# No answer the tests ask for comes near this.
MOST_MESSAGE_BYTES = 16 << 20
# Marionette cannot slow Firefox's CPU: the throttle stops all its processes
# and lets them go on for one part in rate of every period.
THROTTLE_PERIOD = 0.012


def descendants(root):
    """Process root and all its descendants, as /proc has them now."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo += children.get(pid, [])
    return found


class Throttle(threading.Thread):
    """Firefox's processes stopped and let go on, rate - 1 parts to 1, until
    ended; every one is let go on at the end."""

    def __init__(self, root, rate):
        super().__init__(daemon=True)
        self.root, self.rate, self.ending = root, rate, threading.Event()

    def signal_all(self, which):
        for pid in descendants(self.root):
            try:
                os.kill(pid, which)
            except ProcessLookupError:
                pass

    def run(self):
        running = THROTTLE_PERIOD / self.rate
        while not self.ending.is_set():
            self.signal_all(signal.SIGSTOP)
            self.ending.wait(THROTTLE_PERIOD - running)
            self.signal_all(signal.SIGCONT)
            time.sleep(running)

    def end(self):
        self.ending.set()
        self.join()
        self.signal_all(signal.SIGCONT)


def find_firefox():
    for name in ("firefox-esr", "firefox"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser(Polling):
    """One Firefox with a fresh profile of its own, and one page in it."""

    def __init__(self, firefox, downloads, start_seconds=60):
        self.profile = tempfile.mkdtemp(prefix="didi-firefox-")
        prefs = {
            "marionette.port": 0,  # any free port, written to MarionetteActivePort
            "browser.download.folderList": 2,
            "browser.download.dir": downloads,
            "browser.download.useDownloadDir": True,
            "browser.download.always_ask_before_handling_new_types": False,
            "browser.download.start_downloads_in_tmp_dir": False,
            "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore",
            "datareporting.policy.dataSubmissionEnabled": False,
            "toolkit.telemetry.reportingpolicy.firstRun": False,
            "app.update.disabledForTesting": True,
            "network.connectivity-service.enabled": False,
            "privacy.reduceTimerPrecision": False,
        }
        with open(os.path.join(self.profile, "user.js"), "w") as out:
            for name, value in prefs.items():
                out.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.process = subprocess.Popen(
            [firefox, "--headless", "--marionette", "--no-remote", "--profile", self.profile,
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, MOZ_HEADLESS="1"),
        )
        self._next_id = 0
        self._pending = b""
        self.throttled = None
        self.socket = self._connect(time.monotonic() + start_seconds)
        self._read_message(time.monotonic() + 30)  # the greeting
        self._command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {
            "acceptInsecureCerts": True, "timeouts": {"script": 30000}}}})

    def _connect(self, deadline):
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        while True:
            if self.process.poll() is not None:
                raise BrowserError(f"Firefox ended with status {self.process.returncode}")
            if os.path.exists(port_file):
                text = open(port_file).read().strip()
                if text.isdigit():
                    try:
                        return socket.create_connection(("127.0.0.1", int(text)), timeout=5)
                    except OSError:
                        pass
            if time.monotonic() > deadline:
                raise BrowserError("Firefox did not open its Marionette port in time")
            time.sleep(0.05)

    def close(self):
        self.throttle(1)
        try:
            self._command("Marionette:Quit", {}, timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.socket.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while True:
            head, colon, rest = self._pending.partition(b":")
            if colon:
                if not head.isdigit() or int(head) > MOST_MESSAGE_BYTES:
                    raise BrowserError("Marionette sent a message that is not one")
                if len(rest) >= int(head):
                    self._pending = rest[int(head):]
                    return json.loads(rest[: int(head)])
            elif len(head) > 20:
                raise BrowserError("Marionette sent a message that is not one")
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("the browser did not answer in time")
            self.socket.settimeout(left)
            try:
                chunk = self.socket.recv(1 << 16)
            except socket.timeout:
                raise BrowserError("the browser did not answer in time") from None
            if not chunk:
                raise BrowserError("the browser closed its connection")
            self._pending += chunk

    def _command(self, name, params, timeout=30):
        self._next_id += 1
        body = json.dumps([0, self._next_id, name, params]).encode()
        self.socket.sendall(str(len(body)).encode() + b":" + body)
        deadline = time.monotonic() + timeout
        while True:
            message = self._read_message(deadline)
            if message[0] == 1 and message[1] == self._next_id:
                if message[2]:
                    raise BrowserError(f"{name}: {message[2]}")
                return message[3]

    def evaluate(self, expression, timeout=30):
        script = (
            "const done = arguments[arguments.length - 1];"
            f" Promise.resolve().then(() => ({expression}))"
            ".then((value) => done({value}), (error) => done({error: String(error)}));"
        )
        answer = self._command("WebDriver:ExecuteAsyncScript",
                               {"script": script, "args": []}, timeout=timeout + 5)["value"]
        if "error" in answer:
            raise BrowserError(f"{expression}: {answer['error']}")
        return answer.get("value")

    def run_script(self, source):
        """Runs a whole script in the page's own global, as a script element
        would."""
        self._command("WebDriver:ExecuteScript", {"script": source, "args": [],
                                                  "sandbox": None}, timeout=60)

    def open(self, url):
        self._command("WebDriver:Navigate", {"url": url})

    def open_and_at_load(self, url, source):
        """Opens the page at the file url, running source in it at its load
        event. Marionette runs nothing ahead of a page's own scripts, and
        answers Navigate only after the load event: a copy of the page is
        opened instead, with source in a script of its own ahead of the
        page's, which the copy's policy allows by its hash."""
        page = pathlib.Path(urllib.parse.unquote(urllib.parse.urlparse(url).path))
        html = page.read_text(encoding="utf-8")
        script = f"addEventListener('load', () => {{ {source} }});"
        digest = base64.b64encode(hashlib.sha256(script.encode()).digest()).decode()
        html = html.replace("script-src ", f"script-src 'sha256-{digest}' ", 1)
        html = html.replace("<script>", f"<script>{script}</script><script>", 1)
        with tempfile.TemporaryDirectory() as folder:
            copy = pathlib.Path(folder) / page.name
            copy.write_text(html, encoding="utf-8")
            self.open(copy.as_uri())

    def throttle(self, rate):
        """Firefox made about rate times slower (1: as it is)."""
        if self.throttled:
            self.throttled.end()
            self.throttled = None
        if rate > 1:
            self.throttled = Throttle(self.process.pid, rate)
            self.throttled.start()

    def _element(self, selector):
        found = self._command("WebDriver:FindElement",
                              {"using": "css selector", "value": selector})
        return found["value"][ELEMENT]

    def click(self, selector):
        self._command("WebDriver:ElementClick", {"id": self._element(selector)})

    def key(self, key, code, virtual, text="", modifiers=0):
        held = [value for bit, value in MODIFIER_KEYS if modifiers & bit]
        value = SPECIAL_KEYS.get(key, key)
        steps = [{"type": "keyDown", "value": k} for k in held]
        steps += [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
        steps += [{"type": "keyUp", "value": k} for k in reversed(held)]
        self._command("WebDriver:PerformActions",
                      {"actions": [{"type": "key", "id": "keyboard", "actions": steps}]})
        self._command("WebDriver:ReleaseActions", {})

    def set_files(self, selector, paths):
        self._command("WebDriver:ElementSendKeys",
                      {"id": self._element(selector), "text": "\n".join(paths)})

    def drop_files(self, selector, paths):
        raise NotImplementedError("WebDriver cannot drop a file on a page")

    def set_width(self, width):
        self._command("WebDriver:SetWindowRect", {"width": width, "height": 900})

    def natural_width(self):
        self.set_width(1280)
