# Lab 10, comparing machines: lab 7's program, right on the standard
# machine, where forwarding and the hazard unit keep dependent instructions
# apart. Make it right on the bare machine too, which has neither.
.data
a:      .word 9
b:      .word 4
result: .word 0

.org
        ld %r0, 0, %r1          # r1 = a
        ld %r0, 4, %r2          # r2 = b
        add %r1, %r2, %r3       # r3 = a + b
        add %r3, %r3, %r3       # r3 = 2 (a + b)
        add %r3, %r3, %r3       # r3 = 4 (a + b)
        sub %r3, %r1, %r3       # r3 = 4 (a + b) - a
        add %r3, %r2, %r5       # r5 = 4 (a + b) - a + b
        st %r0, 8, %r5          # result = r5
done:   ba done
        add %r0, %r0, %r0
