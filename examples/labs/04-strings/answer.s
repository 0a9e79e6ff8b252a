# Lab 4, strings: a model answer.
.data
length: .word 0
text:   .ascii "Pipelines!!!"         # 12 characters: three words
        .word 0                       # the end of the text

.org
        add %r0, 4, %r1         # r1 = source address
        add %r0, 100, %r2       # r2 = destination address
        add %r0, 0, %r4         # r4 = words before the zero word
loop:   ld %r1, 0, %r3          # r3 = next word of the text
        add %r1, 4, %r1         # advance the source
        st %r2, 0, %r3          # copy the word
        subcc %r3, 0, %r0       # was it the zero word?
        be end
        add %r2, 4, %r2         # delay slot: advance the destination
        ba loop
        add %r4, 1, %r4         # delay slot: one more word
end:    st %r0, 0, %r4          # length = r4
done:   ba done
        add %r0, %r0, %r0
