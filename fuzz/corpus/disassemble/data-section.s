.data
        .ascii "Hi, you"
        .word 3338
        .ascii "#2"
.org
end:    ba end
        add %r0, %r0, %r0
