# countdown.s - a counting loop with subcc and bne
#
# Adds 5 + 4 + 3 + 2 + 1 into %r2. What to watch:
# - subcc sets the condition codes in the execute stage while bne, right
#   behind it, is being decoded: the branch unit uses the new flags in the
#   same cycle. That path (ALU 2 ns, branch unit 1 ns, control unit 1 ns)
#   only just fits into the default 5 ns clock period.
# - The instruction after bne (the delay slot) always runs, also when the
#   branch is not taken: %r3 counts how often, and ends at 5.
# After 26 cycles: %r1 = 0, %r2 = 15, %r3 = 5.
# Try: velatrix-cli run examples/countdown.s --cycles 26
# Then shorten the clock period to 4 ns: bne's decision misses the clock
# edge, the run shows "WARNING! Clock period too low." and the PC follows
# the flags of the previous pass's subcc. The loop runs once too often:
# %r1 ends at -1, %r3 at 6.
#      velatrix-cli run examples/countdown.s --cycles 30 --ns-per-cycle 4

.org
        add %r0, 5, %r1         # r1 = 5, the counter
        add %r0, 0, %r2         # r2 = 0, the sum
loop:   add %r2, %r1, %r2       # sum = sum + counter
        subcc %r1, 1, %r1       # counter = counter - 1, sets Z when it reaches 0
        bne loop                # again while the counter is not 0
        add %r3, 1, %r3         # delay slot: runs on every pass
end:    ba end
        add %r0, %r0, %r0
