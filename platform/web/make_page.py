#!/usr/bin/env python3
"""Makes the one-file page: the page's HTML with its style sheet and script
inlined, and the two modules and the demo image gzipped and embedded in
base64.
The page's policy allows that one style and that one script by their hashes,
and nothing else inline. The same inputs give the same bytes."""
import argparse
import base64
import gzip
import hashlib
import pathlib


def gzipped(path):
    data = pathlib.Path(path).read_bytes()
    # No name and no time in the header, so that two builds agree.
    return base64.b64encode(gzip.compress(data, compresslevel=9, mtime=0)).decode("ascii")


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
    style = "\n" + (page.parent / "didi.css").read_text(encoding="utf-8")
    script = "\n" + (page.parent / "didi.js").read_text(encoding="utf-8")
    parts = {
        "@STYLE_HASH@": source_hash(style),
        "@SCRIPT_HASH@": source_hash(script),
        '<link rel="stylesheet" href="didi.css">': "<style>" + style + "</style>",
        '<script src="didi.js"></script>': "<script>" + script + "</script>",
        "@DIALOGUE_MODULE@": gzipped(args.dialogue),
        "@MAP_MODULE@": gzipped(args.map),
        "@DEMO_IMAGE@": gzipped(args.demo),
    }
    for placeholder, text in parts.items():
        if html.count(placeholder) != 1:
            raise SystemExit(f"make_page: {args.page}: expected one {placeholder}")
        html = html.replace(placeholder, text)
    pathlib.Path(args.output).write_text(html, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
