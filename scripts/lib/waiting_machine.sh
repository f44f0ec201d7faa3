# Sourced by the scripts that run didi on a machine under QEMU.
# boot_waiting_machine WORK KERNEL_DIR PORT IMAGE boots the FreeDOS kernel in
# KERNEL_DIR under QEMU, with the stretch didi reaches of the memory image
# IMAGE laid in its memory, WAITKEY running (a key typed in its window ends
# the boot) and QEMU's GDB stub on 127.0.0.1:PORT, and returns once DOS is
# ready; qemu is then QEMU's process id. Files go into the folder WORK.
boot_waiting_machine() {
  work=$1 kernel_dir=$2 port=$3 image=$4
  export MTOOLSRC=/dev/null
  python3 -c "import sys; d = open(sys.argv[1], 'rb').read()[0x1C000:0x34000].rstrip(b'\0');
open(sys.argv[2], 'wb').write(d)" "$image" "$work/MEMORY.BIN"
  printf 'A:\\WAITKEY.COM - OUT.TXT MEMORY.BIN\r\n' >"$work/RUNS.TXT"
  printf 'SHELL=A:\\TESTRUN.COM A:\\RUNS.TXT\r\n' >"$work/FDCONFIG.SYS"
  mformat -C -i "$work/a.img" -f 1440 -B "$kernel_dir/fat12-boot.bin" ::
  mcopy -i "$work/a.img" "$kernel_dir/KERNEL.SYS" build/dos/TESTRUN.COM build/dos/WAITKEY.COM \
    "$work/FDCONFIG.SYS" "$work/RUNS.TXT" "$work/MEMORY.BIN" ::
  # What QEMU says goes to a file, shown if it ends before DOS is ready: the
  # line it writes when the script ends it is no news.
  qemu-system-i386 -drive file="$work/a.img",if=floppy,format=raw -boot a -display none \
    -no-reboot -monitor none -serial file:"$work/serial.log" -gdb tcp:127.0.0.1:"$port" \
    2>"$work/qemu.log" &
  qemu=$!
  while ! grep -q READY "$work/serial.log" 2>/dev/null; do
    if ! kill -0 "$qemu" 2>/dev/null; then
      cat "$work/qemu.log" >&2
      echo "QEMU ended before DOS was ready" >&2
      return 1
    fi
    sleep 0.1
  done
}
