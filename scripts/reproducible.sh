#!/bin/sh
# Builds the programs and every package twice, in two folders of different
# names, a few seconds apart, and checks that DIDI.COM, didi, didi-image, the
# .deb, the .tar.gz, the DOS package and the web page come out byte for byte
# the same. It builds the commit checked out (git archive HEAD), not
# uncommitted changes.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for copy in first second-with-a-longer-name; do
  mkdir -p "$work/$copy"
  git -C "$top" archive HEAD | tar -x -C "$work/$copy"
  # Quiet unless a step fails: then its output is shown.
  if ! { cmake -S "$work/$copy" -B "$work/$copy/build" -DCMAKE_BUILD_TYPE=Release -DDIDI_TESTS=OFF &&
    cmake --build "$work/$copy/build" --parallel &&
    cmake --build "$work/$copy/build" --target package; } >"$work/$copy.log" 2>&1; then
    cat "$work/$copy.log"
    exit 1
  fi
  sleep 2
done
status=0
for artefact in didi tools/didi-image dos/DIDI.COM didi_1.0_amd64.deb \
  didi-1.0-linux-x86_64.tar.gz DIDI.ZIP web/didi.html; do
  a="$work/first/build/$artefact"
  b="$work/second-with-a-longer-name/build/$artefact"
  if [ ! -f "$a" ]; then
    echo "not built: $artefact"
    [ "$artefact" = dos/DIDI.COM ] || [ "$artefact" = DIDI.ZIP ] || [ "$artefact" = web/didi.html ] || status=1
  elif cmp -s "$a" "$b"; then
    echo "the same: $artefact"
  else
    echo "DIFFERENT: $artefact"
    status=1
  fi
done
exit $status
