#!/bin/sh
# Builds didi and runs it on the demo image, making the image when it is missing.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel >/dev/null
image=build/demo.img
if [ ! -f "$image" ]; then
  tool=build/tools/didi-image
  $tool new "$image.tmp" --force
  $tool add "$image.tmp" HELLO 200 >/dev/null
  $tool add "$image.tmp" DATA 100 >/dev/null
  $tool add "$image.tmp" NOTES 1000 >/dev/null
  $tool add "$image.tmp" log 512 >/dev/null
  $tool add "$image.tmp" BIG 65000 >/dev/null
  mv "$image.tmp" "$image"
  { echo "made $image:"; $tool list "$image"; echo; } >&2
fi
DIDI_MEMORY=$image exec build/didi
