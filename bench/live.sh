#!/bin/sh
# Times didi on a running machine: FreeDOS under QEMU, its memory holding
# HELLO, with QEMU's GDB stub on a port of its own. Whole runs of didi --gdb,
# 20 of each, the median and the slowest: one refused at once (an empty name:
# the connect, the stop, the read of the 96 KiB and the dialogue up to its
# first prompt and past it), one that saves HI (the same and the save's stop,
# check, write, read back and detach), and didi-image list --gdb (the connect
# and the read alone). Needs qemu-system-i386, mtools and the FreeDOS kernel
# (DIDI_FREEDOS_DIR, or ../shared/freedos); run from the repository after a
# build with Open Watcom (scripts/test.sh).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
kernel_dir=${DIDI_FREEDOS_DIR:-../shared/freedos}
work=$(mktemp -d)
qemu=
trap '[ -z "$qemu" ] || kill "$qemu" 2>/dev/null; rm -rf "$work"' EXIT
build/tools/didi-image new "$work/m.img" --size 0x40000 --force
build/tools/didi-image add "$work/m.img" HELLO 200 --at 0x1C650 >/dev/null
port=$(python3 -c "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])")
. scripts/lib/waiting_machine.sh
boot_waiting_machine "$work" "$kernel_dir" "$port" "$work/m.img"
stub=127.0.0.1:$port

# time_runs NAME KEYS COMMAND...: the median and slowest of 20 runs, in ms.
time_runs() {
  name=$1 keys=$2
  shift 2
  for _ in $(seq 20); do
    start=$(date +%s%N)
    printf "$keys" | "$@" >/dev/null 2>&1 || true
    echo $((($(date +%s%N) - start) / 1000))
  done | sort -n | awk -v name="$name" '{ t[NR] = $1 } END {
    printf "%-44s %8.1f ms %8.1f ms\n", name, t[int((NR + 1) / 2)] / 1000, t[NR] / 1000 }'
}
printf '%-44s %11s %11s\n' run median slowest
time_runs "didi --gdb, refused at the first prompt" '\0\034\0\034x' "$top/build/didi" --gdb "$stub"
time_runs "didi --gdb, saves HI" 'HELL9\0\034200\0\034HI\0\034x' "$top/build/didi" --gdb "$stub"
time_runs "didi-image list --gdb" '' "$top/build/tools/didi-image" list --gdb "$stub"
