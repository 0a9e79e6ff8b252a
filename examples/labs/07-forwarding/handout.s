# Lab 7, forwarding: r5 = ((a + b) * 4 - a) + b, with each result used by
# the next instruction. This start waits for each result with two no-ops,
# as a machine without forwarding would need; this one forwards.
.data
a:      .word 9
b:      .word 4
result: .word 0

.org
        ld %r0, 0, %r1          # r1 = a
        ld %r0, 4, %r2          # r2 = b
        add %r0, %r0, %r0
        add %r0, %r0, %r0
        add %r1, %r2, %r3       # r3 = a + b
        add %r0, %r0, %r0
        add %r0, %r0, %r0
        add %r3, %r3, %r3       # r3 = 2 (a + b)
        add %r0, %r0, %r0
        add %r0, %r0, %r0
        add %r3, %r3, %r3       # r3 = 4 (a + b)
        add %r0, %r0, %r0
        add %r0, %r0, %r0
        sub %r3, %r1, %r3       # r3 = 4 (a + b) - a
        add %r0, %r0, %r0
        add %r0, %r0, %r0
        add %r3, %r2, %r5       # r5 = 4 (a + b) - a + b
        st %r0, 8, %r5          # result = r5
done:   ba done
        add %r0, %r0, %r0
