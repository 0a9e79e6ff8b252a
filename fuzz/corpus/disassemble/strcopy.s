# strcopy.s - a data section and a word-by-word copy of a string
#
# The data section holds a text made with .asciiz, followed by a word whose
# last two bytes are CR and LF (13 * 256 + 10 = 3338) and an all-zero word
# that ends the text. The loop copies it, one word at a time, to byte
# address 100, and stops after copying the zero word. What to watch:
# - Data Memory, Char Format: the text, a line break, and after the copy the
#   text a second time (zero bytes are not shown, so it needs the CR LF).
# - Only whole words can be loaded and stored (ld, st); their address is
#   the register plus the immediate.
# - The st copies a word loaded two instructions earlier: the forwarding
#   unit hands it the loaded value from the write-back stage.
# After 45 cycles: words 25..30 (bytes 100..123) hold the copy; %r1 = 24,
# %r2 = 124.
# Try: velatrix-cli run examples/strcopy.s --cycles 45

.data
text:   .asciiz "Hello, pipeline"   # 15 characters and a zero byte: bytes 0..15
        .word 3338                  # bytes 16..19: 0, 0, CR, LF
        .word 0                     # bytes 20..23: the end marker

.org
        add %r0, 0, %r1         # r1 = source address
        add %r0, 100, %r2       # r2 = destination address
loop:   ld %r1, 0, %r3          # r3 = next word of the text
        add %r1, 4, %r1         # advance the source
        st %r2, 0, %r3          # copy the word
        subcc %r3, 0, %r0       # was it the zero word?
        bne loop                # no: copy the next one
        add %r2, 4, %r2         # delay slot: advance the destination
end:    ba end
        add %r0, %r0, %r0
