# subroutine.s - a subroutine called with call and left with jmpl
#
# triple returns 3 * %r1 in %r2. What to watch:
# - call jumps to the label and writes its own address + 4 into %r15.
# - jmpl %r15, %r0 jumps to the value of %r15 (nothing is added to it) and
#   writes nothing (rd is %r0). The address in %r15 is that of the call's
#   delay slot, which has already run, so triple adds 4 to %r15 first.
# - The jmpl needs %r15 from the add just before it: the forwarding unit
#   takes the new value from the execute stage for the jump target.
# - Every call, jmpl and ba has a delay slot that always runs.
# After 40 cycles: %r3 = 18, %r4 = 21, %r15 = 28 (return address of the
# second call plus 4).
# Try: velatrix-cli run examples/subroutine.s --cycles 40

.org
        add %r0, 6, %r1         # argument 6
        call triple             # r15 = 8
        add %r0, %r0, %r0       # delay slot
        add %r2, 0, %r3         # r3 = triple(6) = 18
        add %r0, 7, %r1         # argument 7
        call triple             # r15 = 24
        add %r0, %r0, %r0       # delay slot
        add %r2, 0, %r4         # r4 = triple(7) = 21
end:    ba end
        add %r0, %r0, %r0

triple: add %r1, %r1, %r2       # r2 = 2 * r1
        add %r2, %r1, %r2       # r2 = 3 * r1
        add %r15, 4, %r15       # step over the call's delay slot
        jmpl %r15, %r0          # return
        add %r0, %r0, %r0       # delay slot of the jmpl
