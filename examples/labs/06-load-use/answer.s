# sum.s - a graded exercise: add up an array of words
#
# The task, as handed out: the data section holds `count`, the number of
# values, then the values themselves. Add them up, store the sum in the
# word `total`, then stop in a loop at the label `done`.
#
# This is a model answer. Grade it (or a student's file) with
#      velatrix-cli check examples/grading/sum.s --expect examples/grading/sum.expect.json
# which runs it until the `ba done` has been through write-back and checks
# that total = 50 (3 - 7 + 12 + 40 + 2), reached within 40 cycles (this
# answer takes 34) and without clock-period warnings. See docs/grading.md.
#
# Labels can only be branch and call targets, so the program writes the
# data addresses as numbers: count at 0, values from 4, total at 24.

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
        subcc %r1, 1, %r1       # one value fewer to go
        add %r3, %r4, %r3       # sum += value
        bne loop                # more values?
        add %r2, 4, %r2         # delay slot: advance the address
        st %r0, 24, %r3         # total = sum
done:   ba done
        add %r0, %r0, %r0
