# Lab 2, loops: total = 1 + 2 + ... + n
# This start stops one pass too early: it adds n, n-1, ..., 2.
.data
n:      .word 6
total:  .word 0

.org
        ld %r0, 0, %r1          # r1 = n, counting down
        add %r0, 0, %r2         # r2 = the sum so far
loop:   add %r2, %r1, %r2       # sum += r1
        subcc %r1, 2, %r0       # was that 2?
        add %r0, %r0, %r0
        bne loop                # no: go on
        sub %r1, 1, %r1         # delay slot: one less
        st %r0, 4, %r2          # total = sum
done:   ba done
        add %r0, %r0, %r0
