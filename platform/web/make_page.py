#!/usr/bin/env python3
"""Makes the one-file page: the page's HTML with its style sheet and its
script inlined, without their comments and indents, the script's parts
joined, in the order the page names them, into one strict closure; the
dialogue's module in base64, the map's gzipped and in base64; and the demo
image as its size and its stretches of bytes other than zero (it has 39):
unzipping the whole MiB held up the first prompt by 5 ms.
The page's policy allows that one style and that one script by their hashes,
and nothing else inline. The same inputs give the same bytes."""
import argparse
import base64
import gzip
import hashlib
import json
import re
import pathlib


def gzipped(data):
    # No name and no time in the header, so that two builds agree.
    return base64.b64encode(gzip.compress(data, compresslevel=9, mtime=0)).decode("ascii")


def pieces(image, gap=16):
    """The image as JSON: its size, and each stretch of it that holds a
    byte other than zero, as [address, base64], the stretches apart by at
    least gap zero bytes."""
    found, at = [], 0
    while True:
        start = next((i for i in range(at, len(image)) if image[i]), None)
        if start is None:
            break
        end = start
        while end < len(image) and any(image[end:end + gap]):
            end += 1
        end = len(image[:end].rstrip(b"\0"))
        found.append([start, base64.b64encode(image[start:end]).decode("ascii")])
        at = end
    return json.dumps({"size": len(image), "pieces": found}, separators=(",", ":"))


def script_text(text):
    """The page's script without comment lines, indents and empty lines: no
    template literal of the script runs over a line, so that none changes."""
    lines = (line.strip() for line in text.splitlines())
    return "\n".join(line for line in lines if line and not line.startswith("//")) + "\n"


# The page names its script's parts in one run of script elements, a line
# each; inlined, they become one script, in one closure, so that none of
# their names is global.
SCRIPT_PARTS = re.compile(r'(?:<script src="[a-z_]+\.js"></script>\n)+')
SCRIPT_PART = re.compile(r'<script src="([a-z_]+\.js)"></script>')
CLOSURE_START = '"use strict";\n(() => {\n'
CLOSURE_END = "})();\n"


def script_parts(html, where):
    """The run of script elements naming the script's parts, and the parts'
    names in order."""
    runs = SCRIPT_PARTS.findall(html)
    if len(runs) != 1 or html.count("<script src=") != runs[0].count("<script src="):
        raise SystemExit(f"make_page: {where}: expected the script's parts in one run of elements")
    return runs[0], SCRIPT_PART.findall(runs[0])


def style_text(text):
    """The style sheet without its comments and indents."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    lines = (line.strip() for line in text.splitlines())
    return "\n".join(line for line in lines if line) + "\n"


def source_hash(text):
    """The policy's source expression for an inline element holding text."""
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", required=True, help="the page's HTML")
    parser.add_argument("--dialogue", required=True, help="the dialogue's module")
    parser.add_argument("--map", required=True, help="the map's module")
    parser.add_argument("--demo", required=True, help="the demo image")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    page = pathlib.Path(args.page)
    html = page.read_text(encoding="utf-8")
    demo = pathlib.Path(args.demo).read_bytes()
    style = "\n" + style_text((page.parent / "didi.css").read_text(encoding="utf-8"))
    elements, names = script_parts(html, args.page)
    texts = (script_text((page.parent / name).read_text(encoding="utf-8")) for name in names)
    script = "\n" + CLOSURE_START + "".join(texts) + CLOSURE_END
    parts = {
        "@STYLE_HASH@": source_hash(style),
        "@SCRIPT_HASH@": source_hash(script),
        '<link rel="stylesheet" href="didi.css">': "<style>" + style + "</style>",
        elements: "<script>" + script + "</script>\n",
        "@DIALOGUE_MODULE@": base64.b64encode(pathlib.Path(args.dialogue).read_bytes()).decode(),
        "@MAP_MODULE@": gzipped(pathlib.Path(args.map).read_bytes()),
        "@DEMO_IMAGE@": pieces(demo),
    }
    for placeholder, text in parts.items():
        if html.count(placeholder) != 1:
            raise SystemExit(f"make_page: {args.page}: expected one {placeholder}")
        html = html.replace(placeholder, text)
    pathlib.Path(args.output).write_text(html, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
