; dos_exec(path, block): runs a program (AH=4B00h) and gives 0, or the DOS
; error code. DOS 2 returns from the program with every register changed,
; SS and SP too, so they are kept in the code segment, the one register that
; comes back as it was.
        .8086
        include machine.inc
DGROUP  group   _TEXT

_TEXT   segment word public 'CODE'
        assume  cs:DGROUP
        public  dos_exec_
; Call with: AX = the program's path, DX = its parameter block, both in DS
;   (the compiled code does not keep ES equal to it).
; Returns: AX = 0, or DOS's error code.
; Changes: AX and the flags.
dos_exec_:
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    ds
        push    es
        mov     cs:saved_ss, ss
        mov     cs:saved_sp, sp
        push    ds
        pop     es
        mov     bx, dx
        mov     dx, ax
        mov     ax, DOS_EXEC shl 8
        int     21h
        cli                             ; no interrupt on a half-set stack
        mov     ss, cs:saved_ss
        mov     sp, cs:saved_sp
        sti
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        jc      done
        xor     ax, ax
done:
        ret

saved_ss dw     0
saved_sp dw     0
_TEXT   ends
        end
