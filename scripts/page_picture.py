#!/usr/bin/env python3
"""Makes docs/page.png, the README's picture of the web page: the page built
by scripts/test.sh (build/web/didi.html), opened from disk in headless
Chromium, 1000 px wide, after the session a newcomer types first (HELLO,
200, HI), so that the screen says "Done." and the map marks the bytes
written. Run from anywhere after a build; needs chromium."""
import base64
import pathlib
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "web"))
sys.dont_write_bytecode = True  # the source tree stays as it was: no __pycache__ in it
import devtools  # noqa: E402

PAGE = ROOT / "build" / "web" / "didi.html"
PICTURE = ROOT / "docs" / "page.png"
WIDTH = 1000

# The session, as the PC keyboard types it: key, code, virtual key, text.
ENTER = ("Enter", "Enter", 13, "\r")
SESSION = [(c, "Key" + c.upper(), ord(c.upper()), c) for c in "hello"] + [ENTER] + \
          [(c, "Digit" + c, ord(c), c) for c in "200"] + [ENTER] + \
          [(c, "Key" + c.upper(), ord(c.upper()), c) for c in "hi"] + [ENTER]


def main():
    if not PAGE.exists():
        sys.exit(f"page_picture: {PAGE} is missing (scripts/test.sh builds it)")
    chromium = devtools.find_chromium()
    if chromium is None:
        sys.exit("page_picture: chromium is missing (apt-get install chromium)")
    with tempfile.TemporaryDirectory() as downloads:
        browser = devtools.Browser(chromium, downloads)
        try:
            browser.set_width(WIDTH)
            browser.open(PAGE.as_uri())
            browser.wait_for("document.body.dataset.state === 'waiting'")
            for key, code, virtual, text in SESSION:
                browser.key(key, code, virtual, text=text)
            browser.wait_for("!document.getElementById('download').hidden")
            browser.evaluate("document.activeElement.blur()")  # no focus ring in the picture
            height = browser.evaluate("document.documentElement.scrollHeight")
            browser.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=height,
                         deviceScaleFactor=1, mobile=False)
            shot = browser.call("Page.captureScreenshot", format="png")
        finally:
            browser.close()
    PICTURE.write_bytes(base64.b64decode(shot["data"]))
    print(f"page_picture: {PICTURE.relative_to(ROOT)}, {WIDTH} x {height} px")


if __name__ == "__main__":
    main()
