#!/usr/bin/env python3
"""Measures the web page: the sizes of its two modules and of the page, and
the time from the start of loading to the first prompt (the first key wait)
in headless Chromium, over 20 loads from disk with the browser's cache
cleared before each. Run from the repository after a build (scripts/test.sh);
needs chromium."""
import pathlib
import statistics
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
import devtools  # noqa: E402

LOADS = 20


def main():
    web = pathlib.Path("build/web")
    page = web / "didi.html"
    if not page.exists():
        sys.exit(f"{page}: not built (scripts/test.sh builds it)")
    chromium = devtools.find_chromium()
    if chromium is None:
        sys.exit("chromium not found (apt-get install chromium)")
    for name in ("didi.wasm", "map.wasm", "didi.html"):
        print(f"{name:<10} {(web / name).stat().st_size:>7} bytes")
    with tempfile.TemporaryDirectory() as downloads:
        browser = devtools.Browser(chromium, downloads)
        try:
            times = []
            for _ in range(LOADS):
                browser.call("Network.clearBrowserCache")
                browser.open(page.resolve().as_uri())
                browser.wait_for("performance.getEntriesByName('didi-first-key-wait').length > 0")
                times.append(browser.evaluate(
                    "performance.getEntriesByName('didi-first-key-wait')[0].startTime"))
        finally:
            browser.close()
    print(f"load to the first prompt: median {statistics.median(times):.1f} ms, "
          f"slowest {max(times):.1f} ms ({LOADS} loads)")


if __name__ == "__main__":
    main()
