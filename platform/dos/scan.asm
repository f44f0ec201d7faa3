; far_find: the first offset from DI on, below DX, of segment AX at which the
; CX bytes at DS:SI stand, outside the program's own memory (own_spans, which
; holds the name typed and the program's path). The bytes compared may lie
; past DX.
; Call with: AX = the segment, DI = the first offset, DX = the bound,
;   DS:SI = the text, CX = its length, 1 to 254; DS = SS = DGROUP (the
;   table and own_spans are read through SS once DS is the memory's); the
;   direction flag clear.
; Returns: DI = the offset, or DX if there is none.
; Changes: AX, BX, DX, DI, ES and the flags (far_find's pragma in ownmem.h
;   says the same).
; Must hold: DX + CX + 253 <= FFFFh. The loop's offsets run up to that far
;   past the bound and must not wrap; the scan's bound is at most 400h.
;
; A skip search (Horspool's): the byte under the text's last
; position says how far the text may move on, from a table of 256 shifts made
; for the text and kept while the text asked for stays the same. A byte that
; is not in the text moves it on by its whole length; where REPNE SCASB reads
; every byte at 15 clocks on an 8088, a step of the loop below costs some 48
; for its 10 bytes of code and 2 of data, and a name of 4 letters or more
; makes it the cheaper. The text's last byte shifts by 255 in the table, so
; that the loop needs one test a step: a jump of 255 past the bound is a
; candidate, an ordinary step overshoots it by less than the text's length.
        .8086
DGROUP  group   _TEXT, _BSS

CANDIDATE equ   255

_TEXT   segment word public 'CODE'
        assume  cs:DGROUP, ds:DGROUP, ss:DGROUP
        public  far_find_
        extrn   _own_spans:word
own_spans equ   _own_spans
far_find_:
        mov     es, ax
        push    bp
        call    make_shifts
        mov     bp, dx
        add     bp, cx
        dec     bp                      ; BP: bound of the text's last byte
        add     di, cx
        dec     di                      ; DI: under the text's last byte
        mov     bx, offset DGROUP:shifts
        push    ds
        push    es
        pop     ds                      ; DS: the memory; the table through SS
        jmp     short next_stretch

stretch:                                ; steps that cannot mistake a jump of
        mov     dx, di                  ; CANDIDATE for an ordinary step
        add     dx, CANDIDATE
        sub     dx, cx
        cmp     dx, bp
        jb      bounded
        mov     dx, bp
bounded:
        xor     ax, ax
step:
        mov     al, [di]
        xlat    byte ptr ss:[bx]
        add     di, ax
        cmp     di, dx
        jb      step
        mov     ax, dx
        add     ax, cx
        cmp     di, ax
        jb      next_stretch            ; an ordinary step past the bound
        sub     di, CANDIDATE           ; the last byte matches: the rest?
        push    cx
        push    si
        push    di
        push    es
        push    ss
        pop     es
        xchg    si, di                  ; DS:SI the memory, ES:DI the text
        sub     si, cx
        inc     si
        dec     cx                      ; ZF set: a text of one byte matches
        repe    cmpsb
        pop     es
        pop     di
        pop     si
        pop     cx
        je      matched
        mov     al, ss:last_shift
        xor     ah, ah
        add     di, ax
next_stretch:
        cmp     di, bp
        jb      stretch
        mov     di, bp                  ; none: DX as it came
        sub     di, cx
        inc     di
        jmp     short found

matched:                                ; in the program's own memory?
        sub     di, cx
        inc     di                      ; DI: the text's first byte
        mov     dx, di
        push    cx
        mov     cl, 4
        shr     dx, cl
        pop     cx
        mov     ax, es
        add     dx, ax                  ; DX: its paragraph
        mov     ax, dx                  ; in a span: paragraph - first below
        sub     ax, ss:own_spans        ; count, wrapping at 1 MiB as the
        cmp     ax, ss:own_spans+2      ; 8086's addresses do
        jb      own
        sub     dx, ss:own_spans+4
        cmp     dx, ss:own_spans+6
        jae     found
own:                                    ; on from the next offset: the text's
        add     di, cx                  ; last byte one further on
        jmp     short next_stretch
found:
        pop     ds
        pop     bp
        ret

; make_shifts: makes the table for the text unless it was made for it last.
; Call with: DS:SI = the text, CX = its length, 1 to 254, DS = DGROUP.
; Returns: shifts, made_for, made_for_count and last_shift for the text.
; Changes: AX, BX and the flags.
make_shifts:
        push    cx
        push    si
        push    di
        push    es
        push    ds
        pop     es
        cmp     cl, made_for_count
        jne     remake
        mov     bx, si
        mov     ax, cx
        mov     di, offset DGROUP:made_for
        repe    cmpsb
        je      made
        mov     si, bx
        mov     cx, ax
remake:
        mov     made_for_count, cl
        mov     di, offset DGROUP:made_for
        push    cx
        push    si
        rep     movsb
        pop     si
        pop     cx
        mov     di, offset DGROUP:shifts ; a byte not in the text: its length
        mov     al, cl
        push    cx
        mov     cx, 256
        rep     stosb
        pop     cx
        mov     bx, offset DGROUP:shifts
        xor     ax, ax
        dec     cx
        jcxz    last_byte
each_byte:                              ; the k-th of n bytes: n - 1 - k,
        lodsb                           ; the last occurrence counting
        mov     di, ax
        mov     [bx+di], cl
        loop    each_byte
last_byte:
        lodsb
        mov     di, ax
        mov     al, [bx+di]
        mov     last_shift, al
        mov     byte ptr [bx+di], CANDIDATE
made:
        pop     es
        pop     di
        pop     si
        pop     cx
        ret
_TEXT   ends

_BSS    segment word public 'BSS'
shifts  db      256 dup (?)
made_for db     255 dup (?)
made_for_count db ?                     ; 0: no table yet
last_shift db   ?                       ; the text's last byte's own shift
_BSS    ends
        end
