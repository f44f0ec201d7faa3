"""The web page in headless Chromium: every scenario of the table by clicks
on the drawn keys and by the PC keyboard, with the Linux build's output,
status and saved image; files that are no image; the map against
didi-image's list."""
import argparse
import base64
import filecmp
import hashlib
import itertools
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The drivers beside this script are imported from the source tree, which a
# run leaves as it was: no __pycache__ in it.
sys.dont_write_bytecode = True
import devtools  # noqa: E402
import marionette  # noqa: E402
from hurry_test import ChangedFileTest, FailedRunTest, HurryTest, WordsTest  # noqa: E402,F401

ARGS = None
BROWSER = None
DOWNLOADS = None

# The keypad's extended keys: scan code -> the PC key that types it, as
# (key, code, virtual key code, modifiers); 8 is Shift, 2 is Ctrl.
PC_EXTENDED = {
    0x1C: ("Enter", "Enter", 13, 0),
    0x40: ("F6", "F6", 117, 0),
    0x2A: ("Tab", "Tab", 9, 0),
    0x38: ("Tab", "Tab", 9, 8),
    0x4B: ("ArrowLeft", "ArrowLeft", 37, 0),
    0x53: ("Delete", "Delete", 46, 0),
}


def keypad_keys(keys):
    """The key script as keys: a character, or (0, scan code)."""
    out, i = [], 0
    while i < len(keys):
        if keys[i] == 0:
            out.append((0, keys[i + 1]))
            i += 2
        else:
            out.append((keys[i], 0))
            i += 1
    return out


def type_on_keyboard(browser, key):
    code, scan = key
    if code == 0:
        name, dom_code, virtual, modifiers = PC_EXTENDED[scan]
        browser.key(name, dom_code, virtual, text="\r" if name == "Enter" else "",
                    modifiers=modifiers)
    elif code == 0x03:
        browser.key("c", "KeyC", 67, modifiers=2)  # Ctrl-C
    elif chr(code).isalpha():
        small = chr(code).lower()  # as typed without Shift: the page gets it small
        browser.key(small, "Key" + chr(code).upper(), ord(chr(code).upper()), text=small)
    elif chr(code).isdigit():
        browser.key(chr(code), "Digit" + chr(code), code, text=chr(code))
    elif code == ord("."):
        browser.key(".", "Period", 190, text=".")
    else:
        raise ValueError(f"no PC key for {key}")


def press_on_keypad(browser, key):
    code, scan = key
    word = scan << 8 if code == 0 else code
    selector = f'button[data-word="{word}"]'
    if browser.evaluate(f"!!document.querySelector('{selector}')"):
        browser.click(selector)
    else:
        type_on_keyboard(browser, key)  # no drawn key: 'x' and Ctrl-C


def sized_file(path, size):
    """A file of size zero bytes (sparse, however large)."""
    with open(path, "wb") as out:
        out.truncate(size)
    return path


def linux_run(scenario, work):
    """What the Linux build does with the scenario: output, status, image."""
    image = work / "linux.img"
    shutil.copyfile(ARGS.scenarios / (scenario["stem"] + ".img"), image)
    keys = (ARGS.scenarios / (scenario["stem"] + ".keys")).read_bytes()
    ran = subprocess.run([ARGS.didi, image], input=keys, capture_output=True, timeout=30)
    return ran.stdout, ran.returncode, image.read_bytes()


class Page:
    """The page in the one browser, loaded afresh."""

    def __init__(self):
        BROWSER.open(ARGS.page.resolve().as_uri())
        self.wait_run(1)

    def value(self, expression):
        return BROWSER.evaluate(expression)

    def runs(self):
        return int(self.value("document.body.dataset.run || 0"))

    def wait_run(self, count):
        BROWSER.wait_for(
            f"Number(document.body.dataset.run) === {count} &&"
            " document.body.dataset.state === 'waiting' &&"
            f" Number(document.body.dataset.mapped) === {count}"  # its map drawn
        )

    def open_file(self, path):
        started = self.runs()
        BROWSER.set_files("#chooser", [str(path)])
        self.wait_run(started + 1)

    def state(self):
        return self.value("document.body.dataset.state")

    def transcript(self):
        return self.value("document.getElementById('transcript').textContent").encode("latin-1")

    def status(self):
        return self.value("document.getElementById('status').textContent")

    def problem(self):
        return self.value("document.getElementById('problem').textContent")

    def offered(self):
        return self.value("!document.getElementById('download').hidden")

    def downloaded(self, name, timeout=10):
        """Where the download of the changed image, clicked, has landed."""
        for old in DOWNLOADS.iterdir():
            old.unlink()
        BROWSER.click("#download")
        target = DOWNLOADS / name
        deadline = time.monotonic() + timeout
        # Chromium writes NAME.crdownload, Firefox an empty NAME and NAME.part.
        while not (target.exists() and not list(DOWNLOADS.glob("*.crdownload"))
                   and not list(DOWNLOADS.glob("*.part"))):
            if time.monotonic() > deadline:
                raise AssertionError(f"{name} was not downloaded")
            time.sleep(0.02)
        return target

    def download(self, name):
        return self.downloaded(name).read_bytes()

    def map_rows(self):
        return self.value(
            "Array.from(document.querySelectorAll('#files tbody tr'),"
            " row => Array.from(row.cells, cell => cell.textContent))"
        )


