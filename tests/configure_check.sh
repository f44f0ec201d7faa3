#!/bin/sh
# Configures the source afresh, without WATCOM in the environment: Open
# Watcom is found beside the project, as the DOS kernels are, and where it is
# missing that is said once; where c-ares was found is said.
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
said=$(env -u WATCOM -u DIDI_FREEDOS_DIR -u DIDI_EDRDOS_DIR cmake -S "$source_dir" -B "$work/build" \
  -DDIDI_WEB=OFF 2>&1)
beside="$source_dir/../shared/toolchains/open-watcom"
if [ -x "$beside/binl64/wpp" ]; then
  found="Open Watcom (DIDI.COM): $(cd "$beside" && pwd)"
  echo "$said" | grep -qF -- "$found" || { echo "not found beside the project: $said"; exit 1; }
fi
echo "$said" | grep -q -- "^-- c-ares (host names): /.*cares" ||
  { echo "not said where c-ares is: $said"; exit 1; }
# Pointed at none, with the tests and without them.
for tests in ON OFF; do
  said=$(env -u WATCOM cmake -S "$source_dir" -B "$work/none-$tests" -DDIDI_WEB=OFF \
    -DWATCOM=/nonexistent -DDIDI_TESTS=$tests 2>&1)
  missing=$(echo "$said" | grep -ci 'open watcom.*\(not found\|missing\)' || true)
  [ "$missing" -eq 1 ] || { echo "said $missing times that Open Watcom is missing: $said"; exit 1; }
done
