# forwarding
.org
    add %r0, 5, %r1
    add %r0, 7, %r2
    add %r1, %r2, %r3
    st %r0, 8, %r3
    ld %r0, 8, %r4
    add %r4, 1, %r5
end: ba end
    add %r0, %r0, %r0