def index():
    return json.loads((ARGS.scenarios / "index.json").read_text())


class ScenarioTest(unittest.TestCase):
    """Each scenario through the page equals the Linux build's run."""

    def run_scenarios(self, press):
        for scenario in index():
            with self.subTest(scenario["name"]), tempfile.TemporaryDirectory() as folder:
                output, status, after = linux_run(scenario, pathlib.Path(folder))
                page = Page()
                name = scenario["stem"] + ".img"
                page.open_file(ARGS.scenarios / name)
                keys = (ARGS.scenarios / (scenario["stem"] + ".keys")).read_bytes()
                for key in keypad_keys(keys):
                    press(BROWSER, key)
                self.assertEqual(page.transcript(), output)
                saved = status == 0
                self.assertEqual(page.offered(), saved)
                if saved:
                    self.assertEqual(page.download(name), after)
                if not scenario["keys_run_out"]:
                    self.assertEqual(page.state(), "ended")
                    self.assertTrue(page.status().startswith(f"Exit status {status}:"),
                                    page.status())
                else:
                    # The page never runs out of keys: it waits for the next.
                    self.assertEqual(page.state(), "waiting")

    def test_by_clicks_on_the_keypad(self):
        self.run_scenarios(press_on_keypad)

    def test_by_the_pc_keyboard(self):
        self.run_scenarios(type_on_keyboard)


class ScreenTest(unittest.TestCase):
    """The device's screen shows what a console would: clearings clear, an
    erase steps back and blanks, lines end at CR LF."""

    def screen(self):
        return BROWSER.evaluate("document.getElementById('screen').textContent")

    def lines(self):
        return [line.rstrip() for line in self.screen().split("\n") if line.strip()]

    def test_clearing_and_erasing(self):
        Page()  # the demo image, at the name prompt: the banner is cleared
        self.assertEqual(self.lines(), ["Enter file name:"])
        for key in keypad_keys(b"HELXX\x00\x53\x00\x4bL9"):
            press_on_keypad(BROWSER, key)
        self.assertEqual(self.lines(), ["Enter file name:", "HELLO"])
        for key in keypad_keys(b"\x00\x1c200\x00\x1c"):
            press_on_keypad(BROWSER, key)
        self.assertEqual(self.lines(), ["File Address:", "Segm:7199", "Ofs :34",
                                        "Enter example string to save:"])


