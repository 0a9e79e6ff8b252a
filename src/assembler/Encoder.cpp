// Encoding of one instruction line into a 32-bit instruction word. The
// mnemonic table and the field layout are in InstructionSet.h.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/Assembler.h"
#include "assembler/InstructionSet.h"
#include "assembler/TextHelpers.h"

namespace velatrix {
namespace {

using isa::Form;
using isa::kMnemonics;
using isa::kOp2Branch;
using isa::kOp2Sethi;
using isa::Mnemonic;

// The match is exact and case-sensitive, and the pointer goes into the constant table, so it stays
// valid for the whole run. Empty text, as from a blank line, matches no entry and gives nullptr.
const Mnemonic* FindMnemonic(std::string_view name) {
    for (const Mnemonic& m : kMnemonics) {
        if (m.name == name) {
            return &m;
        }
    }
    return nullptr;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The edit distance of two short words: insertions, deletions, changes and
// swaps of two neighbouring letters ("sbu" is one swap from "sub").
std::size_t Distance(std::string_view a, std::string_view b) {
    const std::size_t width = b.size() + 1;
    // One flat table holds the rows: at(i, j) is the distance between the first i characters of
    // `a` and the first j of `b`. The first row and column are pure insertions or deletions, and
    // the later cells depend on them being filled first.
    std::vector<std::size_t> d((a.size() + 1) * width);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            // The swap step looks two cells back on both sides. For "sbu" against "sub", at (3, 3)
            // the last two letters are crossed, so the cell becomes at(1, 1) + 1 = 1, where plain
            // changes would have cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(a.size(), b.size());
}

// Why a mnemonic is unknown, with what to write instead where that is clear.
std::string UnknownMnemonic(const TokenizedLine& line) {
    // Reached only when the exact lookup has failed, so a lower-case form that is found differs
    // from the name in case alone. The special names come first, because the nearest-word search
    // would answer them with a merely similar mnemonic.
    const std::string_view name = line.tokens[0];
    std::string reason = Quoted(name) + " is not an instruction of this processor";
    std::string lower(name);
    // Folds ASCII letters by hand, so the result does not depend on the locale and bytes outside A
    // to Z pass unchanged.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "mov") {
        // A count of 3 is the name and two operands: "mov %r1, %r2" yields "write add %r0, %r1,
        // %r2". With another count the general pattern is given, since there are no two operands
        // to fill in.
        if (line.count == 3) return reason + ": write add %r0, " + line.tokens[1] + ", " + line.tokens[2];
        return reason + ": copy a value with add %r0, SOURCE, %rD";
    }
    if (lower == "nop") return reason + ": write add %r0, %r0, %r0 for an instruction that does nothing";
    if (lower != name && FindMnemonic(lower) != nullptr)
        return reason + ": mnemonics are written in lower case, " + Quoted(lower);
    const Mnemonic* nearest = nullptr;
    std::size_t best = 3;  // suggest only a mnemonic within two edits
    // The cap bounds the size of the distance table and loses no suggestion: the longest mnemonic
    // has 7 letters, so a name of 17 or more is at least 10 edits away from it.
    if (name.size() <= 16) {
        for (const Mnemonic& m : kMnemonics) {
            const std::size_t d = Distance(lower, m.name);
            // The strict comparison keeps the first of several equally near mnemonics, so the
            // order of the table decides ties.
            if (d < best) {
                best = d;
                nearest = &m;
            }
        }
    }
    if (nearest != nullptr) return reason + ": did you mean " + Quoted(nearest->name) + "?";
    return reason;
}

// The operands each form takes, for the messages.
struct Operands {
    // Operands only, without the mnemonic; compare it with the token count less one.
    int count;
    std::string_view shape;
};
// Branch and Call leave the switch and share the final return, which also gives the function a
// value on every path.
Operands OperandsOf(Form form) {
    switch (form) {
        case Form::Arithmetic: return {3, "%rS1, %rS2 or a number, %rD"};
        case Form::Sethi: return {2, "a number, %rD"};
        case Form::Jmpl: return {2, "%rS1, %rD"};
        case Form::Branch:
        case Form::Call: break;
    }
    return {1, "a label"};
}

// `n` counts from 1 because token 0 is the mnemonic, so an operand's token index is also its
// ordinal.
const char* Ordinal(int n) {
    static constexpr const char* kNames[] = {"first", "second", "third", "fourth"};
    return n >= 1 && n <= 4 ? kNames[n - 1] : "next";
}

}  // namespace

// Gives -1 for text that does not start with "%r" after trimming. The range is not checked here:
// "%r32" gives 32, and the caller decides whether to warn.
std::int32_t Assembler::RegisterNumber(std::string_view text) {
    text = text::Trim(text);
    if (text.size() < 2 || text[0] != '%' || text[1] != 'r') {
        return -1;
    }
    return ReadNumber(text.substr(2));
}

// Keeps only the low bits of the value that fit the field, so -1 in bits 0 to 12 becomes 0x1FFF.
// Bits are ORed in and never cleared, so the field must still be zero when it is written. An
// impossible bit range leaves the word as it was.
void Assembler::InsertField(std::uint32_t& word, std::int32_t value, int lo, int hi) {
    if (lo < 0 || hi > 31 || lo > hi) {
        return;
    }
    const int width = hi - lo + 1;
    // A shift by 32 is undefined for a 32-bit operand, so the full-width mask is written out.
    const std::uint32_t mask = width == 32 ? ~0u : (1u << width) - 1u;
    word |= (static_cast<std::uint32_t>(value) & mask) << lo;
}

// Searches the labels of both sections, and the first one defined under a name wins. The count is
// clamped to the capacity of the arrays, so a count beyond it cannot index past their end.
std::int32_t Assembler::LabelAddress(std::string_view name) const {
    const std::int32_t count = m_labelCount < 0 ? 0 : (m_labelCount > kMaxLabels ? kMaxLabels : m_labelCount);
    for (std::int32_t k = 0; k < count; ++k) {
        if (m_labelNames[static_cast<std::size_t>(k)] == name) {
            return m_labelAddresses[static_cast<std::size_t>(k)];
        }
    }
    return -1;
}

// Like LabelAddress, but restricted to one section, and a missing label is an empty optional
// instead of -1, which keeps it apart from every address.
std::optional<std::int32_t> Assembler::labelAddressIn(std::string_view name, bool inCode) const {
    for (std::int32_t i = 0; i < m_labelCount && i < kMaxLabels; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (m_labelInCode[k] == inCode && m_labelNames[k] == name) return m_labelAddresses[k];
    }
    return std::nullopt;
}

std::string NumberWarning(std::string_view text) {
    const std::string_view trimmed = text::Trim(text);
    std::string_view digits = trimmed;
    // One sign is dropped because ReadNumber accepts one, so "-0x10" is noticed as well as "0x10".
    // ReadNumber stops at the "x" after reading the 0, which is why both read as 0.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        return Quoted(trimmed) + " reads as 0: numbers are decimal here";
    }
    return {};
}

