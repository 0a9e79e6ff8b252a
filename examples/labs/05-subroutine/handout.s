# Lab 5, a subroutine: write triple, which returns 3 * %r1 in %r2 and
# leaves %r1 as it was. Hand in this file only: the driver calls it.
triple: add %r1, %r1, %r3       # r3 = 2 * r1 (this start returns in r3)
        add %r3, %r1, %r3       # r3 = 3 * r1
        add %r15, 4, %r15       # step over the call's delay slot
        jmpl %r15, %r0          # return
        add %r0, %r0, %r0       # delay slot of the jmpl
