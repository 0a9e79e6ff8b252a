# loaduse.s - load-use stalls
#
# What to watch:
# - The add right after "ld ..., %r2" reads %r2, which is still being
#   loaded: the hazard unit stalls one cycle (PC and IFID keep their values,
#   IDEX receives a bubble: WBc, MEMc and EXc are 0).
# - The hazard unit compares the load's destination with bits 14..18 and
#   bits 0..4 of the next instruction even when those bits hold an
#   immediate: "add %r0, 4, %r6" after "ld ..., %r4" stalls too, although it
#   reads no register that the load writes.
# - The st right after the last ld stores the register being loaded and
#   needs no stall: the loaded word reaches the data memory straight from
#   the write-back stage.
# After 16 cycles: %r1 = 40, %r2 = 2, %r3 = 42, %r4 = 42, %r5 = 42, %r6 = 4,
# and data words 2 and 3 (bytes 8..15) both hold 42.
# Try: velatrix-cli run examples/loaduse.s --cycles 16

.data
        .word 40                # bytes 0..3
        .word 2                 # bytes 4..7

.org
        ld %r0, 0, %r1          # r1 = 40
        ld %r0, 4, %r2          # r2 = 2
        add %r1, %r2, %r3       # needs r2 at once: one stall cycle
        st %r0, 8, %r3          # memory[8] = 42
        ld %r0, 8, %r4          # r4 = 42
        add %r0, 4, %r6         # bits 0..4 hold 4: a stall all the same
        ld %r0, 8, %r5          # r5 = 42
        st %r0, 12, %r5         # memory[12] = r5, forwarded without a stall
end:    ba end
        add %r0, %r0, %r0
