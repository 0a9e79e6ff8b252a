# matrixrows.s - sum a 2 x 8 matrix of words, row after row
#
# The matrix is stored row by row (row 0 in bytes 0..31, row 1 in bytes
# 32..63); this program walks it in that order, two neighbouring words per
# pass. matrixcols.s sums the same matrix column after column. With a data
# cache smaller than the matrix the two differ only in time: compare the
# miss rates (docs/caches.md is the lab):
#      velatrix-cli run examples/matrixrows.s --cycles 150 --stats \
#          --dcache sets=2,ways=1,block=16,miss=10
# At the end %r3 = total (data word 16, bytes 64..67) = 136.

.data
matrix: .word 1
        .word 2
        .word 3
        .word 4
        .word 5
        .word 6
        .word 7
        .word 8
        .word 9
        .word 10
        .word 11
        .word 12
        .word 13
        .word 14
        .word 15
        .word 16
total:  .word 0

.org
        add %r0, 0, %r1         # r1 = address of the next two words
        add %r0, 8, %r2         # r2 = passes to go
        add %r0, 0, %r3         # r3 = the sum so far
loop:   ld %r1, 0, %r4          # a word of the row
        ld %r1, 4, %r5          # and the one beside it
        add %r3, %r4, %r3
        subcc %r2, 1, %r2
        add %r3, %r5, %r3
        bne loop
        add %r1, 8, %r1         # delay slot: two words on
        st %r0, 64, %r3         # total = the sum
done:   ba done
        add %r0, %r0, %r0
