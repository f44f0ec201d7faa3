#!/bin/sh
# Boots FreeDOS under QEMU with the demo's memory files laid in its memory and
# QEMU's GDB stub on 127.0.0.1:PORT (1234 unless given), and runs didi --gdb
# on it; the machine runs WAITKEY, which ends the boot at a key typed in its
# window, or when this script ends. Builds what it runs (didi, didi-image and
# the DOS helpers, which need Open Watcom); needs qemu-system-i386, mtools and
# the FreeDOS kernel (DIDI_FREEDOS_DIR, or ../shared/freedos).
set -eu
cd "$(dirname "$0")/.."
port=${1:-1234}
kernel_dir=${DIDI_FREEDOS_DIR:-../shared/freedos}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
if ! cmake --build build --parallel --target didi didi-image TESTRUN_COM WAITKEY_COM; then
  echo "live_demo: cannot build didi, didi-image and the DOS helpers TESTRUN.COM and" \
    "WAITKEY.COM (Open Watcom: set WATCOM, or put it in ../shared/toolchains/open-watcom)" >&2
  exit 2
fi
for needed in "$kernel_dir/KERNEL.SYS" "$kernel_dir/fat12-boot.bin"; do
  [ -f "$needed" ] ||
    { echo "live_demo: $needed is missing (docs/testing.md says how to make it)" >&2; exit 2; }
done
work=$(mktemp -d)
qemu=
trap '[ -z "$qemu" ] || kill "$qemu" 2>/dev/null; rm -rf "$work"' EXIT
tool=build/tools/didi-image
$tool new "$work/m.img" --size 0x40000 --force
for file in "HELLO 200" "DATA 100" "NOTES 1000" "log 512"; do
  # shellcheck disable=SC2086  # name and size
  $tool add "$work/m.img" $file >/dev/null
done
. scripts/lib/waiting_machine.sh
boot_waiting_machine "$work" "$kernel_dir" "$port" "$work/m.img"
{
  echo "FreeDOS runs, its stub on 127.0.0.1:$port. What is in its memory:"
  $tool list --gdb "127.0.0.1:$port"
} >&2
. scripts/lib/invite.sh
invite_to_type
status=0
build/didi --gdb "127.0.0.1:$port" || status=$?
echo >&2
echo "HELLO in the machine's memory now (TEXT is its data area):" >&2
$tool list --gdb "127.0.0.1:$port" | grep -e '^NAME' -e '^"HELLO"' >&2 || true
exit $status
