# Every mnemonic once, with register and immediate operands.
.data
buf:    .space 16
        .word -2
        .asciiz "ok"
.org
start:  add %r1, %r2, %r3
        addcc %r1, -4096, %r3
        sub %r4, %r5, %r6
        subcc %r4, 4095, %r6
        and %r1, %r2, %r3
        andcc %r1, 7, %r3
        andn %r1, %r2, %r3
        andncc %r1, 7, %r3
        or %r1, %r2, %r3
        orcc %r1, 7, %r3
        orn %r1, %r2, %r3
        orncc %r1, 7, %r3
        xor %r1, %r2, %r3
        xorcc %r1, 7, %r3
        xnor %r1, %r2, %r3
        xnorcc %r1, 7, %r3
        sll %r1, 3, %r2
        srl %r1, %r2, %r3
        sra %r1, 31, %r3
        umul %r1, %r2, %r3
        umulcc %r1, 3, %r3
        smul %r1, %r2, %r3
        smulcc %r1, -3, %r3
        udiv %r1, %r2, %r3
        udivcc %r1, 3, %r3
        sdiv %r1, %r2, %r3
        sdivcc %r1, -3, %r3
        sethi 4095, %r7
        ld %r0, 16, %r8
        ldd %r0, 8, %r10
        ldsb %r0, 20, %r9
        ldsh %r0, 20, %r9
        ldub %r0, 21, %r9
        lduh %r0, 20, %r9
        st %r8, 0, %r0
        std %r10, 0, %r0
        stb %r9, 1, %r0
        sth %r9, 2, %r0
        swap %r0, 4, %r12
        save %r14, -96, %r14
        restore %r0, %r0, %r0
        be start
        nop_slot: add %r0, %r0, %r0
        bne start
        ble start
        bneg start
        bcs start
        bcc start
        bvs start
        bvc start
        call start
        jmpl %r15, %r0
end:    ba end
        add %r0, %r0, %r0
.end
        add %r1, %r1, %r1
