# Lab 4, strings: copy the text, up to and with its zero word, to address
# 100, and store in `length` the number of words before the zero word.
# This start copies the text but leaves length at 0.
.data
length: .word 0
text:   .ascii "Pipelines!!!"         # 12 characters: three words
        .word 0                       # the end of the text

.org
        add %r0, 4, %r1         # r1 = source address
        add %r0, 100, %r2       # r2 = destination address
loop:   ld %r1, 0, %r3          # r3 = next word of the text
        add %r1, 4, %r1         # advance the source
        st %r2, 0, %r3          # copy the word
        subcc %r3, 0, %r0       # was it the zero word?
        bne loop                # no: copy the next one
        add %r2, 4, %r2         # delay slot: advance the destination
done:   ba done
        add %r0, %r0, %r0
