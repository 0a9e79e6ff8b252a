# Lab 10, comparing machines: a model answer. On the bare machine nothing
# forwards and nothing stalls: a result can be read two instructions after
# the one that writes it, so two no-ops keep each pair apart.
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
        add %r0, %r0, %r0
        add %r0, %r0, %r0
        st %r0, 8, %r5          # result = r5
done:   ba done
        add %r0, %r0, %r0
