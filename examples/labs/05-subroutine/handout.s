# Lab 5, a subroutine: write triple, which returns 3 * %r1 in %r2 and
# leaves %r1 as it was.
.data
first:  .word 6
second: .word 7

.org
        ld %r0, 0, %r1          # the first argument
        call triple             # r15 = the address of this call
        add %r0, %r0, %r0       # delay slot
        add %r2, 0, %r3         # r3 = triple(first)
        ld %r0, 4, %r1          # the second argument
        call triple
        add %r0, %r0, %r0       # delay slot
        add %r2, 0, %r4         # r4 = triple(second)
end:    ba end
        add %r0, %r0, %r0

triple: add %r1, %r1, %r3       # r3 = 2 * r1 (this start returns in r3)
        add %r3, %r1, %r3       # r3 = 3 * r1
        add %r15, 4, %r15       # step over the call's delay slot
        jmpl %r15, %r0          # return
        add %r0, %r0, %r0       # delay slot of the jmpl