class KeyTest(unittest.TestCase):
    """The PC keyboard's own keys: Alt with a letter is no key of the
    editor's, as on DOS, the letters of the digit keys type themselves in
    letter mode, and Ctrl-C over a selection copies it."""

    def lines(self):
        screen = BROWSER.evaluate("document.getElementById('screen').textContent")
        return [line.rstrip() for line in screen.split("\n") if line.strip()]

    def test_alt_with_letters_changes_nothing(self):
        Page()  # the demo image, at the name prompt
        for key in keypad_keys(b"HE"):
            type_on_keyboard(BROWSER, key)
        for letter in "HIM":  # as Ctrl: erase, case, finish
            BROWSER.key(letter.lower(), "Key" + letter, ord(letter), modifiers=1)
        for key in keypad_keys(b"LL9"):
            type_on_keyboard(BROWSER, key)
        self.assertEqual(self.lines(), ["Enter file name:", "HELLO"])

    def test_pc_letters_of_the_digit_keys(self):
        """M N O P Q R U V W Z, which the keypad types with its digit keys,
        type themselves in letter mode, whatever their case (the case is
        the toggle's); in digit mode they are ignored."""
        Page()  # the demo image, at the name prompt
        for letter in "hello":
            BROWSER.key(letter, "Key" + letter.upper(), ord(letter.upper()), text=letter)
        self.assertEqual(self.lines(), ["Enter file name:", "HELLO"])
        for key in keypad_keys(b"\x00\x1c200\x00\x1c"):
            type_on_keyboard(BROWSER, key)
        BROWSER.key("M", "KeyM", 77, text="M", modifiers=8)
        BROWSER.key("z", "KeyZ", 90, text="z")
        type_on_keyboard(BROWSER, (0, 0x38))  # Shift+Tab: digit mode
        BROWSER.key("m", "KeyM", 77, text="m")
        BROWSER.key("7", "Digit7", 55, text="7")
        self.assertEqual(self.lines()[-1], "MZ7")

    def test_ctrl_c_over_a_selection_copies(self):
        page = Page()  # at the key wait after "Done.", where any key ends the run
        for key in keypad_keys(b"HELL9\x00\x1c200\x00\x1cHI\x00\x1c"):
            type_on_keyboard(BROWSER, key)
        before = page.transcript()
        BROWSER.evaluate("getSelection().selectAllChildren(document.getElementById('screen'))")
        # As a keyboard sends it: Ctrl alone first, which is no key.
        BROWSER.key("Control", "ControlLeft", 17, modifiers=2)
        BROWSER.key("c", "KeyC", 67, modifiers=2)
        BROWSER.evaluate("getSelection().removeAllRanges()")
        self.assertEqual(page.transcript(), before)
        self.assertEqual(page.state(), "waiting")


class FaultTest(unittest.TestCase):
    """A fault of the page's own once the string is saved: the run ends,
    says so, and offers nothing."""

    def test_fault_after_the_offer_withdraws_it(self):
        page = Page()
        # The download link throws once it has been shown.
        BROWSER.evaluate("""(() => {
          const link = document.getElementById('download');
          const hidden = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'hidden');
          Object.defineProperty(link, 'hidden', {
            get() { return hidden.get.call(this); },
            set(value) {
              hidden.set.call(this, value);
              if (!value) throw new Error('injected');
            },
          });
        })()""")
        for key in keypad_keys(b"HELL9\x00\x1c200\x00\x1cHI\x00\x1c"):
            press_on_keypad(BROWSER, key)
        self.assertEqual(page.state(), "ended")
        self.assertEqual(page.problem(), "The page failed: Error: injected. The image is unchanged.")
        self.assertFalse(page.offered())


class RunAgainTest(unittest.TestCase):
    """A second run works on the image as the first left it."""

    def test_saves_add_up(self):
        page = Page()  # the demo image
        demo = ARGS.demo.read_bytes()
        hello_data = 0x1C200 + 18
        for keys in (b"HELL9\x00\x1c200\x00\x1cHIX\x00\x1cx", b"HELL9\x00\x1c200\x00\x1cA\x00\x1c"):
            for key in keypad_keys(keys):
                press_on_keypad(BROWSER, key)
            if page.state() == "ended":
                BROWSER.click("#again")
                page.wait_run(2)
        saved = page.download("demo.img")
        expected = bytearray(demo)
        expected[hello_data:hello_data + 4] = b"A\0X\0"
        self.assertEqual(saved, bytes(expected))


