# Lab 9, CPI and statistics: a model answer. The delay slot does the
# adding; the sum of the counts from n - 1 down to 0 is n short.
.data
n:      .word 6
total:  .word 0

.org
        ld %r0, 0, %r1          # r1 = n, counting down
        add %r0, 0, %r2         # r2 = the sum so far
        add %r1, 0, %r5         # r5 = n, for the end
loop:   subcc %r1, 1, %r1       # one less; was that the last?
        bne loop
        add %r2, %r1, %r2       # delay slot: sum += the new r1
        add %r2, %r5, %r2       # and the n the loop left out
        st %r0, 4, %r2          # total = sum
done:   ba done
        add %r0, %r0, %r0
