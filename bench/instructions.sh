#!/bin/sh
# Counts the instructions of whole runs with callgrind: a scripted successful
# run of didi (saving HI, and 8 characters) against /bin/true, on a 1 MiB
# and a 64 MiB image, and the run that scans the whole window on a 64 MiB
# image against a 1 MiB one. Run from the repository after a build
# (scripts/test.sh). The counts grow with the environment's size: glibc's
# start reads every variable (its tunables), in a static and a dynamic
# program alike.
set -eu
cd "$(dirname "$0")/.."
didi=build/didi
tool=build/tools/didi-image
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {  # count KEYS IMAGE COMMAND...: instructions of one run
  keys=$1 image=$2
  shift 2
  printf "$keys" | DIDI_MEMORY="$image" valgrind --tool=callgrind \
    --callgrind-out-file="$work/out" "$@" >/dev/null 2>"$work/log" || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}

image() {  # image FILE SIZE NAME AT
  $tool new "$1" --size "$2" --force
  $tool add "$1" "$3" 200 --at "$4" >/dev/null
}

image "$work/first.img" 0x100000 HELLO 0x1C650
image "$work/last.img" 0x100000 HELLO 0x23B00
image "$work/big.img" 0x4000000 HELLO 0x23B00
image "$work/big_first.img" 0x4000000 HELLO 0x1C650
keys='HELL9\0\034200\0\034HI\0\034x'
eight='HELL9\0\034200\0\034ABCDEFGH\0\034x'  # a string of 8 characters

true_count=$(count "" /dev/null /bin/true)
first=$(count "$keys" "$work/first.img" "$didi")
first_eight=$(count "$eight" "$work/first.img" "$didi")
last=$(count "$keys" "$work/last.img" "$didi")
big=$(count "$keys" "$work/big.img" "$didi")
big_first=$(count "$keys" "$work/big_first.img" "$didi")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf '%-44s %10s %7s\n' run instructions ratio
printf '%-44s %10s\n' "/bin/true" "$true_count"
printf '%-44s %10s %7s\n' "didi, file near the window's start (1 MiB)" "$first" "$(ratio "$first" "$true_count")"
printf '%-44s %10s %7s\n' "the same, a string of 8 characters" "$first_eight" "$(ratio "$first_eight" "$true_count")"
printf '%-44s %10s %7s\n' "didi, file at the window's end (1 MiB)" "$last" "$(ratio "$last" "$true_count")"
printf '%-44s %10s %7s\n' "didi, file near the window's start (64 MiB)" "$big_first" "$(ratio "$big_first" "$true_count")"
printf '%-44s %10s %7s\n' "didi, file at the window's end (64 MiB)" "$big" "$(ratio "$big" "$last")"
echo "(the last ratio is against the 1 MiB run)"
