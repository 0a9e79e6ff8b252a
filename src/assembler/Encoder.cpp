// Encoding of one instruction line into a 32-bit instruction word.
//
// Field layout (bit 31 is the most significant):
//   call    op=1 (31-30), disp30 (29-0): the target's absolute word index
//   branch  op=0, a=0 (29), cond (28-25), op2=2 (24-22), disp22 (21-0):
//           words from the instruction after the branch to the target
//   sethi   op=0, rd (29-25), op2=4 (24-22), imm22 (21-0)
//   format 3  op=2 or 3, rd (29-25), op3 (24-19), rs1 (18-14), i (13),
//           then rs2 (4-0) when i=0 or simm13 (12-0) when i=1
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "assembler/Assembler.h"
#include "assembler/TextHelpers.h"

namespace velatrix {
namespace {

enum class Form { Arithmetic, Sethi, Branch, Call, Jmpl };

struct Mnemonic {
    std::string_view name;
    Form form;
    std::int32_t op;    // bits 31-30
    std::int32_t code;  // op3 for format 3, cond for a branch, unused otherwise
};

// ld uses op3 8, andn 13 and andncc 29; the processor decodes exactly these.
constexpr std::array<Mnemonic, 52> kMnemonics{{
    {"ldsb", Form::Arithmetic, 3, 9},    {"ldsh", Form::Arithmetic, 3, 10},
    {"ld", Form::Arithmetic, 3, 8},      {"ldub", Form::Arithmetic, 3, 1},
    {"lduh", Form::Arithmetic, 3, 2},    {"ldd", Form::Arithmetic, 3, 3},
    {"stb", Form::Arithmetic, 3, 5},     {"sth", Form::Arithmetic, 3, 6},
    {"st", Form::Arithmetic, 3, 4},      {"std", Form::Arithmetic, 3, 7},
    {"swap", Form::Arithmetic, 3, 15},   {"sethi", Form::Sethi, 0, 0},
    {"add", Form::Arithmetic, 2, 0},     {"and", Form::Arithmetic, 2, 1},
    {"andn", Form::Arithmetic, 2, 13},   {"or", Form::Arithmetic, 2, 2},
    {"orn", Form::Arithmetic, 2, 6},     {"udiv", Form::Arithmetic, 2, 14},
    {"umul", Form::Arithmetic, 2, 10},   {"smul", Form::Arithmetic, 2, 11},
    {"sdiv", Form::Arithmetic, 2, 15},   {"sub", Form::Arithmetic, 2, 4},
    {"xor", Form::Arithmetic, 2, 3},     {"xnor", Form::Arithmetic, 2, 7},
    {"sll", Form::Arithmetic, 2, 37},    {"srl", Form::Arithmetic, 2, 38},
    {"sra", Form::Arithmetic, 2, 39},    {"addcc", Form::Arithmetic, 2, 16},
    {"andcc", Form::Arithmetic, 2, 17},  {"andncc", Form::Arithmetic, 2, 29},
    {"orcc", Form::Arithmetic, 2, 18},   {"orncc", Form::Arithmetic, 2, 22},
    {"udivcc", Form::Arithmetic, 2, 30}, {"umulcc", Form::Arithmetic, 2, 26},
    {"smulcc", Form::Arithmetic, 2, 27}, {"sdivcc", Form::Arithmetic, 2, 31},
    {"subcc", Form::Arithmetic, 2, 20},  {"xorcc", Form::Arithmetic, 2, 19},
    {"xnorcc", Form::Arithmetic, 2, 23}, {"ba", Form::Branch, 0, 8},
    {"bne", Form::Branch, 0, 9},         {"be", Form::Branch, 0, 1},
    {"ble", Form::Branch, 0, 2},         {"bcc", Form::Branch, 0, 13},
    {"bcs", Form::Branch, 0, 5},         {"bneg", Form::Branch, 0, 6},
    {"bvc", Form::Branch, 0, 15},        {"bvs", Form::Branch, 0, 7},
    {"call", Form::Call, 1, 0},          {"jmpl", Form::Jmpl, 2, 56},
    {"save", Form::Arithmetic, 2, 60},   {"restore", Form::Arithmetic, 2, 61},
}};

constexpr std::int32_t kOp2Branch = 2;
constexpr std::int32_t kOp2Sethi = 4;

const Mnemonic* FindMnemonic(std::string_view name) {
    for (const Mnemonic& m : kMnemonics) {
        if (m.name == name) {
            return &m;
        }
    }
    return nullptr;
}

}  // namespace

std::int32_t Assembler::RegisterNumber(std::string_view text) {
    text = text::Trim(text);
    if (text.size() < 2 || text[0] != '%' || text[1] != 'r') {
        return -1;
    }
    return ReadNumber(text.substr(2));
}

void Assembler::InsertField(std::uint32_t& word, std::int32_t value, int lo, int hi) {
    if (lo < 0 || hi > 31 || lo > hi) {
        return;
    }
    const int width = hi - lo + 1;
    const std::uint32_t mask = width == 32 ? ~0u : (1u << width) - 1u;
    word |= (static_cast<std::uint32_t>(value) & mask) << lo;
}

std::int32_t Assembler::LabelAddress(std::string_view name) const {
    const std::int32_t count = m_labelCount < 0 ? 0 : (m_labelCount > kMaxLabels ? kMaxLabels : m_labelCount);
    for (std::int32_t k = 0; k < count; ++k) {
        if (m_labelNames[static_cast<std::size_t>(k)] == name) {
            return m_labelAddresses[static_cast<std::size_t>(k)];
        }
    }
    return -1;
}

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
