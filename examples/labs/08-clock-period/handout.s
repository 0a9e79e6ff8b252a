# Lab 8, the clock period: the countdown loop of examples/countdown.s. At a
# clock period of 4 ns its subcc/bne pair misses the clock edge ("WARNING!
# Clock period too low."): the branch decides on flags that are not ready.
.data
result: .word 0
n:      .word 5

.org
        ld %r0, 4, %r1          # r1 = n
        add %r0, 0, %r2
loop:   add %r2, %r1, %r2
        subcc %r1, 1, %r1
        bne loop
        add %r3, 1, %r3
        st %r0, 0, %r2          # result = n + ... + 2 + 1
end:    ba end
        add %r0, %r0, %r0
