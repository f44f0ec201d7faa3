#!/bin/sh
# Makes the demo image with didi-image: the memory files the README's table
# lists. Usage: make_demo_image.sh DIDI-IMAGE IMAGE
set -eu
tool=$1
image=$2
$tool new "$image.tmp" --force
$tool add "$image.tmp" HELLO 200 >/dev/null
$tool add "$image.tmp" DATA 100 >/dev/null
$tool add "$image.tmp" NOTES 1000 >/dev/null
$tool add "$image.tmp" log 512 >/dev/null
$tool add "$image.tmp" BIG 65000 >/dev/null
mv "$image.tmp" "$image"
