# sumstall.s - the array sum with a load-use stall in every pass
#
# The same task as grading/sum.s (add up `count` values, store the sum in
# `total`, stop at `done`), written the obvious way: the add right after
# "ld %r2, 0, %r4" needs %r4 while the load is still in the memory stage,
# so the hazard unit holds the front of the pipeline for one cycle in each
# of the five passes. grading/sum.s moves the subcc between the two and
# loses every one of those cycles. The run statistics show where they go:
#      velatrix-cli run examples/sumstall.s --cycles 39 --stats
# and docs/statistics.md walks through the exercise.
# After 39 cycles: %r3 = 50 and total (data word 6, bytes 24..27) = 50.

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
