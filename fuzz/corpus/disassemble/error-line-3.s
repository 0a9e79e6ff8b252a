.org
    add %r0, 1, %r1
    mov %r1, %r2
    add %r0, 2, %r2