class FileTest(unittest.TestCase):
    """Files the page refuses leave the run under way as it was."""

    def test_files_that_are_no_image(self):
        cases = [
            ("empty.img", 0, "is empty"),
            ("notes.txt", 1000, "ends before the scan window"),
            ("short.img", 0x1C200, "ends before the scan window"),
        ]
        for name, size, says in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                path = sized_file(pathlib.Path(folder) / name, size)
                page = Page()
                before = page.transcript()
                BROWSER.set_files("#chooser", [str(path)])
                BROWSER.wait_for("document.getElementById('problem').textContent !== ''")
                self.assertIn(name, page.problem())
                self.assertIn(says, page.problem())
                if name == "short.img":  # the whole line, the window's end among it
                    self.assertEqual(
                        page.problem(),
                        "short.img is 115200 bytes: it ends before the scan window "
                        "0x1C200..0x23BFF, where memory files are looked for, so it is not a "
                        "memory image. Nothing was changed.")
                self.assertFalse(page.offered())
                self.assertEqual(page.runs(), 1)
                self.assertEqual(page.state(), "waiting")
                self.assertEqual(page.transcript(), before)
                # The chooser names no refused file beside "Image: demo.img".
                self.assertEqual(page.value("document.getElementById('chooser').value"), "")

    def test_the_shortest_and_a_long_image_open(self):
        for name, size in [("shortest.img", 0x1C201), ("long.img", 0x10FFF1)]:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                path = sized_file(pathlib.Path(folder) / name, size)
                page = Page()
                page.open_file(path)
                self.assertEqual(page.problem(), "")

    def test_a_file_name_is_kept_apart_from_the_page_text(self):
        name = "evil\u202egmi.img"  # a right-to-left override in it
        with tempfile.TemporaryDirectory() as folder:
            image = pathlib.Path(folder) / name
            shutil.copyfile(ARGS.demo, image)
            page = Page()
            page.open_file(image)
            self.assertEqual(page.value("document.querySelector('#image-name bdi').textContent"),
                             name)
            short = sized_file(pathlib.Path(folder) / ("short" + name), 1000)
            BROWSER.set_files("#chooser", [str(short)])
            BROWSER.wait_for("document.getElementById('problem').textContent !== ''")
            self.assertEqual(page.value("document.querySelector('#problem bdi').textContent"),
                             short.name)

    def test_an_image_dropped_on_the_page(self):
        scenario = index()[0]
        page = Page()
        try:
            BROWSER.drop_files("#screen", [str(ARGS.scenarios / (scenario["stem"] + ".img"))])
        except NotImplementedError as missing:
            self.skipTest(str(missing))
        page.wait_run(2)
        name = scenario["stem"] + ".img"
        self.assertIn(name, page.value("document.getElementById('image-name').textContent"))


class LargeImageTest(unittest.TestCase):
    """Images of any size, as emulators dump memory (QEMU's pmemsave of a
    64 MiB machine), and a sparse 256 MiB one: the page saves them as the
    Linux build does, reading only the stretch the program can reach."""

    def test_saves_as_linux_does(self):
        keys = b"HELL9\x00\x1c200\x00\x1cHI\x00\x1cx"
        tool = str(ARGS.didi_image)
        for size in (64 << 20, 256 << 20):
            with self.subTest(size), tempfile.TemporaryDirectory() as folder:
                image = pathlib.Path(folder) / "dump.img"
                subprocess.run([tool, "new", image, "--size", str(size)], check=True)
                subprocess.run([tool, "add", image, "HELLO", "200", "--at", "0x1C650"],
                               check=True, capture_output=True)
                linux = pathlib.Path(folder) / "linux.img"
                subprocess.run(["cp", "--sparse=always", image, linux], check=True)
                ran = subprocess.run([ARGS.didi, linux], input=keys, capture_output=True,
                                     timeout=30)
                self.assertEqual(ran.returncode, 0, ran.stderr)
                page = Page()
                page.open_file(image)
                self.assertEqual(page.problem(), "")
                for key in keypad_keys(keys):
                    press_on_keypad(BROWSER, key)
                self.assertEqual(page.transcript(), ran.stdout)
                saved = page.downloaded("dump.img", timeout=60)
                self.assertEqual(saved.stat().st_size, size)
                self.assertTrue(filecmp.cmp(saved, linux, shallow=False))


# A line of didi-image list: name, size, block, segment, offset, text, note.
LIST_LINE = re.compile(r'^("(?:[^"\\]|\\.)*")\s+(\d+)\s+(0x[0-9A-F]+)\s+(\S+)\s+(\S+)\s+'
                       r'("(?:[^"\\]|\\.)*")(?:  \((.*)\))?$')


