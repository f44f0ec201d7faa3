#!/usr/bin/python3
"""Runs a DOS .COM program on an emulated CPU, serving the DOS and BIOS calls
that didi's programs make, and fails when the program executes an instruction
that the 8086 does not have.

usage: emulate_com.py PROGRAM.COM [options]

The program's memory from linear 0x1C000 can be loaded from and dumped to a
file, its keys come from a file (redirected, or typed at the console), and
its standard output and error go to files. The exit status is the program's;
125 means the emulation found a fault, which it describes on standard error.
"""

import argparse
import os
import sys

from unicorn import (UC_ARCH_X86, UC_HOOK_CODE, UC_HOOK_INTR, UC_HOOK_MEM_READ,
                     UC_HOOK_MEM_WRITE, UC_MODE_16, Uc, UcError)
from unicorn.x86_const import (UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CS, UC_X86_REG_CX,
                               UC_X86_REG_DI, UC_X86_REG_DS, UC_X86_REG_DX, UC_X86_REG_ES,
                               UC_X86_REG_FLAGS, UC_X86_REG_IP, UC_X86_REG_SI, UC_X86_REG_SP,
                               UC_X86_REG_SS, UC_X86_REG_BP)

FAULT = 125


def format_constant(name):
    """A number of the memory-file format, from memfile/format.h."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "memfile",
                          "format.h")
    for line in open(header):
        words = line.replace("=", " ").replace(";", " ").split()
        if len(words) == 4 and words[0] == "const" and words[2] == name:
            return int(words[3], 0)
    raise SystemExit("emulate_com: %s is not in %s" % (name, header))


# The stretch the program's memory is loaded into and dumped from.
REGION_START = format_constant("reach_start")
REGION_BYTES = format_constant("reach_bytes")
MEMORY_TOP_SEG = 0xA000  # 640 KiB of conventional memory
CARRY = 0x0001
DIRECTION = 0x0400
PROGRAM_NAME = b"DIDI"
ENVIRONMENT = b"PATH=A:\\\0\0\x01\0A:\\DIDI.COM\0"

# Bytes that start no 8086 instruction: the 386's operand-size, address-size
# and FS/GS prefixes, the two-byte opcodes (0Fh is POP CS on an 8086 only),
# and what the 186 added (PUSHA, POPA, BOUND, PUSH imm, IMUL imm, INS, OUTS,
# shifts by an immediate count, ENTER, LEAVE).
NOT_8086 = set(range(0x60, 0x70)) | {0x0F, 0xC0, 0xC1, 0xC8, 0xC9}
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}

# An estimate of an 8088's clocks: its 8-bit bus makes most instructions cost
# about 4 clocks for every byte fetched, read or written; a step of a repeated
# string search or compare costs Intel's figure, and is counted apart.
BUS_CLOCKS = 4
REPEATED_START_CLOCKS = 9
REPEATED_STEP_CLOCKS = {b"\xF2\xAE": 15, b"\xF3\xA6": 22}  # REPNE SCASB, REPE CMPSB


# The DOS calls served, by AH: the Dos method dos_NAME serves each.
DOS_CALLS = {0x07: "console_key", 0x09: "print", 0x25: "set_vector", 0x30: "version",
             0x33: "break", 0x35: "get_vector", 0x3C: "create", 0x3D: "open", 0x3E: "close", 0x3F: "read",
             0x40: "write", 0x44: "ioctl", 0x45: "duplicate", 0x4A: "resize", 0x4C: "terminate",
             0x68: "commit"}
# The handle AH=45h gives for standard output, whose close commits it.
DUPLICATE_HANDLE = 20
# The BIOS's own Ctrl-Break handler, an IRET, where the vector points at the
# start; the BIOS's break flag, bit 7 of 0040:0071.
BIOS_IRET = (0xF000, 0xFF53)
BREAK_FLAG = 0x471
CTRL_BREAK = -1  # in the console's keys: Ctrl-Break is pressed there
# The answers of a critical error handler, and the bits of AH that allow
# the first two (DOS 3 and later).
IGNORE, RETRY, ABORT, FAIL = 0, 1, 2, 3
ALLOWS = {FAIL: 0x08, IGNORE: 0x20}
ABORTED = 124  # the exit status when DOS ended the program for its handler


class Fault(Exception):
    pass


class Aborted(Exception):
    pass


class Dos:
    """The machine: memory, the program and what DOS and the BIOS do for it."""

    def __init__(self, args):
        self.args = args
        self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        self.uc.mem_map(0, 0x110000)
        self.psp = args.psp
        self.keys = open(args.keys, "rb").read() if args.keys else b""
        self.key_next = 0
        self.out = bytearray()
        self.err = bytearray()
        self.status = None
        self.console_keys = self.bios_words(self.keys, args.ctrl_break_at)
        self.pending_scan = None  # of an extended key read through DOS
        self.break_on = 1
        self.break_reads = 0
        self.raw = {0: False, 1: False}
        self.clocks = 0
        self.scan_clocks = 0
        self.instructions = 0
        self.last_rep = None
        self.disk_room = args.disk_room
        self.files = {}  # handle: open file in --dir
        self.typed = bytearray()  # keys put into the BIOS keyboard buffer
        self.events = []  # what the program asked of DOS and the BIOS, in order
        self.version = tuple(int(x) for x in args.dos_version.split("."))
        self.timed_at = self.timed_address(args.map, args.time) if args.time else None
        self.timed_return = None
        self.timed_clocks = None

    @staticmethod
    def bios_words(keys, at):
        """The console's keys as the BIOS keeps them, a character k as k and
        an extended key (0, scan) as scan << 8, with CTRL_BREAK before each
        byte index in at."""
        marks = [int(i) for i in at.split(",")] if at else []
        words = []
        i = 0
        while i <= len(keys):
            words.extend([CTRL_BREAK] * marks.count(i))
            if i == len(keys):
                break
            extended = keys[i] == 0 and i + 1 < len(keys)
            words.append(keys[i + 1] << 8 if extended else keys[i])
            i += 2 if extended else 1
        return words

    # Memory and registers.
    def reg(self, r):
        return self.uc.reg_read(r)

    def set(self, r, v):
        self.uc.reg_write(r, v & 0xFFFF)

    @staticmethod
    def linear(seg, ofs):
        return seg * 16 + ofs

    def carry(self, failed):
        flags = self.reg(UC_X86_REG_FLAGS)
        self.set(UC_X86_REG_FLAGS, flags | CARRY if failed else flags & ~CARRY)

    def memory_block(self, seg, paragraphs, name=b""):
        """A DOS memory control block in the paragraph before seg."""
        mcb = bytearray(16)
        mcb[0] = ord("M")
        mcb[1:3] = self.psp.to_bytes(2, "little")
        mcb[3:5] = paragraphs.to_bytes(2, "little")
        mcb[8:8 + len(name)] = name
        self.uc.mem_write((seg - 1) * 16, bytes(mcb))

    def load(self):
        if self.args.memory:
            self.uc.mem_write(REGION_START, open(self.args.memory, "rb").read())
        self.uc.mem_write(0x484, bytes([self.args.last_row]))  # the BIOS's rows - 1
        self.uc.mem_write(self.linear(*BIOS_IRET), b"\xCF")
        self.write_vector(0x1B, *BIOS_IRET)
        program = open(self.args.program, "rb").read()
        base = self.psp * 16
        # As DOS 4 and later lay it out: the environment's block, ending with
        # the program's path, then the program's, named in its header.
        env_paragraphs = (len(ENVIRONMENT) + 15) // 16
        env_seg = self.psp - 1 - env_paragraphs
        self.memory_block(env_seg, env_paragraphs)
        self.uc.mem_write(env_seg * 16, ENVIRONMENT)
        self.memory_block(self.psp, MEMORY_TOP_SEG - self.psp, PROGRAM_NAME)
        psp = bytearray(0x100)
        psp[0:2] = b"\xCD\x20"
        psp[2:4] = MEMORY_TOP_SEG.to_bytes(2, "little")
        psp[0x2C:0x2E] = env_seg.to_bytes(2, "little")
        tail = b" " + self.args.tail.encode() if self.args.tail else b""
        psp[0x80] = len(tail)
        psp[0x81:0x82 + len(tail)] = tail + b"\r"
        self.uc.mem_write(base, bytes(psp) + program)
        for r in (UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS):
            self.set(r, self.psp)
        self.set(UC_X86_REG_SP, 0xFFFE)
        self.uc.mem_write(base + 0xFFFE, b"\x00\x00")

    def timed_address(self, map_path, symbol):
        """The linear address of the routine named symbol in a linker map."""
        for line in open(map_path):
            parts = line.split(None, 1)
            if len(parts) == 2 and ":" in parts[0] and symbol in parts[1]:
                seg, ofs = (int(x, 16) for x in parts[0].rstrip("*+").split(":"))
                return self.linear(self.psp + seg, ofs)
        raise SystemExit("emulate_com: %s is not in %s" % (symbol, map_path))

    def time_call(self, address):
        """Counts the clocks of the first call of the timed routine."""
        now = self.clocks + self.scan_clocks
        if address == self.timed_at and self.timed_return is None:
            sp = self.reg(UC_X86_REG_SP)
            ret = int.from_bytes(self.uc.mem_read(self.linear(self.reg(UC_X86_REG_SS), sp), 2),
                                 "little")
            self.timed_return = (self.linear(self.reg(UC_X86_REG_CS), ret), now)
        elif self.timed_return and address == self.timed_return[0] and self.timed_clocks is None:
            self.timed_clocks = now - self.timed_return[1]

    # The CPU.
    def on_code(self, uc, address, size, _):
        if self.timed_at is not None:
            self.time_call(address)
        code = bytes(uc.mem_read(address, min(size, 15)))
        i = 0
        while i < len(code) and code[i] in PREFIXES:
            i += 1
        if i < len(code) and code[i] in NOT_8086 or any(b in (0x64, 0x65, 0x66, 0x67) for b in code[:i]):
            raise Fault("not an 8086 instruction at %05X: %s" % (address, code.hex(" ")))
        self.instructions += 1
        step = REPEATED_STEP_CLOCKS.get(code[:2])
        if step:
            # Each step of a repeated instruction comes here again.
            self.scan_clocks += step
            if self.last_rep != address:
                self.scan_clocks += REPEATED_START_CLOCKS
        else:
            self.clocks += BUS_CLOCKS * size
        self.last_rep = address if step else None
        if self.instructions > self.args.limit:
            raise Fault("more than %d instructions: the program does not end" % self.args.limit)

    def on_memory(self, uc, access, address, size, value, _):
        if self.last_rep is None:
            self.clocks += BUS_CLOCKS * size

    def on_interrupt(self, uc, number, _):
        handler = {0x20: self.int20, 0x21: self.int21, 0x10: self.int10,
                   0x16: self.int16}.get(number)
        if handler is None:
            raise Fault("int %02Xh is not served" % number)
        handler()
        if number == 0x21 and self.args.direction_set:
            # A resident program that hooks int 21h and leaves DF set.
            self.set(UC_X86_REG_FLAGS, self.reg(UC_X86_REG_FLAGS) | DIRECTION)

    def int20(self):
        self.events.append("int 20h")
        self.status = 0
        self.uc.emu_stop()

    def critical_error(self):
        """A write to the disk failed: DOS asks the program's handler, whose
        answer fails the call (True) or ignores the error (False). Where the
        answer is not allowed, or is abort, DOS ends the program."""
        allows = self.args.critical_allows
        answer = self.call_handler(0x24, allows << 8)
        dos_2 = self.version < (3, 0)
        allowed = answer == IGNORE if dos_2 else answer in ALLOWS and allows & ALLOWS[answer]
        if answer == RETRY or not allowed and answer != ABORT and dos_2:
            raise Fault("the critical error handler answered %d under DOS %s" %
                        (answer, self.args.dos_version))
        if not allowed:
            self.abort()
        return answer == FAIL

    def abort(self):
        """DOS ends the program for its critical error handler."""
        self.events.append("aborted")
        self.status = ABORTED
        self.uc.emu_stop()
        raise Aborted()

    # DOS.
    def int21(self):
        ax = self.reg(UC_X86_REG_AX)
        ah = ax >> 8
        if self.version < (2, 0) and ah not in (0x09, 0x30):
            raise Fault("int 21h AH=%02Xh called under DOS 1" % ah)
        name = DOS_CALLS.get(ah)
        if name is None:
            raise Fault("int 21h AX=%04Xh is not served" % ax)
        getattr(self, "dos_" + name)(ax & 0xFF, self.reg(UC_X86_REG_BX), self.reg(UC_X86_REG_CX),
                                     self.reg(UC_X86_REG_DX), self.reg(UC_X86_REG_DS))

    # The DOS calls, by name in DOS_CALLS; each takes AL, BX, CX, DX and DS.
    def dos_version(self, al, bx, cx, dx, ds):
        major, minor = self.version
        self.set(UC_X86_REG_AX, 0 if major < 2 else minor << 8 | major)

    def dos_print(self, al, bx, cx, dx, ds):
        text = bytes(self.uc.mem_read(self.linear(ds, dx), 256)).split(b"$")[0]
        self.out.extend(text)

    def dos_terminate(self, al, bx, cx, dx, ds):
        self.status = al
        self.uc.emu_stop()

    def dos_resize(self, al, bx, cx, dx, ds):
        self.carry(self.args.resize_fails)
        if self.args.resize_fails:
            self.set(UC_X86_REG_AX, 7)  # memory control blocks destroyed

    def dos_commit(self, al, bx, cx, dx, ds):
        if self.version < (3, 30):
            raise Fault("AH=68h called under DOS %s" % self.args.dos_version)
        self.commit(bx)

    def dos_duplicate(self, al, bx, cx, dx, ds):
        if bx != 1:
            raise Fault("AH=45h on handle %d" % bx)
        self.set(UC_X86_REG_AX, DUPLICATE_HANDLE)
        self.carry(False)

    def dos_set_vector(self, al, bx, cx, dx, ds):
        self.write_vector(al, ds, dx)

    def dos_get_vector(self, al, bx, cx, dx, ds):
        seg, ofs = self.vector(al)
        self.set(UC_X86_REG_ES, seg)
        self.set(UC_X86_REG_BX, ofs)

    def vector(self, number):
        entry = bytes(self.uc.mem_read(number * 4, 4))
        return int.from_bytes(entry[2:], "little"), int.from_bytes(entry[:2], "little")

    def write_vector(self, number, seg, ofs):
        self.uc.mem_write(number * 4, ofs.to_bytes(2, "little") + seg.to_bytes(2, "little"))

    def dos_break(self, al, bx, cx, dx, ds):
        if al == 0:
            self.set(UC_X86_REG_DX, (dx & 0xFF00) | self.break_on)
        elif al == 1:
            self.break_on = dx & 0xFF
        else:
            raise Fault("AX=33%02Xh is not served" % al)

    def dos_ioctl(self, al, bx, cx, dx, ds):
        if al == 0:
            self.set(UC_X86_REG_DX, self.device_info(bx))
            self.set(UC_X86_REG_AX, self.device_info(bx))
        elif al == 1:
            if dx & 0xFF00:
                raise Fault("IOCTL 4401h with DH not 0")
            if bx in self.raw:
                self.raw[bx] = bool(dx & 0x20)
        else:
            raise Fault("IOCTL 44%02Xh is not served" % al)
        self.carry(False)

    def dos_console_key(self, al, bx, cx, dx, ds):
        """As the FreeDOS kernel reads the console: 03h for as long as the
        BIOS's break flag is set, and for ever nothing behind a 0000h."""
        if not self.args.console:
            raise Fault("console key read while the keys are redirected")
        if self.pending_scan is not None:
            self.set(UC_X86_REG_AX, 0x0700 | self.pending_scan)
            self.pending_scan = None
            return
        self.next_bios_key()
        if self.break_flag_set():
            self.break_reads += 1
            if self.break_reads > 1000:
                raise Fault("the program reads 03h for ever after Ctrl-Break")
            self.set(UC_X86_REG_AX, 0x0703)
            return
        if self.console_keys[0] == 0:
            raise Fault("DOS waits for ever behind the BIOS's Ctrl-Break key 0000h")
        word = self.console_keys.pop(0)
        self.events.append("key")
        self.pending_scan = word >> 8 if word & 0xFF == 0 else None
        self.set(UC_X86_REG_AX, 0x0700 | word & 0xFF)

    def next_bios_key(self):
        """Makes the BIOS's next key ready, pressing Ctrl-Break if it is due."""
        if self.console_keys and self.console_keys[0] == CTRL_BREAK:
            self.console_keys[0] = self.ctrl_break()
        if not self.console_keys:
            raise Fault("waits for a key at the console after the last one")

    def ctrl_break(self):
        """What the BIOS does for Ctrl-Break: sets its flag, calls int 1Bh
        and puts the key 0000h into its buffer, the next keys read."""
        self.events.append("ctrl-break")
        flags = self.uc.mem_read(BREAK_FLAG, 1)[0]
        self.uc.mem_write(BREAK_FLAG, bytes([flags | 0x80]))
        if self.vector(0x1B) != BIOS_IRET:
            self.call_handler(0x1B, self.reg(UC_X86_REG_AX))
        return 0x0000

    def break_flag_set(self):
        return self.uc.mem_read(BREAK_FLAG, 1)[0] & 0x80 != 0

    def dos_create(self, al, bx, cx, dx, ds):
        self.open_file(True, ds, dx)

    def dos_open(self, al, bx, cx, dx, ds):
        self.open_file(False, ds, dx)

    def dos_close(self, al, bx, cx, dx, ds):
        if bx == DUPLICATE_HANDLE:
            self.commit(1)
            return
        self.files.pop(bx).close()
        self.carry(False)

    def dos_read(self, al, bx, cx, dx, ds):
        if bx not in self.files:
            self.read(bx, cx, ds, dx)
            return
        data = self.files[bx].read(cx)
        self.uc.mem_write(self.linear(ds, dx), data)
        self.set(UC_X86_REG_AX, len(data))
        self.carry(False)

    def dos_write(self, al, bx, cx, dx, ds):
        if bx not in self.files:
            self.write(bx, cx, ds, dx)
            return
        self.files[bx].write(bytes(self.uc.mem_read(self.linear(ds, dx), cx)))
        self.set(UC_X86_REG_AX, cx)
        self.carry(False)

    def open_file(self, create, ds, dx):
        """Opens or creates a file of --dir by its DOS name."""
        name = bytes(self.uc.mem_read(self.linear(ds, dx), 128)).split(b"\0")[0].decode()
        if not self.args.dir or not name or "/" in name or "\\" in name:
            self.set(UC_X86_REG_AX, 2)
            self.carry(True)
            return
        try:
            f = open(os.path.join(self.args.dir, name), "wb" if create else "rb")
        except OSError:
            self.set(UC_X86_REG_AX, 2)
            self.carry(True)
            return
        handle = 5 + len(self.files)
        self.files[handle] = f
        self.set(UC_X86_REG_AX, handle)
        self.carry(False)

    def commit(self, handle):
        """Writes a file's buffers out, as AH=68h or a closed second handle."""
        self.events.append("commit")
        failed = handle == 1 and self.args.lazy_write_protected and self.critical_error()
        if failed:
            self.set(UC_X86_REG_AX, 0x13)
        self.carry(failed)

    def device_info(self, handle):
        """CON as DOS describes it, a file on drive C:, or --stdin-info."""
        console = 0x80D3
        if handle == 0 and self.args.stdin_info is not None:
            return self.args.stdin_info
        if handle == 1 and self.args.stdout_info is not None:
            return self.args.stdout_info
        return console if self.args.console or handle == 2 else 0x0002

    def check_raw(self, handle):
        """While BREAK is off (the dialogue), a device on standard input or
        output must be in raw mode: else DOS acts on Ctrl-C, Ctrl-S and
        Ctrl-P in its data, and a Ctrl-S pauses the output and eats a key."""
        if self.break_on == 0 and self.device_info(handle) & 0x80 and not self.raw[handle]:
            raise Fault("handle %d is a character device not in raw mode" % handle)

    def read(self, handle, count, ds, dx):
        if handle != 0 or self.args.console:
            raise Fault("read from handle %d" % handle)
        self.check_raw(0)
        self.events.append("key")
        data = self.keys[self.key_next:self.key_next + count]
        self.key_next += len(data)
        self.uc.mem_write(self.linear(ds, dx), data)
        self.set(UC_X86_REG_AX, len(data))
        self.carry(False)

    def write(self, handle, count, ds, dx):
        data = bytes(self.uc.mem_read(self.linear(ds, dx), count))
        if handle == 1:
            self.check_raw(1)
        if handle == 1:
            self.events.append("write %d" % count)
        if handle == 1 and self.args.write_protected:
            if self.critical_error():
                self.set(UC_X86_REG_AX, 0x13)
                self.carry(True)
                return
            self.set(UC_X86_REG_AX, count)  # ignored: DOS says it wrote them
            self.carry(False)
            return
        if handle == 1 and self.disk_room is not None:
            # A full disk: the write falls short, without an error.
            data = data[:self.disk_room]
            self.disk_room -= len(data)
        (self.out if handle == 1 else self.err).extend(data)
        self.set(UC_X86_REG_AX, len(data))
        self.carry(False)

    # The BIOS.
    def int10(self):
        ah = self.reg(UC_X86_REG_AX) >> 8
        bl = self.reg(UC_X86_REG_BX) & 0xFF
        if ah == 0x0F:
            self.set(UC_X86_REG_AX, 80 << 8 | 3)
            self.set(UC_X86_REG_BX, self.reg(UC_X86_REG_BX) & 0xFF)
        elif ah == 0x12 and bl == 0x10:
            # The EGA query: older BIOSes know no AH=12h and change nothing.
            if self.args.ega:
                self.set(UC_X86_REG_BX, 0x0003)  # colour, 256 KiB
                self.set(UC_X86_REG_CX, 0x0009)
            return
        elif ah == 0x06:
            dx = self.reg(UC_X86_REG_DX)
            self.events.append("blank to row %d column %d" % (dx >> 8, dx & 0xFF))
        elif ah != 0x02:
            raise Fault("int 10h AH=%02Xh is not served" % ah)
        # Old BIOSes may change every register but the segment registers and SP.
        for r in (UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_CX, UC_X86_REG_DX):
            self.set(r, 0xDEAD)
        if ah != 0x0F:
            self.set(UC_X86_REG_AX, 0xDEAD)
            self.set(UC_X86_REG_BX, 0xDEAD)

    def int16(self):
        ah = self.reg(UC_X86_REG_AX) >> 8
        if ah == 0x00:
            self.read_bios_key()
            return
        if ah != 0x05:
            raise Fault("int 16h AH=%02Xh is not served" % ah)
        if self.args.old_bios:
            return  # PC and XT BIOSes have no AH=05h and change nothing
        self.typed.extend(self.reg(UC_X86_REG_CX).to_bytes(2, "little"))
        self.set(UC_X86_REG_AX, self.reg(UC_X86_REG_AX) & 0xFF00)  # AL 0: stored
        for r in (UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BX, UC_X86_REG_DX):
            self.set(r, 0xDEAD)

    def read_bios_key(self):
        if not self.args.console:
            raise Fault("BIOS key read while the keys are redirected")
        self.next_bios_key()
        self.events.append("key")
        self.set(UC_X86_REG_AX, self.console_keys.pop(0))
        for r in (UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI, UC_X86_REG_BX, UC_X86_REG_CX,
                  UC_X86_REG_DX):
            self.set(r, 0xDEAD)

    # Interrupt handlers the program installed, called as DOS would.
    def call_handler(self, vector, ax):
        seg, ofs = self.vector(vector)
        if (seg, ofs) == (0, 0):
            raise Fault("no int %02Xh handler installed" % vector)
        saved = {r: self.reg(r) for r in (UC_X86_REG_CS, UC_X86_REG_IP, UC_X86_REG_SP,
                                          UC_X86_REG_SS, UC_X86_REG_FLAGS, UC_X86_REG_AX)}
        sentinel_seg, sentinel_ofs = 0xF000, 0xFFF0
        sp = (saved[UC_X86_REG_SP] - 6) & 0xFFFF
        frame = (sentinel_ofs.to_bytes(2, "little") + sentinel_seg.to_bytes(2, "little") +
                 saved[UC_X86_REG_FLAGS].to_bytes(2, "little"))
        self.uc.mem_write(self.linear(saved[UC_X86_REG_SS], sp), frame)
        self.set(UC_X86_REG_SP, sp)
        self.set(UC_X86_REG_AX, ax)
        # No count: unicorn keeps a nested run's count for the outer one; the
        # instruction limit stops a handler that never returns.
        self.uc.emu_start(self.linear(seg, ofs), self.linear(sentinel_seg, sentinel_ofs))
        if self.linear(self.reg(UC_X86_REG_CS), self.reg(UC_X86_REG_IP)) != self.linear(
                sentinel_seg, sentinel_ofs):
            raise Fault("the int %02Xh handler did not return" % vector)
        answer = self.reg(UC_X86_REG_AX) & 0xFF
        for r, v in saved.items():
            self.set(r, v)
        return answer

    def run(self):
        self.load()
        self.uc.hook_add(UC_HOOK_CODE, self.on_code)
        self.uc.hook_add(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, self.on_memory)
        self.uc.hook_add(UC_HOOK_INTR, self.on_interrupt)
        start = self.psp * 16 + 0x100
        try:
            self.uc.emu_start(start, -1)
        except Aborted:
            pass
        except UcError as e:
            ip = self.linear(self.reg(UC_X86_REG_CS), self.reg(UC_X86_REG_IP))
            raise Fault("the CPU stopped at %05X: %s" % (ip, e))
        if self.status is None:
            raise Fault("the program stopped without ending through DOS")
        unread = len(self.console_keys) if self.args.console else len(self.keys) - self.key_next
        if unread and self.args.all_keys:
            raise Fault("%d keys were left unread" % unread)
        if self.version < (2, 0):
            return self.status  # DOS 1 has none of the state below
        # What the run left of DOS's state must be as it found it; DOS
        # itself puts back the Ctrl-C and critical error vectors.
        if self.vector(0x1B) != BIOS_IRET:
            raise Fault("the Ctrl-Break vector was not put back")
        if self.break_flag_set():
            raise Fault("the BIOS's break flag was left set")
        if self.status == ABORTED:
            return self.status  # a critical error handler cannot reach the rest
        if self.break_on != 1:
            raise Fault("BREAK was left off")
        if any(self.raw.values()):
            raise Fault("the console was left in raw mode")
        if not self.args.handlers:
            return self.status
        # Ctrl-C and Ctrl-Break must let the program go on (the handler
        # returns); a critical error must fail the call.
        self.call_handler(0x23, 0)
        if self.call_handler(0x24, 0x1A00) != (FAIL if self.version >= (3, 0) else IGNORE):
            raise Fault("the critical error handler does not fail the call")
        return self.status


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("program")
    p.add_argument("--memory", help="bytes for the stretch from linear 0x1C000 on")
    p.add_argument("--dump", help="file for the stretch (linear 0x1C000..0x33FFF) after the run")
    p.add_argument("--keys", help="key codes, a redirected file unless --console")
    p.add_argument("--console", action="store_true", help="the keys are typed at the console")
    p.add_argument("--out", help="file for standard output")
    p.add_argument("--err", help="file for standard error")
    p.add_argument("--tail", help="the command line's arguments")
    p.add_argument("--dir", help="folder of the files the program opens by name")
    p.add_argument("--typed", help="file for the keys put into the BIOS keyboard buffer, "
                   "as little-endian words")
    p.add_argument("--stdin-info", type=lambda s: int(s, 0), metavar="INFO",
                   help="standard input is a device with this IOCTL information (NUL: 0x8084)")
    p.add_argument("--psp", type=lambda s: int(s, 0), default=0x0700,
                   help="segment the program is loaded at (default 0x0700)")
    p.add_argument("--write-protected", action="store_true",
                   help="writes to standard output fail with a critical error")
    p.add_argument("--disk-room", type=int, metavar="BYTES",
                   help="standard output takes this many bytes, then writes fall short")
    p.add_argument("--lazy-write-protected", action="store_true",
                   help="standard output is a file on a write-protected disk whose writes DOS "
                   "keeps in its buffers: writing them out fails with a critical error")
    p.add_argument("--stdout-info", type=lambda s: int(s, 0), metavar="INFO",
                   help="standard output is a device with this IOCTL information (AUX: 0x80C0)")
    p.add_argument("--dos-version", default="5.0", help="the DOS version reported (1.0, 2.11, ...)")
    p.add_argument("--resize-fails", action="store_true",
                   help="AH=4Ah fails, as on a damaged memory chain")
    p.add_argument("--direction-set", action="store_true",
                   help="every int 21h call returns with the direction flag set")
    p.add_argument("--ega", action="store_true", help="the BIOS answers the EGA query")
    p.add_argument("--last-row", type=int, default=0,
                   help="the byte at 0040:0084, rows - 1 on EGA and later BIOSes")
    p.add_argument("--old-bios", action="store_true", help="int 16h has no AH=05h")
    p.add_argument("--ctrl-break-at", metavar="INDEXES",
                   help="Ctrl-Break is pressed before each of these console keys (0: the first; "
                   "the number of keys: after the last), as a comma-separated list")
    p.add_argument("--critical-allows", type=lambda s: int(s, 0), default=0x1A, metavar="AH",
                   help="what DOS 3 and later allow a critical error handler (default 0x1A: "
                   "fail and retry, on a write)")
    p.add_argument("--events", help="file for what the program asked, a line each")
    p.add_argument("--all-keys", action="store_true", help="fail if keys are left unread")
    p.add_argument("--clocks", action="store_true",
                   help="print the estimated 8088 clocks on standard error")
    p.add_argument("--handlers", action="store_true",
                   help="the program must install int 23h and 24h handlers that go on and fail")
    p.add_argument("--map", help="the program's linker map, for --time")
    p.add_argument("--time", metavar="ROUTINE",
                   help="print the estimated 8088 clocks of the first call of ROUTINE")
    p.add_argument("--limit", type=int, default=5_000_000, help="most instructions to run")
    args = p.parse_args()
    dos = Dos(args)
    try:
        status = dos.run()
    except Fault as fault:
        sys.stderr.write("emulate_com: %s\n" % fault)
        return FAULT
    finally:
        if args.out:
            open(args.out, "wb").write(bytes(dos.out))
        if args.err:
            open(args.err, "wb").write(bytes(dos.err))
    if args.typed:
        open(args.typed, "wb").write(bytes(dos.typed))
    if args.events:
        open(args.events, "w").write("".join(e + "\n" for e in dos.events))
    if args.dump:
        open(args.dump, "wb").write(bytes(dos.uc.mem_read(REGION_START, REGION_BYTES)))
    if args.clocks:
        sys.stderr.write("clocks %d scan %d instructions %d\n" %
                         (dos.clocks + dos.scan_clocks, dos.scan_clocks, dos.instructions))
    if args.time:
        sys.stderr.write("%s: %s clocks\n" % (args.time, dos.timed_clocks))
    return status


if __name__ == "__main__":
    sys.exit(main())
