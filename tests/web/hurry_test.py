"""The page used in a hurry: requests (a file chosen or dropped, the demo,
Run again) made at the load event, many in one task, and with the CPU
slowed; the last one asked is the one that runs, and costs one run. A run
that cannot start or that traps says so; a download whose file changed on
disk says so and is withdrawn. Run by page_test.py, whose Page and browser
these use."""
import base64
import json
import os
import pathlib
import subprocess
import tempfile
import unittest

import __main__ as page_test  # page_test.py, run as the program

# Makes the requests, in order, in the one task it runs in: each a
# (kind, name, base64 bytes) with kind "choose", "drop", "demo" or "again".
REQUESTS = """((steps) => {
  const chooser = document.getElementById('chooser');
  for (const [kind, name, data] of steps) {
    if (kind === 'demo' || kind === 'again') {
      document.getElementById(kind).click();
      continue;
    }
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const files = new DataTransfer();
    files.items.add(new File([bytes], name));
    if (kind === 'choose') {
      chooser.files = files.files;
      chooser.dispatchEvent(new Event('change', { bubbles: true }));
    } else {
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true,
                                                          cancelable: true }));
    }
  }
})"""

# Run in the page at its load event: the errors nobody caught, kept where
# either driver reads them (Firefox's scripts see the page's DOM, not its
# globals), and the next run of the dialogue made to fail when the test asks,
# its way: the instance cannot be made, or its run traps.
WATCH = """(() => {
  const root = document.documentElement;
  const errors = [];
  const note = (text) => {
    errors.push(String(text));
    root.dataset.errors = JSON.stringify(errors);
  };
  addEventListener('error', (e) => note(e.message));
  addEventListener('unhandledrejection', (e) => note(e.reason));
  // The next instance of the dialogue made, whichever way the page makes it.
  const breaking = (imports) => {
    const how = root.dataset.breakNextRun;
    if (!how || !imports || !imports.page) return null;
    delete root.dataset.breakNextRun;
    return how;
  };
  const broken = (instance) => ({
    exports: Object.create(instance.exports, { run: { value: () => {
      throw new WebAssembly.RuntimeError('injected');
    } } }),
  });
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = (module, imports) => {
    const how = breaking(imports);
    if (how === 'instantiate') return Promise.reject(new RangeError('injected'));
    const made = instantiate(module, imports);
    return how ? made.then(broken) : made;
  };
  const Instance = WebAssembly.Instance;
  WebAssembly.Instance = function (module, imports) {
    const how = breaking(imports);
    if (how === 'instantiate') throw new RangeError('injected');
    const made = new Instance(module, imports);
    return how ? broken(made) : made;
  };
})();"""


def scenario_image(index):
    stem = page_test.index()[index]["stem"]
    return page_test.ARGS.scenarios / (stem + ".img")


def request(kind, path=None):
    if path is None:
        return [kind, "", ""]
    return [kind, path.name, base64.b64encode(path.read_bytes()).decode("ascii")]


def requests_source(steps):
    return f"{REQUESTS}({json.dumps(steps)})"


def image_name():
    return page_test.BROWSER.evaluate("document.getElementById('image-name').textContent")


def as_it_stands():
    """The page as it now stands, not loaded again."""
    return page_test.Page.__new__(page_test.Page)


def watched_page():
    """The page loaded afresh with WATCH in it, at its first prompt."""
    page_test.BROWSER.open_and_at_load(page_test.ARGS.page.resolve().as_uri(), WATCH)
    page = as_it_stands()
    page.wait_run(1)
    return page


def errors():
    return json.loads(page_test.BROWSER.evaluate("document.documentElement.dataset.errors || '[]'"))


def chooser_value():
    return page_test.BROWSER.evaluate("document.getElementById('chooser').value")


