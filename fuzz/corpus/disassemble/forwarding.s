# forwarding.s - forwarding and one load-use stall
#
# Six instructions that depend on each other. What to watch:
# - The third add reads %r1 and %r2 while the first two adds are still in
#   the memory and write-back stages: the forwarding unit feeds both operands
#   to the ALU (Pipeline Registers: the ALU sees 5 and 7 although the
#   register file still holds 0).
# - The st writes %r3 (12) to data memory word 2 (byte address 8) with the
#   value forwarded from the add just before it.
# - The ld is followed directly by an add that reads the loaded register:
#   the hazard unit holds PC and IFID for one cycle and sends a bubble
#   (IDEX WBc, MEMc, EXc all 0) down the pipeline.
# After 12 cycles: %r1..%r5 = 5, 7, 12, 12, 13 and data word 2 = 12.
# Try: velatrix-cli run examples/forwarding.s --cycles 12

.org
        add %r0, 5, %r1         # r1 = 5
        add %r0, 7, %r2         # r2 = 7
        add %r1, %r2, %r3       # r3 = 12, both operands forwarded
        st %r0, 8, %r3          # memory[8] = r3
        ld %r0, 8, %r4          # r4 = memory[8]
        add %r4, 1, %r5         # r5 = 13, needs the load: one stall cycle
end:    ba end                  # stop here forever
        add %r0, %r0, %r0       # delay slot (a no-op)
