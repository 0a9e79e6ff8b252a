# Lab 8, the clock period: a model answer. The subcc moves one instruction
# up, so that the flags it sets have a whole cycle before bne reads them:
# the critical path of the pair no longer ends in the branch decision.
.data
result: .word 0
n:      .word 5

.org
        ld %r0, 4, %r1          # r1 = n
        add %r0, 0, %r2
        add %r1, 0, %r5         # r5 = n, for the end
loop:   subcc %r1, 1, %r1
        add %r2, %r1, %r2
        bne loop
        add %r3, 1, %r3
        add %r2, %r5, %r2       # the loop added r1 - 1 each pass: n more
        st %r0, 0, %r2          # result = n + ... + 2 + 1
end:    ba end
        add %r0, %r0, %r0
