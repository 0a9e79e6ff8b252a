# Lab 6, the load-use stall: the array sum, written the obvious way: the add
# right after the load waits for it in every pass. Reorder it.

.data
count:  .word 5
values: .word 3
        .word -7
        .word 12
        .word 40
        .word 2
total:  .word 0

.org
        ld %r0, 0, %r1          # r1 = count
        add %r0, 4, %r2         # r2 = address of the next value
        add %r0, 0, %r3         # r3 = the sum so far
loop:   ld %r2, 0, %r4          # r4 = next value
        add %r3, %r4, %r3       # sum += value: needs r4 at once, a stall
        subcc %r1, 1, %r1       # one value fewer to go
        bne loop                # more values?
        add %r2, 4, %r2         # delay slot: advance the address
        st %r0, 24, %r3         # total = sum
done:   ba done
        add %r0, %r0, %r0
