#pragma once
// Instruction words back to source lines.
//
// One word at a time, for views that show a row per word:
//
//   disassemble(0x86007FFF, 0)  -> "add %r1, -1, %r3"
//   disassemble(0x12BFFFFC, 12) -> "bne L0"
//   disassemble(0x00000000, 0)  -> ".word 0  # not an instruction: op2 is neither 2 (branch) nor 4 (sethi)"
//
// Branch and call targets are written as the label L<address>, the target's
// byte address in decimal. Every word that an instruction line can produce
// comes back as that line, in one canonical spelling: registers %r0..%r31,
// the immediate as a signed decimal, the sethi value as an unsigned decimal.
// Encoding the text at the same address, with L<target> defined at the
// target, gives the same word again. Any other word comes back as
// ".word N" (N signed decimal) and a note saying why no instruction has it.
//
// A whole program, for a source that assembles to the same image:
// disassembleProgram() and roundTrips().

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velatrix {

class Assembler;

// One disassembled word. Filling it allocates nothing, so a view may make
// one per visible row on every repaint.
struct DisassembledWord {
    static constexpr std::size_t kCapacity = 32;  // longer than any text below

    // The mnemonic, or empty for a word no instruction encodes.
    std::string_view mnemonic;
    // The byte address a branch or call goes to (computed as the processor
    // does, modulo 2^32); empty for every other word.
    std::optional<std::int32_t> target;
    // Why no instruction encodes the word; empty for instructions.
    std::string_view note;

    // "add %r1, -1, %r3", "bne L24", ".word 0": the line without a comment.
    std::string_view text() const { return {m_text.data(), m_length}; }
    bool isInstruction() const { return !mnemonic.empty(); }

    std::array<char, kCapacity> m_text{};
    std::size_t m_length = 0;
};

// Decodes `word` as it stands at byte `address` of instruction memory (the
// address matters for branches only).
DisassembledWord disassembleWord(std::uint32_t word, std::int32_t address);

// The line for `word`: the instruction, or ".word N  # not an instruction: ...".
std::string disassemble(std::uint32_t word, std::int32_t address);

// The names a source gave its code addresses, for the views of a program
// assembled from that source: they show `bne loop` where the bare image
// only gives `bne L12`.
class CodeLabels {
public:
    CodeLabels() = default;
    // The labels of an image's code section; where several name one
    // address, the first defined.
    static CodeLabels of(const Assembler& image);
    // The name of `address`, or empty text when no label names it.
    std::string_view nameAt(std::int32_t address) const;
    bool empty() const { return m_names.empty(); }

private:
    std::vector<std::pair<std::int32_t, std::string>> m_names;  // by address, ascending
};

// The line for `word` as disassemble() gives it, with a branch or call
// target written as its name in `labels` ("bne loop"), and as L<address>
// where it has none.
std::string disassemble(std::uint32_t word, std::int32_t address, const CodeLabels& labels);

// Where a branch or call at `address` goes; empty for any other word.
std::optional<std::int32_t> transferTarget(std::uint32_t word, std::int32_t address);

// A source that assembles to the image of `code` (word k at byte address
// 4k) and `data` (byte k at data address k):
//   ".data", then the data as ".word" lines, four bytes each (trailing zero
//   bytes are left out, and a last partial word is padded with zeros);
//   ".org", then one instruction per line;
//   each branch and call target as a label L<address> defined on its line:
//   in the code when the target lies within it or just after its last word,
//   otherwise (a branch to a data label) in the data section, which then
//   grows by zero bytes up to it with ".space";
//   on every line a trailing comment with the address and the word in
//   hexadecimal ("# 0x0018: 12BFFFFC"), and for a data word that looks like
//   text (two printable characters or more, the other bytes zero) its
//   characters in quotes, zeros shown as ".".
// A word that no instruction encodes is written as ".word N" with the
// reason in the comment. The assembler ignores ".word" in the code section,
// so such a source does not assemble to the same image: the words after it
// move up by one place. roundTrips() then says false. An image made by the
// assembler never holds such a word. Lines end with "\n".
std::string disassembleProgram(std::span<const std::uint32_t> code, std::span<const std::uint8_t> data);

// Assembles `source` and compares the image with `code` and `data`: the
// same instruction words, and the same data bytes once trailing zero bytes
// are set aside on both sides. Returns empty text when they match, else one
// line naming the first difference (or the line that did not assemble).
std::string imageDifference(std::string_view source, std::span<const std::uint32_t> code,
                            std::span<const std::uint8_t> data);

// True when disassembleProgram(code, data) assembles back to the same image.
// A pure function of its arguments, for property tests and fuzzing.
bool roundTrips(std::span<const std::uint32_t> code, std::span<const std::uint8_t> data);

}  // namespace velatrix
