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
} >&2
. scripts/lib/invite.sh
invite_to_type
DIDI_MEMORY=$image exec build/didi
