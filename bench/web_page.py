#!/usr/bin/env python3
"""Measures the web page: the sizes of its two modules and of the page; the
time from the start of loading to the first prompt (the first key wait), over
20 loads from disk, in headless Chromium (its cache cleared before each) and
in headless Firefox ESR; and, in Chromium, the time to open a 64 MiB image and
to save it (from the last key to the download on disk), with the browser's
memory (the resident size of all its processes) after each. Run from the
repository after a build (scripts/test.sh); needs chromium, and firefox-esr
for its row."""
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
sys.dont_write_bytecode = True  # the source tree stays as it was: no __pycache__ in it
import devtools  # noqa: E402
import marionette  # noqa: E402

LOADS = 20
PAGE = pathlib.Path("build/web/didi.html")
TOOL = "build/tools/didi-image"


def first_prompt_ms(browser, clear_cache):
    times = []
    for _ in range(LOADS):
        if clear_cache:
            browser.call("Network.clearBrowserCache")
        browser.open(PAGE.resolve().as_uri())
        browser.wait_for("performance.getEntriesByName('didi-first-key-wait').length > 0")
        times.append(browser.evaluate(
            "performance.getEntriesByName('didi-first-key-wait')[0].startTime"))
    return times


def resident_mib(root):
    """The resident size of process root and all its descendants, in MiB."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                fields = open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(entry))
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo += children.get(pid, [])
        try:
            for line in open(f"/proc/{pid}/status"):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def large_image(browser, downloads, work):
    image = work / "dump.img"
    subprocess.run([TOOL, "new", image, "--size", str(64 << 20)], check=True)
    subprocess.run([TOOL, "add", image, "HELLO", "200", "--at", "0x1C650"], check=True,
                   capture_output=True)
    browser.open(PAGE.resolve().as_uri())
    browser.wait_for("document.body.dataset.state === 'waiting'")
    idle = resident_mib(browser.process.pid)
    start = time.monotonic()
    browser.set_files("#chooser", [str(image)])
    browser.wait_for("document.body.dataset.run === '2' && document.body.dataset.state === 'waiting'")
    opened = (time.monotonic() - start) * 1000
    after_open = resident_mib(browser.process.pid)
    for key in ["H", "E", "L", "L", "9", "Enter", "2", "0", "0", "Enter", "h", "i", "Enter",
                "x"]:
        if key == "Enter":
            browser.key("Enter", "Enter", 13, text="\r")
        else:
            browser.key(key, "", 0, text=key)
    browser.wait_for("document.body.dataset.state === 'ended'")
    start = time.monotonic()
    browser.click("#download")
    target = pathlib.Path(downloads) / "dump.img"
    while not (target.exists() and target.stat().st_size == 64 << 20
               and not list(pathlib.Path(downloads).glob("*.crdownload"))):
        time.sleep(0.005)
    saved = (time.monotonic() - start) * 1000
    return opened, saved, idle, after_open, resident_mib(browser.process.pid)


def main():
    web = PAGE.parent
    if not PAGE.exists():
        sys.exit(f"{PAGE}: not built (scripts/test.sh builds it)")
    chromium = devtools.find_chromium()
    if chromium is None:
        sys.exit("chromium not found (apt-get install chromium)")
    for name in ("didi.wasm", "map.wasm", "didi.html"):
        print(f"{name:<10} {(web / name).stat().st_size:>7} bytes")
    with tempfile.TemporaryDirectory() as downloads, tempfile.TemporaryDirectory() as work:
        browser = devtools.Browser(chromium, downloads)
        try:
            times = first_prompt_ms(browser, clear_cache=True)
            big = large_image(browser, downloads, pathlib.Path(work))
        finally:
            browser.close()
    print(f"Chromium, load to the first prompt: median {statistics.median(times):.1f} ms, "
          f"slowest {max(times):.1f} ms ({LOADS} loads)")
    print(f"Chromium, a 64 MiB image: opened in {big[0]:.0f} ms, saved in {big[1]:.0f} ms; "
          f"the browser's resident size {big[2]:.0f} MiB on the demo, {big[3]:.0f} MiB "
          f"with the image open, {big[4]:.0f} MiB after the save")
    firefox = marionette.find_firefox()
    if firefox is None:
        print("Firefox ESR: not found (apt-get install firefox-esr)")
        return
    with tempfile.TemporaryDirectory() as downloads:
        browser = marionette.Browser(firefox, downloads)
        try:
            times = first_prompt_ms(browser, clear_cache=False)
        finally:
            browser.close()
    print(f"Firefox ESR, load to the first prompt: median {statistics.median(times):.1f} ms, "
          f"slowest {max(times):.1f} ms ({LOADS} loads)")


if __name__ == "__main__":
    main()
