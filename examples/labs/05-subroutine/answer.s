# Lab 5, a subroutine: a model answer. triple returns 3 * %r1 in %r2 and
# leaves %r1 as it was.
triple: add %r1, %r1, %r2       # r2 = 2 * r1
        add %r2, %r1, %r2       # r2 = 3 * r1
        add %r15, 4, %r15       # step over the call's delay slot
        jmpl %r15, %r0          # return
        add %r0, %r0, %r0       # delay slot of the jmpl
