// Encoding of one instruction line into a 32-bit instruction word. The
// mnemonic table and the field layout are in InstructionSet.h.
#include <cstdint>
#include <string>
#include <string_view>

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

// Scans the table for an exact, case-sensitive match. The returned pointer refers to the constant
// table and so stays valid for the whole run; no entry has an empty name, so a line without tokens
// gives null.
const Mnemonic* FindMnemonic(std::string_view name) {
    for (const Mnemonic& m : kMnemonics) {
        if (m.name == name) {
            return &m;
        }
    }
    return nullptr;
}

}  // namespace

// Returns the number after "%r", or -1 when the prefix is absent. EncodeInstruction uses that -1
// both to refuse a bad operand and to recognise an immediate one: "%r17" gives 17, "17" gives -1.
std::int32_t Assembler::RegisterNumber(std::string_view text) {
    text = text::Trim(text);
    if (text.size() < 2 || text[0] != '%' || text[1] != 'r') {
        return -1;
    }
    return ReadNumber(text.substr(2));
}

// Combines by OR, so the target bits must still be zero; EncodeInstruction clears the word first
// and fills each field once. Masking gives negative values their two's complement form: -3 in bits
// 0 to 21 becomes 0x3FFFFD.
void Assembler::InsertField(std::uint32_t& word, std::int32_t value, int lo, int hi) {
    if (lo < 0 || hi > 31 || lo > hi) {
        return;
    }
    const int width = hi - lo + 1;
    // A full-width field needs its own case, because shifting a 32-bit value by 32 is undefined.
    const std::uint32_t mask = width == 32 ? ~0u : (1u << width) - 1u;
    word |= (static_cast<std::uint32_t>(value) & mask) << lo;
}

std::int32_t Assembler::LabelAddress(std::string_view name) const {
    // The count is clamped to 0..kMaxLabels so that the loop stays inside the label arrays.
    const std::int32_t count = m_labelCount < 0 ? 0 : (m_labelCount > kMaxLabels ? kMaxLabels : m_labelCount);
    for (std::int32_t k = 0; k < count; ++k) {
        if (m_labelNames[static_cast<std::size_t>(k)] == name) {
            return m_labelAddresses[static_cast<std::size_t>(k)];
        }
    }
    return -1;
}

// Unlike LabelAddress, this looks in one section only and reports a missing label as empty rather
// than as -1.
std::optional<std::int32_t> Assembler::labelAddressIn(std::string_view name, bool inCode) const {
    for (std::int32_t i = 0; i < m_labelCount && i < kMaxLabels; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (m_labelInCode[k] == inCode && m_labelNames[k] == name) return m_labelAddresses[k];
    }
    return std::nullopt;
}

// Returns 0 on success and -1 on failure. An unknown mnemonic leaves word untouched, while a bad
// register leaves it at zero.
std::int32_t Assembler::EncodeInstruction(std::string line, std::int32_t address, std::uint32_t& word) const {
    TokenizedLine parsed;
    TokenizeLine(std::move(line), parsed);
    const auto& token = parsed.tokens;  // tokens the line lacks are empty text

    const Mnemonic* mnemonic = FindMnemonic(token[0]);
    if (mnemonic == nullptr) {
        return -1;
    }

    word = 0;
    switch (mnemonic->form) {
        case Form::Call: {
            const std::int32_t target = LabelAddress(token[1]);
            InsertField(word, mnemonic->op, 30, 31);
            InsertField(word, target / 4, 0, 29);
            break;
        }
        case Form::Branch: {
            // The 64-bit type keeps the subtraction from overflowing. A branch at 100 to a label
            // at 88 gives (88 - 100 - 4) / 4 = -4.
            const std::int64_t target = LabelAddress(token[1]);
            // Division rounds toward zero; the quotient always fits 32 bits.
            const auto displacement = static_cast<std::int32_t>((target - address - 4) / 4);
            InsertField(word, mnemonic->op, 30, 31);
            InsertField(word, mnemonic->code, 25, 28);
            InsertField(word, kOp2Branch, 22, 24);
            InsertField(word, displacement, 0, 21);
            break;
        }
        case Form::Sethi: {
            // The operand goes into imm22 unshifted: "sethi 5, %r1" encodes as 0x03000005.
            const std::int32_t value = ReadNumber(token[1]);
            const std::int32_t rd = RegisterNumber(token[2]);
            if (rd == -1) {
                return -1;
            }
            InsertField(word, mnemonic->op, 30, 31);
            InsertField(word, rd, 25, 29);
            InsertField(word, kOp2Sethi, 22, 24);
            InsertField(word, value, 0, 21);
            break;
        }
        case Form::Jmpl: {
            const std::int32_t rs1 = RegisterNumber(token[1]);
            const std::int32_t rd = RegisterNumber(token[2]);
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
            const std::int32_t rs1 = RegisterNumber(token[1]);
            // A result of -1 is no error here but selects the immediate form: in "add %r1, -5,
            // %r3" bit 13 is set and simm13 holds 0x1FFB.
            const std::int32_t second = RegisterNumber(token[2]);
            const std::int32_t rd = RegisterNumber(token[3]);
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
                InsertField(word, 1, 13, 13);
                InsertField(word, ReadNumber(token[2]), 0, 12);
            }
            break;
        }
    }
    return 0;
}

}  // namespace velatrix
