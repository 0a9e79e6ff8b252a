#pragma once
// The 52 mnemonics and their fixed fields, shared by the encoder and the
// disassembler so that the two directions cannot drift apart.
//
// Field layout (bit 31 is the most significant):
//   call    op=1 (31-30), disp30 (29-0): the target's absolute word index
//   branch  op=0, a=0 (29), cond (28-25), op2=2 (24-22), disp22 (21-0):
//           words from the instruction after the branch to the target
//   sethi   op=0, rd (29-25), op2=4 (24-22), imm22 (21-0)
//   format 3  op=2 or 3, rd (29-25), op3 (24-19), rs1 (18-14), i (13),
//           then rs2 (4-0) and bits 12-5 zero when i=0, or simm13 (12-0)
//           when i=1

#include <array>
#include <cstdint>
#include <string_view>

namespace velatrix::isa {

enum class Form : std::uint8_t { Arithmetic, Sethi, Branch, Call, Jmpl };

struct Mnemonic {
    std::string_view name;
    Form form;
    std::int32_t op;    // bits 31-30
    std::int32_t code;  // op3 for format 3, cond for a branch, unused otherwise
};

// ld uses op3 8, andn 13 and andncc 29; the processor decodes exactly these.
// No two entries share an (op, op3) pair or a branch condition.
inline constexpr std::array<Mnemonic, 52> kMnemonics{{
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

inline constexpr std::int32_t kOp2Branch = 2;
inline constexpr std::int32_t kOp2Sethi = 4;

}  // namespace velatrix::isa
