#!/bin/sh
# Estimates the 8088 clocks of DIDI.COM's scan over the whole window (a name
# that is not there) for several memory contents, against the floor: REPNE
# SCASB over the same 31,232 bytes, 9 clocks a start and 15 a byte, in 31
# windows. The clocks come from running DIDI.COM on an emulated CPU with a
# bus-bound estimate (see tests/support/emulate_com.py). Run from the
# repository after a build with Open Watcom (scripts/test.sh).
set -eu
cd "$(dirname "$0")/.."
python=/usr/bin/python3
emulator=tests/support/emulate_com.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
region=98304  # linear 0x1C000 to 0x33FFF
floor=$((31 * 9 + 31232 * 15))

memory() {  # memory NAME: fills $work/NAME.bin from standard input
  { cat; head -c "$region" /dev/zero; } | head -c "$region" >"$work/$1.bin"
}

head -c "$region" /dev/zero | memory zeros
head -c "$region" /dev/urandom | memory random
while :; do cat README.md; done 2>/dev/null | head -c "$region" | memory text
head -c "$region" /dev/zero | tr '\0' H | memory all_H

printf 'HEL4\0\034200\0\034x' >"$work/keys"  # HELP, in none of them but all_H
printf '%-8s %10s %6s\n' memory clocks ratio
for m in zeros random text all_H; do
  clocks=$($python $emulator build/dos/DIDI.COM --memory "$work/$m.bin" --keys "$work/keys" \
    --map build/dos/DIDI.map --time search_string 2>&1 >/dev/null | sed -n 's/^search_string: //p')
  clocks=${clocks% clocks}
  printf '%-8s %10s %6s\n' "$m" "$clocks" "$(awk -v a="$clocks" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')"
done
printf '%-8s %10s %6s\n' floor "$floor" 1.00
