#!/bin/sh
# Estimates the 8088 clocks of DIDI.COM's scan over the whole window (a name
# that is not there) for several memory contents, against REPNE SCASB
# reading every one of the same 31,232 bytes, 9 clocks a start and 15 a byte,
# in 31 windows (the "floor" row, which a skip search may beat). The clocks come from running DIDI.COM on an emulated CPU with a
# bus-bound estimate (see tests/support/emulate_com.py). Run from the
# repository after a build with Open Watcom (scripts/test.sh).
set -eu
cd "$(dirname "$0")/.."
python=/usr/bin/python3
emulator=tests/support/emulate_com.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The stretch DIDI.COM's memory is loaded into, from the memory-file format.
region=$(($(sed -n 's/.*reach_bytes = \(0x[0-9A-Fa-f]*\);.*/\1/p' memfile/format.h)))
floor=$((31 * 9 + 31232 * 15))

# The memories, the same on every run: zeros, bytes from a fixed-seed
# generator, a BASIC program's text over and over, and the worst case, every
# byte the name's first letter.
$python - "$work" "$region" <<'PY'
import random, sys
work, size = sys.argv[1], int(sys.argv[2])
basic = (b'10 PRINT "ENTER YOUR NAME"\r\n20 INPUT N$\r\n30 IF N$="" THEN GOTO 10\r\n'
         b'40 PRINT "HELLO, ";N$\r\n50 END\r\n')
random.seed(1)
memories = {"zeros": bytes(size), "random": bytes(random.randrange(256) for _ in range(size)),
            "basic": (basic * (size // len(basic) + 1))[:size], "all_H": b"H" * size}
for name, data in memories.items():
    open("%s/%s.bin" % (work, name), "wb").write(data)
PY

printf 'HEL4\0\034200\0\034x' >"$work/keys"  # HELP, in none of them but all_H
printf '%-8s %10s %6s\n' memory clocks ratio
for m in zeros random basic all_H; do
  clocks=$($python $emulator build/dos/DIDI.COM --memory "$work/$m.bin" --keys "$work/keys" \
    --map build/dos/DIDI.map --time search_string 2>&1 >/dev/null | sed -n 's/^search_string: //p')
  clocks=${clocks% clocks}
  printf '%-8s %10s %6s\n' "$m" "$clocks" "$(awk -v a="$clocks" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')"
done
printf '%-8s %10s %6s\n' floor "$floor" 1.00
