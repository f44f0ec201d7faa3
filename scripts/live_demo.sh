#!/bin/sh
# Boots FreeDOS under QEMU with the demo's memory files laid in its memory and
# QEMU's GDB stub on 127.0.0.1:PORT (1234 unless given), and runs didi --gdb
# on it; the machine runs WAITKEY, which ends the boot at a key typed in its
# window, or when this script ends. Needs the build (scripts/test.sh or
# scripts/demo.sh with Open Watcom), qemu-system-i386, mtools and the FreeDOS
# kernel (DIDI_FREEDOS_DIR, or ../shared/freedos).
set -eu
cd "$(dirname "$0")/.."
port=${1:-1234}
kernel_dir=${DIDI_FREEDOS_DIR:-../shared/freedos}
for needed in build/didi build/tools/didi-image build/dos/TESTRUN.COM build/dos/WAITKEY.COM \
  "$kernel_dir/KERNEL.SYS" "$kernel_dir/fat12-boot.bin"; do
  [ -f "$needed" ] || { echo "live_demo: $needed is missing" >&2; exit 2; }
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
  echo
  echo "Try HELL9 (the 9 key types O), Enter, 200, Enter, a string, Enter."
} >&2
# didi clears the screen at once: on a terminal, the list waits to be read.
if [ -t 0 ] && [ -t 2 ]; then
  printf 'Press Enter to start didi. ' >&2
  read -r _
fi
status=0
build/didi --gdb "127.0.0.1:$port" || status=$?
echo >&2
echo "HELLO in the machine's memory now (TEXT is its data area):" >&2
$tool list --gdb "127.0.0.1:$port" | grep -e '^NAME' -e '^"HELLO"' >&2 || true
exit $status
