# dan.s - a submission for sum.s: uses mov, which the assembler lacks

.data
count:  .word 5
values: .word 3
        .word -7
        .word 12
        .word 40
        .word 2
total:  .word 0

.org
        ld %r0, 0, %r1
        add %r0, 4, %r2
        mov %r0, %r3
loop:   ld %r2, 0, %r4
        subcc %r1, 1, %r1
        add %r3, %r4, %r3
        bne loop
        add %r2, 4, %r2
        st %r0, 24, %r3
done:   ba done
        add %r0, %r0, %r0