// For callers that need only the word: the same encoding, with the reason and the warnings thrown
// away.
std::int32_t Assembler::EncodeInstruction(std::string line, std::int32_t address, std::uint32_t& word) const {
    std::string reason;
    std::vector<std::string> warnings;
    return EncodeInstruction(std::move(line), address, word, reason, warnings);
}

// Returns 0 with the word filled in, or -1 with a reason. Warnings do not stop the encoding and
// are appended to what the vector already holds. Pass `reason` in empty, because the operand
// checks write to it only while it is empty. An unknown mnemonic leaves `word` untouched; a bad
// register operand leaves it 0.
std::int32_t Assembler::EncodeInstruction(std::string line, std::int32_t address, std::uint32_t& word,
                                          std::string& reason, std::vector<std::string>& warnings) const {
    TokenizedLine parsed;
    TokenizeLine(std::move(line), parsed);
    const auto& token = parsed.tokens;  // tokens the line lacks are empty text

    const Mnemonic* mnemonic = FindMnemonic(token[0]);
    if (mnemonic == nullptr) {
        reason = UnknownMnemonic(parsed);
        return -1;
    }
    const Operands wanted = OperandsOf(mnemonic->form);
    // Cannot be negative: a mnemonic was found, so the line has at least its first token.
    const int given = parsed.count - 1;
    // A register operand that is missing or is not "%r<n>": the failure.
    const auto registerAt = [&](int k) {
        const std::int32_t n = RegisterNumber(token[static_cast<std::size_t>(k)]);
        // Only the first bad operand sets the reason, though the callers go on to read the others.
        // When the line is short of operands, the message gives the expected shape, since a
        // missing operand makes the position of the others unreliable.
        if (n == -1 && reason.empty()) {
            if (given < wanted.count) {
                reason = Quoted(mnemonic->name) + " takes " + std::to_string(wanted.count) + " operands (" +
                         std::string(wanted.shape) + "), and this line has " + std::to_string(given);
            } else {
                reason = "the " + std::string(Ordinal(k)) + " operand of " + Quoted(mnemonic->name) +
                         " must be a register, %r0 to %r31, not " + Quoted(token[static_cast<std::size_t>(k)]);
            }
        } else if (n < -1 || n > 31) {
            // The mask shows what InsertField will keep in a 5-bit register field: %r32 becomes
            // %r0 and %r33 becomes %r1.
            warnings.push_back(Quoted(text::Trim(token[static_cast<std::size_t>(k)])) +
                               " is not a register (%r0 to %r31): it is encoded as %r" + std::to_string(n & 31));
        }
        return n;
    };
    const auto numberAt = [&](int k) {
        if (std::string w = NumberWarning(token[static_cast<std::size_t>(k)]); !w.empty()) {
            warnings.push_back(std::move(w));
        }
        return ReadNumber(token[static_cast<std::size_t>(k)]);
    };
    const auto labelAt = [&](int k) {
        const std::string& name = token[static_cast<std::size_t>(k)];
        // An undefined label is a warning, not a failure, so the line still yields a word and the
        // addresses of the lines after it do not shift.
        const std::int32_t target = LabelAddress(name);
        if (target == -1) {
            warnings.push_back(name.empty() ? Quoted(mnemonic->name) + " names no label: it is encoded as a jump to -1"
                                            : "no label " + Quoted(name) + " is defined: " + Quoted(mnemonic->name) +
                                                  " is encoded as a jump to -1");
        }
        return target;
    };
    if (given > wanted.count) {
        // Token 0 is the mnemonic, so index wanted.count + 1 is the first surplus operand. It
        // exists here because `given` exceeds the wanted count.
        warnings.push_back(Quoted(mnemonic->name) + " takes " + std::to_string(wanted.count) +
                           (wanted.count == 1 ? " operand" : " operands") + ": " +
                           Quoted(token[static_cast<std::size_t>(wanted.count + 1)]) + " and any after it are ignored");
    }

    // Clearing first is what lets InsertField work by OR alone; fields a form does not set, such
    // as the annul bit of a branch, stay zero.
    word = 0;
    switch (mnemonic->form) {
        case Form::Call: {
            const std::int32_t target = labelAt(1);
            InsertField(word, mnemonic->op, 30, 31);
            // A call holds the absolute word index, not a distance: a label at byte 24 gives 6.
            InsertField(word, target / 4, 0, 29);
            break;
        }
        case Form::Branch: {
            // Held in 64 bits so that the subtraction below cannot overflow. For "bne L0" at
            // address 12 it gives (0 - 12 - 4) / 4 = -4, stored in 22 bits as 0x3FFFFC, and the
            // whole word is 0x12BFFFFC.
            const std::int64_t target = labelAt(1);
            // Division rounds toward zero; the quotient always fits 32 bits.
            const auto displacement = static_cast<std::int32_t>((target - address - 4) / 4);
            InsertField(word, mnemonic->op, 30, 31);
            InsertField(word, mnemonic->code, 25, 28);
            InsertField(word, kOp2Branch, 22, 24);
            InsertField(word, displacement, 0, 21);
            break;
        }
        case Form::Sethi: {
            const std::int32_t value = numberAt(1);
            const std::int32_t rd = registerAt(2);
            if (rd == -1) {
                return -1;
            }
            InsertField(word, mnemonic->op, 30, 31);
            InsertField(word, rd, 25, 29);
            InsertField(word, kOp2Sethi, 22, 24);
            // The masked value in the warning is exactly what InsertField stores: 4194304 holds 0,
            // and -1 holds 4194303.
            if (value < 0 || value > 0x3FFFFF) {
                warnings.push_back(std::to_string(value) +
                                   " does not fit the 22-bit number field (0 to 4194303): it holds " +
                                   std::to_string(value & 0x3FFFFF));
            }
            InsertField(word, value, 0, 21);
            break;
        }
        case Form::Jmpl: {
            // Both registers are read before either is tested, so an out-of-range one still gives
            // its warning when the other is missing.
            const std::int32_t rs1 = registerAt(1);
            const std::int32_t rd = registerAt(2);
            if (rs1 == -1 || rd == -1) {
                return -1;
            }
            InsertField(word, mnemonic->op, 30, 31);
            InsertField(word, rd, 25, 29);
            InsertField(word, mnemonic->code, 19, 24);
            InsertField(word, rs1, 14, 18);
            break;
        }
        case Form::Arithmetic: {
            const std::int32_t rs1 = registerAt(1);
            // Read directly and not through registerAt, because -1 is no failure here: it means
            // that the operand is a number.
            const std::int32_t second = RegisterNumber(token[2]);
            if (second < -1 || second > 31) static_cast<void>(registerAt(2));  // the warning of %r32
            const std::int32_t rd = registerAt(3);
            if (rs1 == -1 || rd == -1) {
                return -1;
            }
            InsertField(word, mnemonic->op, 30, 31);
            InsertField(word, rd, 25, 29);
            InsertField(word, mnemonic->code, 19, 24);
            InsertField(word, rs1, 14, 18);
            if (second >= 0) {
                InsertField(word, second, 0, 4);  // i = 0
            } else {
                // Bit 13 tells the processor that the low 13 bits are a signed number. "add %r1,
                // -1, %r3" gives rd 3, rs1 1, this bit and 0x1FFF, together 0x86007FFF.
                InsertField(word, 1, 13, 13);
                const std::int32_t value = numberAt(2);
                if (value < -4096 || value > 4095) {
                    // Sign-extends the low 13 bits to show the value the processor will see: 5000
                    // ^ 4096 is 904, and 904 - 4096 is -3192.
                    const std::int32_t held = ((value & 0x1FFF) ^ 0x1000) - 0x1000;
                    warnings.push_back(std::to_string(value) +
                                       " does not fit the 13-bit number field (-4096 to 4095): it holds " +
                                       std::to_string(held));
                }
                InsertField(word, value, 0, 12);
            }
            break;
        }
    }
    return 0;
}

}  // namespace velatrix
