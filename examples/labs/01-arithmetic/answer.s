# Lab 1, arithmetic: a model answer. total = 3 * a + b - c
.data
a:      .word 7
b:      .word 5
c:      .word 2
total:  .word 0

.org
        ld %r0, 0, %r1          # r1 = a
        ld %r0, 4, %r2          # r2 = b
        ld %r0, 8, %r3          # r3 = c
        add %r1, %r1, %r4       # r4 = 2a
        add %r4, %r1, %r4       # r4 = 3a
        add %r4, %r2, %r4       # r4 = 3a + b
        sub %r4, %r3, %r4       # r4 = 3a + b - c
        st %r0, 12, %r4         # total = r4
done:   ba done
        add %r0, %r0, %r0
