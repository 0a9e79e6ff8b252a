# Lab 5's driver: the program a submission is graded in. It calls the
# subroutine twice, on the words first and second; the graded file goes
# after the line "student:".
.data
first:  .word 6
second: .word 7

.org
        ld %r0, 0, %r1          # the first argument
        call student            # r15 = the address of this call
        add %r0, %r0, %r0       # delay slot
        add %r2, 0, %r3         # r3 = triple(first)
        ld %r0, 4, %r1          # the second argument
        call student
        add %r0, %r0, %r0       # delay slot
        add %r2, 0, %r4         # r4 = triple(second)
end:    ba end
        add %r0, %r0, %r0
student:
