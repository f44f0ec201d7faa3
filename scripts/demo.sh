#!/bin/sh
# Builds didi and didi-image (only those, with the build's progress shown)
# and runs didi on the demo image, making the image when it is missing.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel --target didi didi-image
image=build/demo.img
tool=build/tools/didi-image
[ -f "$image" ] || scripts/make_demo_image.sh "$tool" "$image"
{
  echo
  echo "The memory files in $image:"
  $tool list "$image"
  echo
  echo "Try HELL9 (the 9 key types O), Enter, 200, Enter, a string, Enter."
} >&2
# didi clears the screen at once: on a terminal, the list waits to be read.
if [ -t 0 ] && [ -t 2 ]; then
  printf 'Press Enter to start didi. ' >&2
  read -r _
fi
DIDI_MEMORY=$image exec build/didi
