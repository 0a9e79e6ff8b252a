# Lab 3, arrays: a model answer. max = the largest of count values
.data
count:  .word 5
values: .word 3
        .word -7
        .word 12
        .word 40
        .word 2
max:    .word 0

.org
        ld %r0, 0, %r1          # r1 = values left to look at
        ld %r0, 4, %r3          # r3 = the largest so far: the first value
        add %r0, 8, %r2         # r2 = address of the next value
        subcc %r1, 1, %r1       # the first is taken
        be store                # only one value?
        add %r0, %r0, %r0
loop:   ld %r2, 0, %r4          # r4 = next value
        add %r2, 4, %r2         # advance the address
        subcc %r3, %r4, %r0     # largest - value < 0?
        bneg bigger
        add %r0, %r0, %r0
        ba next
        add %r0, %r0, %r0
bigger: add %r4, 0, %r3         # a new largest
next:   subcc %r1, 1, %r1       # one value fewer to go
        bne loop
        add %r0, %r0, %r0
store:  st %r0, 24, %r3         # max = largest
done:   ba done
        add %r0, %r0, %r0
