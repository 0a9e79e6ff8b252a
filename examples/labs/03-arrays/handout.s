# Lab 3, arrays: max = the largest of count values
# This start takes the last value, not the largest.
.data
count:  .word 5
values: .word 3
        .word -7
        .word 12
        .word 40
        .word 2
max:    .word 0

.org
        ld %r0, 0, %r1          # r1 = count
        add %r1, %r1, %r1
        add %r1, %r1, %r1       # r1 = 4 * count
        ld %r1, 0, %r3          # r3 = the last value
        st %r0, 24, %r3         # max = r3
done:   ba done
        add %r0, %r0, %r0