class HurryTest(unittest.TestCase):
    """Requests made at the load event (with the CPU as it is and slowed six
    times), and many in one task: the last one is the image in use, and
    runs once, after the demo's run opened as the page started; a refusal
    stays said; no error is left uncaught."""

    def cases(self):
        first, second = scenario_image(0), scenario_image(1)
        return [
            ("a chosen file", [request("choose", first)], first.name),
            ("a dropped file", [request("drop", first)], first.name),
            ("a file, then the demo", [request("choose", first), request("demo")], "demo.img"),
            ("the demo, then a file", [request("demo"), request("choose", first)], first.name),
            ("a chosen file, then a dropped one",
             [request("choose", first), request("drop", second)], second.name),
            ("two chosen files", [request("choose", first), request("choose", second)],
             second.name),
        ]

    def load_with(self, steps, slowed):
        browser = page_test.BROWSER
        browser.throttle(6 if slowed else 1)
        try:
            browser.open_and_at_load(page_test.ARGS.page.resolve().as_uri(),
                                     WATCH + "\n" + requests_source(steps) + ";")
            as_it_stands().wait_run(2)  # the demo's run, then the last request's
        finally:
            browser.throttle(1)

    def test_requests_at_the_load_event(self):
        for slowed in (False, True):
            for name, steps, expected in self.cases():
                with self.subTest(name, slowed=slowed):
                    self.load_with(steps, slowed)
                    page = as_it_stands()
                    self.assertEqual(image_name().split(",")[0], "Image: " + expected)
                    self.assertEqual(page.problem(), "")
                    shown = chooser_value()
                    if expected == "demo.img" or steps[-1][0] == "drop":
                        self.assertEqual(shown, "")  # no name but the image in use
                    else:
                        self.assertTrue(shown.endswith(expected), shown)
                    self.assertEqual(errors(), [])

    def test_a_refused_file_at_load_keeps_its_message(self):
        with tempfile.TemporaryDirectory() as folder:
            short = page_test.sized_file(pathlib.Path(folder) / "short.img", 1000)
            browser = page_test.BROWSER
            browser.open_and_at_load(page_test.ARGS.page.resolve().as_uri(),
                                     requests_source([request("choose", short)]))
            browser.wait_for("document.getElementById('problem').textContent !== ''")
            page = as_it_stands()
            self.assertIn("short.img is 1000 bytes", page.problem())
            page.wait_run(1)  # the demo's, and nothing over the refusal
            self.assertTrue(image_name().startswith("Image: demo.img,"), image_name())

    def test_requests_in_one_task(self):
        first, second = scenario_image(0), scenario_image(1)
        cases = [
            ("Run again 200 times", [request("again")] * 200, "demo.img"),
            ("a file, the demo, Run again", [request("choose", first), request("demo"),
                                             request("again")], "demo.img"),
            ("the demo, a file, another", [request("demo"), request("choose", first),
                                           request("drop", second)], second.name),
        ]
        for name, steps, expected in cases:
            with self.subTest(name):
                page = watched_page()
                page.value(requests_source(steps))
                page.wait_run(2)
                self.assertEqual(image_name().split(",")[0], "Image: " + expected)
                self.assertEqual(page.problem(), "")
                self.assertEqual(page.status(), "")
                self.assertEqual(errors(), [])
                self.assertEqual(page.value("document.getElementById('screen').textContent")
                                 .split("\n")[0].rstrip(), "Enter file name:")
                # The one run left works: it takes keys.
                for key in page_test.keypad_keys(b"HE"):
                    page_test.press_on_keypad(page_test.BROWSER, key)
                self.assertEqual(page.runs(), 2)
                self.assertIn("HE", page.value("document.getElementById('screen').textContent"))

    def test_the_chooser_names_only_the_image_in_use(self):
        page = page_test.Page()
        page.open_file(scenario_image(0))
        self.assertTrue(chooser_value().endswith(scenario_image(0).name))
        page_test.BROWSER.click("#demo")
        page.wait_run(3)
        self.assertEqual(image_name().split(",")[0], "Image: demo.img")
        self.assertEqual(chooser_value(), "")


class FailedRunTest(unittest.TestCase):
    """A run that cannot start, or whose module traps, says so in the
    status; the image stays as it was, and Run again works."""

    def test_failures_are_said(self):
        cases = [
            ("instantiate", "The run could not start: RangeError: injected; the image is unchanged.",
             1),
            ("trap", "The program failed: RuntimeError: injected; the image is unchanged.", 2),
        ]
        for how, says, runs in cases:
            with self.subTest(how):
                page = watched_page()
                before = image_name()
                page.value(f"document.documentElement.dataset.breakNextRun = {json.dumps(how)}")
                page_test.BROWSER.click("#again")
                page_test.BROWSER.wait_for("document.getElementById('status').textContent !== ''")
                self.assertEqual(page.status(), says)
                self.assertEqual(page.runs(), runs)
                self.assertEqual(image_name(), before)
                self.assertFalse(page.offered())
                page_test.BROWSER.click("#again")
                page.wait_run(runs + 1)
                self.assertEqual(page.status(), "")


class WordsTest(unittest.TestCase):
    """After "Done." the status says that a key ends the run."""

    def test_done_says_a_key_ends_the_run(self):
        page = page_test.Page()
        for key in page_test.keypad_keys(b"HELL9\x00\x1c200\x00\x1cHI\x00\x1c"):
            page_test.press_on_keypad(page_test.BROWSER, key)
        self.assertEqual(page.state(), "waiting")
        self.assertIn("any key ends the run", page.status().lower())


class ChangedFileTest(unittest.TestCase):
    """A download that would copy part of a file changed or gone since it
    was opened is not made: a line names the file, and the link goes."""

    def test_changed_files_are_said(self):
        def rewritten(path):
            with open(path, "r+b") as image:
                image.seek(0x1C650 + 18)
                image.write(b"Z")

        def rewritten_past_the_stretch_read(path):
            with open(path, "r+b") as image:
                image.seek(0x3F000)  # past what the page reads at the open
                image.write(b"Z")

        cases = [
            ("rewritten", rewritten),
            ("rewritten past the stretch read", rewritten_past_the_stretch_read),
            ("shortened", lambda path: os.truncate(path, 0x30000)),
            ("gone", os.unlink),
        ]
        tool = str(page_test.ARGS.didi_image)
        for name, change in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                image = pathlib.Path(folder) / "dump.img"
                subprocess.run([tool, "new", image, "--size", "0x40000"], check=True)
                subprocess.run([tool, "add", image, "HELLO", "200", "--at", "0x1C650"],
                               check=True, capture_output=True)
                page = page_test.Page()
                page.open_file(image)
                for key in page_test.keypad_keys(b"HELL9\x00\x1c200\x00\x1cHI\x00\x1cx"):
                    page_test.press_on_keypad(page_test.BROWSER, key)
                self.assertTrue(page.offered())
                change(image)
                page_test.BROWSER.click("#download")
                page_test.BROWSER.wait_for(
                    "document.getElementById('problem').textContent !== ''")
                self.assertEqual(page.problem(),
                                 "dump.img changed on disk since it was opened; open it again.")
                self.assertFalse(page.offered())
