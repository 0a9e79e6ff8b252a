# Lab 2, loops: a model answer. total = 1 + 2 + ... + n (n >= 1)
.data
n:      .word 6
total:  .word 0

.org
        ld %r0, 0, %r1          # r1 = n, counting down
        add %r0, 0, %r2         # r2 = the sum so far
loop:   add %r2, %r1, %r2       # sum += r1
        subcc %r1, 1, %r1       # one less; was that the last?
        add %r0, %r0, %r0
        bne loop                # no: go on
        add %r0, %r0, %r0       # delay slot
        st %r0, 4, %r2          # total = sum
done:   ba done
        add %r0, %r0, %r0
