; Entry of DIDI.COM and of the DOS test helpers. DOS loads a .COM at offset
; 100h of one segment (CS = DS = ES = SS = the PSP) and gives it all free
; memory with the stack at the top. This checks the DOS version, moves the
; stack into the program, gives back the rest (so the program's memory is
; just its own), clears the BSS (DOS does not clear memory between programs)
; and keeps Ctrl-C and critical errors from ending the program behind its
; back. DOS puts both vectors back when the program ends.
        .8086
        include machine.inc
DGROUP  group   _TEXT, CONST, CONST2, _DATA, _BSS, STACK

STACK_BYTES     equ     1024    ; the program's calls need some 140, the rest is
                                ; for DOS's and interrupt handlers' pushes

_TEXT   segment word public 'CODE'
        assume  cs:DGROUP, ds:DGROUP, es:DGROUP, ss:DGROUP
        extrn   dos_main_:near
        public  _cstart_
        org     100h
; The entry, at 100h. Called with: CS = DS = ES = SS = the PSP, all free
; memory given. Sets up what the C++ side takes for granted (the stack
; within the program, a clear BSS, the direction flag clear, the startup's
; variables) and jumps to dos_main, which ends the program itself; ends it
; here, with a line on standard error, if DOS is older than 2.0, the memory
; given is too small or DOS cannot resize the program's block.
_cstart_:
        mov     ah, DOS_GET_VERSION     ; DOS 1 has neither handles nor
        int     21h                     ; AH=4Ch, and gives AL = 0 here
        cmp     al, 2
        jb      dos_1
        xchg    al, ah
        mov     si, ax                  ; major.minor, kept until the BSS is clear
        mov     bx, offset DGROUP:stack_top
        add     bx, 15
        mov     cl, 4
        shr     bx, cl                  ; the program's paragraphs, PSP included
        mov     ax, ds:[PSP_MEMORY_TOP]
        mov     dx, cs
        sub     ax, dx
        cmp     ax, bx
        jb      too_little_memory
        mov     sp, offset DGROUP:stack_top
        mov     ah, DOS_RESIZE_BLOCK    ; ES = PSP: keep just BX paragraphs
        int     21h
        jc      cannot_shrink           ; the memory chain is damaged
        cld
        mov     di, offset DGROUP:bss_start
        mov     cx, offset DGROUP:bss_end
        sub     cx, di
        xor     al, al
        rep     stosb
        mov     _dos_version, si
        mov     _own_first_paragraph, dx
        mov     _own_paragraphs, bx
        cmp     si, DOS_3
        jb      handlers                ; DOS 2 cannot fail a call: ignore it
        mov     byte ptr answer_by_bits, 1 ; and let the program see the flag
handlers:
        mov     ax, DOS_SET_VECTOR shl 8 + CTRL_C_VECTOR
        mov     dx, offset DGROUP:go_on
        int     21h
        mov     ax, DOS_SET_VECTOR shl 8 + CRITICAL_ERROR_VECTOR
        mov     dx, offset DGROUP:critical_error
        int     21h
        jmp     dos_main_               ; ends the program itself

dos_1:
        mov     ah, DOS_PRINT_TEXT
        mov     dx, offset DGROUP:dos_1_text
        int     21h
        int     DOS_1_TERMINATE

too_little_memory:
        mov     dx, offset DGROUP:too_little_text
        mov     cx, too_little_length
        jmp     refuse

cannot_shrink:
        mov     dx, offset DGROUP:cannot_shrink_text
        mov     cx, cannot_shrink_length
refuse:                                 ; DS:DX the line, CX its length
        mov     ah, DOS_WRITE
        mov     bx, STDERR_HANDLE
        int     21h
        mov     ax, DOS_TERMINATE shl 8 + 2
        int     21h

; int 23h, Ctrl-C or Ctrl-Break: the program goes on. Changes nothing.
go_on:
        iret

; int 1Bh, Ctrl-Break, for the programs that take it (DIDI.COM): the BIOS
; has set its break flag (0040:0071 bit 7) and puts the key 0000h into its
; buffer, which the program reads as any other key. The flag is cleared: a
; kernel that finds it set answers 03h to every character read, without
; taking a key, until it next checks for Ctrl-C, which a program with BREAK
; off reading keys with AH=07h never makes it do. Changes nothing else.
        public  break_key_
break_key_:
        push    ds
        push    ax
        mov     ax, BIOS_DATA
        mov     ds, ax
        and     byte ptr ds:[BREAK_FLAG], BREAK_FLAG_CLEAR
        pop     ax
        pop     ds
        iret

; int 24h, a critical error: the DOS call fails (CF set) instead of asking
; Abort, Retry, Fail over the program's screen. Where DOS does not allow
; "fail" (AH bit 3), the error is ignored where it allows that (AH bit 5);
; DOS 2, which has neither bit nor "fail", always ignores. An ignored call
; seems to succeed, and the flag tells the program. Where neither is
; allowed, DOS ends the program: the Ctrl-Break vector it took is put back
; first, straight into the vector table, since a critical error handler may
; not ask DOS for that. Called by DOS with AH what the handler may answer
; (DOS 3 and later); returns the answer in AL and changes nothing else. DS
; may be anything: the program's variables are reached through CS.
critical_error:
        mov     byte ptr cs:_critical_error, 1
        mov     al, ANSWER_IGNORE
        cmp     byte ptr cs:answer_by_bits, 0
        je      answer
        mov     al, ANSWER_FAIL
        test    ah, MAY_FAIL
        jnz     answer
        mov     al, ANSWER_IGNORE
        test    ah, MAY_IGNORE
        jnz     answer
        call    put_break_back
        mov     al, ANSWER_ABORT
answer:
        iret

; Puts the Ctrl-Break vector that start_console kept back into the vector
; table, with interrupts off while its two words change; nothing if none was
; kept (its segment is 0). Keeps every register but the flags.
put_break_back:
        push    ds
        push    bx
        push    dx
        xor     bx, bx
        mov     ds, bx                  ; the vector table; the saved vector by CS
        mov     dx, word ptr cs:_saved_break_vector
        mov     bx, word ptr cs:_saved_break_vector + 2
        or      bx, bx
        jz      no_vector_taken
        pushf
        cli
        mov     ds:[CTRL_BREAK_VECTOR * 4], dx
        mov     ds:[CTRL_BREAK_VECTOR * 4 + 2], bx
        popf
no_vector_taken:
        pop     dx
        pop     bx
        pop     ds
        ret
_TEXT   ends

CONST   segment word public 'DATA'
dos_1_text db   "didi: DOS 2.0 or later is needed", 13, 10, "$"
too_little_text db      "didi: not enough memory", 13, 10
too_little_length equ   $ - too_little_text
cannot_shrink_text db   "didi: DOS cannot resize the program's memory", 13, 10
cannot_shrink_length equ $ - cannot_shrink_text
CONST   ends

CONST2  segment word public 'DATA'
CONST2  ends

_DATA   segment word public 'DATA'
_DATA   ends

_BSS    segment word public 'BSS'
bss_start label byte
        public  _own_first_paragraph, _own_paragraphs, _dos_version, _critical_error
        public  _saved_break_vector
_own_first_paragraph dw ?
_own_paragraphs dw      ?
_dos_version dw ?
_critical_error db      ?
answer_by_bits db       ?               ; DOS 3 or later: AH says what is allowed
_saved_break_vector dd  ?               ; 0: the vector was not taken
_BSS    ends

STACK   segment word public 'BSS'
bss_end label   byte
        db      STACK_BYTES dup (?)
stack_top label byte
STACK   ends

        end     _cstart_