def listed(image):
    lines = subprocess.run([ARGS.didi_image, "list", image], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    rows = []
    for line in lines[1:]:
        name, size, block, seg, ofs, text, note = LIST_LINE.match(line).groups()
        opened = f"{seg}:{ofs}" if seg != "-" else ""
        if note:
            opened = (opened + " (" + note + ")") if opened else note
        rows.append([name, size, block, opened, text])
    return rows


class MapTest(unittest.TestCase):
    """The map lists what didi-image list lists, and marks what the run did."""

    def hiding_image(self, folder):
        image = folder / "hiding.img"
        tool = str(ARGS.didi_image)
        subprocess.run([tool, "new", image, "--size", "0x40000"], check=True)
        subprocess.run([tool, "add", image, "LO", "100", "--at", "0x1C400"], check=True,
                       capture_output=True)
        subprocess.run([tool, "add", image, "HELLO", "200", "--at", "0x1C200"], check=True,
                       capture_output=True)
        return image

    def odd_names_image(self, folder):
        """Names with control bytes and bytes past ASCII: the listing writes
        them escaped, and so must the map."""
        image = folder / "odd.img"
        tool = str(ARGS.didi_image)
        subprocess.run([tool, "new", image, "--size", "0x40000"], check=True)
        for name, at in ((b"Q\x07\x08\x7f", "0x1C400"), (b"N\xe9<b>", "0x1C800")):
            subprocess.run([tool.encode(), b"add", bytes(image), name, b"100", b"--at", at.encode()],
                           check=True, capture_output=True)
        return image

    def test_entries_are_those_of_didi_image_list(self):
        with tempfile.TemporaryDirectory() as folder:
            images = [self.hiding_image(pathlib.Path(folder)),
                      self.odd_names_image(pathlib.Path(folder)), ARGS.demo]
            images += sorted(ARGS.scenarios.glob("*.img"))
            for image in images:
                with self.subTest(image.name):
                    page = Page()
                    page.open_file(image)
                    rows = [[name, size, block.split("..")[0], opened, text]
                            for name, size, block, opened, text in page.map_rows()]
                    self.assertEqual(rows, listed(image))

    def test_the_address_column_says_decimal(self):
        Page()
        header = BROWSER.evaluate(
            "document.querySelector('#files thead th:nth-child(4)').textContent")
        self.assertEqual(header, "didi opens it at (decimal, as didi shows it)")

    def test_every_block_is_seen_and_named(self):
        for width in (1280, 360):
            with self.subTest(width):
                at_width(width)
                page = Page()  # the demo image: BIG fills most of the window and runs past it
                blocks = boxes("#stretch .block")
                labels = boxes("#labels .label")
                rows = page.map_rows()
                self.assertEqual(len(blocks), len(rows))
                self.assertEqual([label["text"].rstrip(" \u2192") for label in labels],
                                 [row[0] for row in rows])
                bar = boxes("#stretch")[0]
                for block in blocks:
                    self.assertGreaterEqual(block["right"] - block["left"], 7)
                    self.assertLessEqual(block["right"], bar["right"] + 0.5)
                for a, b in itertools.combinations(labels, 2):
                    apart = (a["right"] <= b["left"] or b["right"] <= a["left"]
                             or a["bottom"] <= b["top"] or b["bottom"] <= a["top"])
                    self.assertTrue(apart, (a["text"], b["text"]))
                for label in labels:
                    self.assertLessEqual(label["right"], bar["right"] + 0.5)
                beyond = page.value("Array.from(document.querySelectorAll('#stretch .block.beyond'),"
                                    " b => b.dataset.index)")
                self.assertEqual([rows[int(i)][0] for i in beyond], ['"BIG"'])
                self.assertTrue(labels[int(beyond[0])]["text"].endswith("\u2192"))
        BROWSER.natural_width()

    def test_found_block_and_written_bytes_are_marked(self):
        page = Page()  # the demo image
        for key in keypad_keys(b"HELL9\x00\x1c200\x00\x1c"):
            press_on_keypad(BROWSER, key)
        found = page.value("Array.from(document.querySelectorAll('#files tr.found'),"
                           " row => row.cells[0].textContent)")
        self.assertEqual(found, ['"HELLO"'])
        self.assertEqual(page.value("document.querySelectorAll('#stretch .written').length"), 0)
        for key in keypad_keys(b"HI\x00\x1c"):
            press_on_keypad(BROWSER, key)
        written = page.value("Array.from(document.querySelectorAll('#stretch .written'),"
                             " mark => mark.dataset.at)")
        hello_data = 0x1C200 + 18
        self.assertEqual(written, [str(hello_data + i) for i in range(3)])
        for mark in boxes("#stretch .written"):
            self.assertGreaterEqual(mark["right"] - mark["left"], 6)
        # The data area's text column shows what was saved, once the run has
        # ended, and on the next run of the image as it now stands.
        hello = [row for row in page.map_rows() if row[0] == '"HELLO"'][0]
        self.assertEqual(hello[4], '"HI"')
        press_on_keypad(BROWSER, (ord("x"), 0))
        self.assertEqual(page.state(), "ended")
        BROWSER.click("#again")
        page.wait_run(2)
        hello = [row for row in page.map_rows() if row[0] == '"HELLO"'][0]
        self.assertEqual(hello[4], '"HI"')


def at_width(width):
    """The page's viewport made width pixels wide, as on a screen that size."""
    BROWSER.set_width(width)


def boxes(selector):
    """The rendered boxes of the elements selector finds: left, top, right,
    bottom, and the text each shows."""
    return BROWSER.evaluate(
        f"Array.from(document.querySelectorAll({json.dumps(selector)}), e => {{"
        " const r = e.getBoundingClientRect();"
        " return {left: r.left, top: r.top, right: r.right, bottom: r.bottom,"
        " text: e.textContent}; })"
    )


class LayoutTest(unittest.TestCase):
    """The keypad as the device lays it out, and the page within the screen
    at a desktop's width and a phone's."""

    def tearDown(self):
        BROWSER.natural_width()

    def key(self, keys, label):
        return next(box for box in keys if box["text"].split(" ")[0] == label)

    def test_keypad_blocks(self):
        for width in (1000, 360):
            with self.subTest(width):
                at_width(width)
                Page()
                keys = boxes("#keypad .key")
                rows = ["789", "456", "123", "0."]
                for upper, lower in zip(rows, rows[1:]):
                    above, below = self.key(keys, upper[0]), self.key(keys, lower[0])
                    self.assertAlmostEqual(above["left"], below["left"], delta=1)
                    self.assertLess(above["bottom"], below["top"])
                for row in rows:
                    tops = [self.key(keys, label)["top"] for label in row]
                    lefts = [self.key(keys, label)["left"] for label in row]
                    self.assertEqual(len(set(tops)), 1, row)
                    self.assertEqual(lefts, sorted(lefts), row)
                digits = [self.key(keys, label) for label in "0123456789."]
                letters = [box for box in keys if box["text"][0] in "ABCDEFGHIJKLSTXY"
                           and len(box["text"].split(" ")[0]) == 1]
                self.assertEqual(len(letters), 16)
                # The letters apart from the digits, the function keys beside them.
                self.assertTrue(all(a["right"] < min(d["left"] for d in digits)
                                    or a["bottom"] < min(d["top"] for d in digits)
                                    for a in letters))
                for label in ("Enter", "Shift", "Alt", "Del"):
                    self.assertGreater(self.key(keys, label)["left"],
                                       max(d["right"] for d in digits), label)

    def test_fits_the_width(self):
        for width in (1000, 360):
            with self.subTest(width):
                at_width(width)
                page = Page()
                inner = page.value("document.documentElement.clientWidth")
                self.assertLessEqual(page.value("document.documentElement.scrollWidth"), inner)
                for selector in ("#device", "#keypad .key", "#screen", "#stretch", "#labels .label",
                                 ".files", ".choices > *", "#files td"):
                    for box in boxes(selector):
                        self.assertLessEqual(box["right"], inner + 0.5, selector)
                        self.assertGreaterEqual(box["left"], -0.5, selector)
                # Every column of the table in view, with nothing to scroll to.
                self.assertLessEqual(page.value("document.querySelector('.files').scrollWidth"),
                                     page.value("document.querySelector('.files').clientWidth"))
                if width == 1000:  # the image's choices on one line
                    tops = {round(box["top"]) for box in boxes(".choices button")}
                    self.assertEqual(len(tops), 1)


class StateTest(unittest.TestCase):
    """The editor's mode and case, as the editor has them, on the keys and in
    the status line; nothing of them once the program has ended."""

    def shown(self, page):
        return page.value(
            "(() => { const key = (label) => Array.from(document.querySelectorAll('#keypad .key'))"
            ".find((k) => k.firstChild.textContent === label);"
            " const letter = getComputedStyle(key('7').querySelector('small')).visibility;"
            " return [document.getElementById('mode').textContent,"
            " key('Shift').getAttribute('aria-pressed'), key('Alt').getAttribute('aria-pressed'),"
            " letter]; })()"
        )

    def test_mode_and_case_follow_the_editor(self):
        page = Page()  # at the name: letter mode, upper case
        steps = [
            (b"", ["Letters, upper case", "false", "false", "visible"]),
            (b"\x00\x2a", ["Letters, lower case", "true", "false", "visible"]),
            (b"\x00\x38", ["Digits", "false", "true", "hidden"]),
            (b"\x00\x2a", ["Digits", "false", "true", "hidden"]),  # no case in digit mode
            (b"\x00\x38", ["Letters, lower case", "true", "false", "visible"]),
            (b"\x00\x2a", ["Letters, upper case", "false", "false", "visible"]),
            (b"HELL9\x00\x1c", ["Digits", "false", "true", "hidden"]),  # the size's own mode
            (b"200\x00\x1c", ["Letters, upper case", "false", "false", "visible"]),
            (b"\x00\x1c", ["", "false", "false", "hidden"]),  # at the last key wait
        ]
        for keys, expected in steps:
            with self.subTest(keys):
                for key in keypad_keys(keys):
                    press_on_keypad(BROWSER, key)
                self.assertEqual(self.shown(page), expected)
        press_on_keypad(BROWSER, (ord("x"), 0))
        self.assertEqual(page.state(), "ended")
        self.assertEqual(self.shown(page), ["", "false", "false", "hidden"])
        cursor = page.value("getComputedStyle(document.querySelector('#screen .cursor'))"
                            ".backgroundColor")
        self.assertEqual(cursor, "rgba(0, 0, 0, 0)")

    def test_nothing_of_them_after_a_refused_save(self):
        # A block of 65535 bytes whose trailer wraps round its segment to
        # just below its header, in an image that ends inside the string:
        # the save is refused (status 2) with no key wait after the string.
        name_at = 0x1C30A
        image = bytearray(name_at + 18 + 1)
        image[name_at - 7:name_at - 4] = b"\x00\xff\xff"  # the trailer
        image[name_at - 3:name_at + 3] = b"\xff\xff\x01BIG"
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "short.img"
            path.write_bytes(image)
            page = Page()
            page.open_file(path)
            for key in keypad_keys(b"BIG\x00\x1c65535\x00\x2aAB"):
                press_on_keypad(BROWSER, key)
            self.assertEqual(self.shown(page), ["Letters, lower case", "true", "false", "visible"])
            press_on_keypad(BROWSER, (0, 0x1C))
            self.assertEqual(page.state(), "ended")
            self.assertTrue(page.status().startswith("Exit status 2:"), page.status())
            self.assertIn("it would reach past the end of the image", page.problem())
            self.assertEqual(self.shown(page), ["", "false", "false", "hidden"])

    def test_no_address_is_read_from_the_output(self):
        script = re.search(r"<script>(.*?)</script>", ARGS.page.read_text(encoding="utf-8"),
                           re.S).group(1)
        self.assertNotIn("Segm:", script)


class AccessibilityTest(unittest.TestCase):
    """axe-core, the standard check, finds no violation on the page at a
    desktop's width and a phone's, waiting for a name and after a run."""

    def violations(self):
        BROWSER.run_script(ARGS.axe.read_text(encoding="utf-8"))
        return BROWSER.evaluate(
            # WCAG's "label in name" is among axe's experimental rules: asked for.
            "axe.run(document, {resultTypes: ['violations'],"
            " rules: {'label-content-name-mismatch': {enabled: true}}}).then((r) => r.violations.map("
            "(v) => v.id + ' (' + v.impact + '): ' + v.nodes.map((n) => n.target.join(' '))"
            ".join(', ')))", timeout=60)

    def test_no_violation(self):
        if ARGS.axe is None:
            notice = "SKIPPED: axe-core not found (npm install --prefix build-npm axe-core)"
            if os.environ.get("CI") == "true":
                self.fail(notice.replace("SKIPPED", "FAILED under CI"))
            self.skipTest(notice)
        for width in (1280, 360):
            with self.subTest(width):
                at_width(width)
                page = Page()
                self.assertEqual(self.violations(), [])
                for key in keypad_keys(b"HELL9\x00\x1c200\x00\x1cHI\x00\x1cx"):
                    press_on_keypad(BROWSER, key)
                self.assertEqual(page.state(), "ended")
                self.assertEqual(self.violations(), [])
        BROWSER.natural_width()


class PolicyTest(unittest.TestCase):
    """The page's policy allows its one script and its one style by their
    hashes and nothing else, and the page runs under it with no violation;
    none of the script's names is global."""

    def policy(self, html):
        found = re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"', html)
        self.assertIsNotNone(found)
        return dict(part.strip().split(" ", 1) for part in found.group(1).split(";"))

    def test_strict_and_kept(self):
        html = ARGS.page.read_text(encoding="utf-8")
        policy = self.policy(html)
        self.assertNotIn("'unsafe-inline'", " ".join(policy.values()))
        for directive in ("default-src", "base-uri", "form-action"):
            self.assertEqual(policy[directive], "'none'", directive)
        self.assertEqual(sorted(policy), ["base-uri", "default-src", "form-action", "script-src",
                                          "style-src"])
        for directive, pattern in (("script-src", r"<script>(.*?)</script>"),
                                   ("style-src", r"<style>(.*?)</style>")):
            texts = re.findall(pattern, html, re.S)
            self.assertEqual(len(texts), 1, directive)
            digest = base64.b64encode(hashlib.sha256(texts[0].encode()).digest()).decode()
            allowed = policy[directive].replace(" 'wasm-unsafe-eval'", "")
            self.assertEqual(allowed, f"'sha256-{digest}'", directive)
        # Where the engine's driver can run a script ahead of the page's own,
        # it listens for violations; on either, the style and the script act.
        watching = hasattr(BROWSER, "on_every_page")
        if watching:
            watch = BROWSER.on_every_page(
                "window.didiViolations = []; document.addEventListener("
                "'securitypolicyviolation', (e) => didiViolations.push(e.violatedDirective));")
        try:
            page = Page()
            if watching:
                self.assertEqual(page.value("window.didiViolations"), [])
            self.assertEqual(page.value("getComputedStyle(document.getElementById('keypad')).display"),
                             "flex")
        finally:
            if watching:
                BROWSER.forget_on_every_page(watch)

    def test_no_name_of_the_script_is_global(self):
        # The script's parts run in one closure (make_page.py): none of the
        # names they declare is seen from the page's global scope, which has
        # only a blank page's and its elements' by their ids. Marionette's
        # scripts see the page's DOM, not its globals.
        if ARGS.engine != "chromium":
            self.skipTest("the page's globals are out of the driver's sight")
        names = sorted(script_names())
        element = "typeof {0} === 'undefined' || {0} === document.getElementById('{0}')"
        kinds = "[" + ", ".join(f"{element.format(name)} ? 'undefined' : typeof {name}"
                                for name in names) + "]"
        BROWSER.open("about:blank")
        blank = dict(zip(names, BROWSER.evaluate(kinds)))
        Page()
        self.assertEqual(dict(zip(names, BROWSER.evaluate(kinds))), blank)


def script_names():
    """The names the script's parts declare at their top level, the parts
    as the page's source names them."""
    folder = pathlib.Path(__file__).resolve().parents[2] / "platform" / "web" / "page"
    html = (folder / "didi.html").read_text(encoding="utf-8")
    declared = r"^(?:async function|function|class|const|let) ([\w$]+)"
    return {name for part in re.findall(r'<script src="([a-z_]+\.js)">', html)
            for name in re.findall(declared, (folder / part).read_text(encoding="utf-8"), re.M)}


def main():
    global ARGS, BROWSER, DOWNLOADS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", type=pathlib.Path, required=True)
    parser.add_argument("--didi", type=pathlib.Path, required=True)
    parser.add_argument("--didi-image", type=pathlib.Path, required=True)
    parser.add_argument("--scenarios", type=pathlib.Path, required=True)
    parser.add_argument("--demo", type=pathlib.Path, required=True)
    parser.add_argument("--engine", choices=["chromium", "firefox"], default="chromium")
    parser.add_argument("--axe", type=pathlib.Path, help="axe-core's axe.min.js")
    ARGS, rest = parser.parse_known_args()
    engines = {
        "chromium": (devtools.find_chromium, devtools.Browser, "chromium"),
        "firefox": (marionette.find_firefox, marionette.Browser, "firefox-esr"),
    }
    find, driver, package = engines[ARGS.engine]
    program = find()
    if program is None:
        notice = f"SKIPPED: {ARGS.engine} not found (apt-get install {package})"
        if os.environ.get("CI") == "true":
            sys.exit(notice.replace("SKIPPED", "FAILED under CI"))
        print(notice)
        return
    DOWNLOADS = pathlib.Path(tempfile.mkdtemp(prefix="didi-downloads-"))
    BROWSER = driver(program, str(DOWNLOADS))
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        BROWSER.close()
        shutil.rmtree(DOWNLOADS, ignore_errors=True)


if __name__ == "__main__":
    main()
