; Entry of DIDI.COM and of the DOS test helpers. DOS loads a .COM at offset
; 100h of one segment (CS = DS = ES = SS = the PSP) and gives it all free
; memory with the stack at the top. This checks the DOS version, moves the
; stack into the program, gives back the rest (so the program's memory is
; just its own), clears the BSS (DOS does not clear memory between programs)
; and keeps Ctrl-C and critical errors from ending the program behind its
; back. DOS puts both vectors back when the program ends.
        .8086
DGROUP  group   _TEXT, CONST, CONST2, _DATA, _BSS, STACK

STACK_BYTES     equ     1024    ; the program's calls need some 140, the rest is
                                ; for DOS's and interrupt handlers' pushes

_TEXT   segment word public 'CODE'
        assume  cs:DGROUP, ds:DGROUP, es:DGROUP, ss:DGROUP
        extrn   dos_main_:near
        public  _cstart_
        org     100h
_cstart_:
        mov     ah, 30h                 ; DOS 1 has neither handles nor
        int     21h                     ; AH=4Ch, and gives AL = 0 here
        cmp     al, 2
        jb      dos_1
        xchg    al, ah
        mov     si, ax                  ; major.minor, kept until the BSS is clear
        mov     bx, offset DGROUP:stack_top
        add     bx, 15
        mov     cl, 4
        shr     bx, cl                  ; the program's paragraphs, PSP included
        mov     ax, ds:[2]              ; first paragraph past the memory given
        mov     dx, cs
        sub     ax, dx
        cmp     ax, bx
        jb      too_little_memory
        mov     sp, offset DGROUP:stack_top
        mov     ah, 4Ah                 ; ES = PSP: keep just BX paragraphs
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
        cmp     si, 0300h
        jb      handlers                ; DOS 2 cannot fail a call: ignore it
        mov     byte ptr answer_by_bits, 1 ; and let the program see the flag
handlers:
        mov     ax, 2523h
        mov     dx, offset DGROUP:go_on
        int     21h
        mov     ax, 2524h
        mov     dx, offset DGROUP:critical_error
        int     21h
        jmp     dos_main_               ; ends the program itself

dos_1:
        mov     ah, 09h
        mov     dx, offset DGROUP:dos_1_text
        int     21h
        int     20h

too_little_memory:
        mov     dx, offset DGROUP:too_little_text
        mov     cx, too_little_length
        jmp     refuse

cannot_shrink:
        mov     dx, offset DGROUP:cannot_shrink_text
        mov     cx, cannot_shrink_length
refuse:
        mov     ah, 40h
        mov     bx, 2
        int     21h
        mov     ax, 4C02h
        int     21h

; int 23h, Ctrl-C or Ctrl-Break: the program goes on.
go_on:
        iret

; int 1Bh, Ctrl-Break, for the programs that take it (DIDI.COM): the BIOS
; has set its break flag (0040:0071 bit 7) and puts the key 0000h into its
; buffer, which the program reads as any other key. The flag is cleared: a
; kernel that finds it set answers 03h to every character read, without
; taking a key, until it next checks for Ctrl-C, which a program with BREAK
; off reading keys with AH=07h never makes it do.
        public  break_key_
break_key_:
        push    ds
        push    ax
        mov     ax, 40h
        mov     ds, ax
        and     byte ptr ds:[71h], 7Fh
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
; not ask DOS for that.
critical_error:
        mov     byte ptr cs:_critical_error, 1
        mov     al, 0
        cmp     byte ptr cs:answer_by_bits, 0
        je      answer
        mov     al, 3
        test    ah, 08h
        jnz     answer
        mov     al, 0
        test    ah, 20h
        jnz     answer
        call    put_break_back
        mov     al, 2                   ; abort
answer:
        iret

put_break_back:                         ; keeps every register but flags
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
        mov     ds:[1Bh * 4], dx
        mov     ds:[1Bh * 4 + 2], bx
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
