# Lab 1, arithmetic: total = 3 * a + b - c
# The data section holds a, b and c; store the result in total, then stop
# in the loop at done. This start adds a and b only.
.data
a:      .word 7
b:      .word 5
c:      .word 2
total:  .word 0

.org
        ld %r0, 0, %r1          # r1 = a
        ld %r0, 4, %r2          # r2 = b
        add %r1, %r2, %r3       # r3 = a + b
        st %r0, 12, %r3         # total = r3
done:   ba done
        add %r0, %r0, %r0
