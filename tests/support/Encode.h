#pragma once
// Hand encoders for instruction words, so that the simulation tests do not
// depend on the assembler. Field layout as the decode stage reads it.

#include <cstdint>

namespace velatrix::encode {

enum Op3 : std::uint32_t {
    ADD = 0x00, AND = 0x01, OR = 0x02, XOR = 0x03, SUB = 0x04, ORN = 0x06, XNOR = 0x07,
    UMUL = 0x0A, SMUL = 0x0B, ANDN = 0x0D, UDIV = 0x0E, SDIV = 0x0F,
    ADDCC = 0x10, ANDCC = 0x11, ORCC = 0x12, XORCC = 0x13, SUBCC = 0x14, ORNCC = 0x16, XNORCC = 0x17,
    UMULCC = 0x1A, SMULCC = 0x1B, ANDNCC = 0x1D, UDIVCC = 0x1E, SDIVCC = 0x1F,
    SLL = 0x25, SRL = 0x26, SRA = 0x27, JMPL = 0x38, SAVE = 0x3C, RESTORE = 0x3D,
};
enum Cond : std::uint32_t { BE = 1, BLE = 2, BCS = 5, BNEG = 6, BVS = 7, BA = 8, BNE = 9, BCC = 13, BVC = 15 };

constexpr std::uint32_t f(std::uint32_t v, unsigned lo, unsigned width) {
    return (v & ((width == 32) ? 0xFFFFFFFFu : ((1u << width) - 1u))) << lo;
}
// op 2, register form: rd = rs1 OP rs2
constexpr std::uint32_t rr(std::uint32_t op3, std::uint32_t rs1, std::uint32_t rs2, std::uint32_t rd) {
    return f(2, 30, 2) | f(rd, 25, 5) | f(op3, 19, 6) | f(rs1, 14, 5) | f(rs2, 0, 5);
}
// op 2, immediate form: rd = rs1 OP simm13
constexpr std::uint32_t ri(std::uint32_t op3, std::uint32_t rs1, std::int32_t imm, std::uint32_t rd) {
    return f(2, 30, 2) | f(rd, 25, 5) | f(op3, 19, 6) | f(rs1, 14, 5) | f(1, 13, 1) |
           f(static_cast<std::uint32_t>(imm), 0, 13);
}
constexpr std::uint32_t ld(std::uint32_t rs1, std::int32_t imm, std::uint32_t rd) {
    return f(3, 30, 2) | f(rd, 25, 5) | f(8, 19, 6) | f(rs1, 14, 5) | f(1, 13, 1) | f(static_cast<std::uint32_t>(imm), 0, 13);
}
constexpr std::uint32_t st(std::uint32_t rs1, std::int32_t imm, std::uint32_t rd) {
    return f(3, 30, 2) | f(rd, 25, 5) | f(4, 19, 6) | f(rs1, 14, 5) | f(1, 13, 1) | f(static_cast<std::uint32_t>(imm), 0, 13);
}
constexpr std::uint32_t sethi(std::uint32_t imm22, std::uint32_t rd) {
    return f(rd, 25, 5) | f(4, 22, 3) | f(imm22, 0, 22);
}
// disp22 counts words from the instruction after the branch
constexpr std::uint32_t branch(std::uint32_t cond, std::int32_t disp22) {
    return f(cond, 25, 4) | f(2, 22, 3) | f(static_cast<std::uint32_t>(disp22), 0, 22);
}
// disp30 is the absolute word index of the target
constexpr std::uint32_t call(std::uint32_t disp30) { return f(1, 30, 2) | f(disp30, 0, 30); }
constexpr std::uint32_t jmpl(std::uint32_t rs1, std::uint32_t rd) {
    return f(2, 30, 2) | f(rd, 25, 5) | f(JMPL, 19, 6) | f(rs1, 14, 5);
}
constexpr std::uint32_t nop() { return rr(ADD, 0, 0, 0); }

}  // namespace velatrix::encode
