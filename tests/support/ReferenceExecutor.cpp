/*
 * Runs a program one 32-bit word at a time on plain state: registers, byte memory, condition codes
 * and the pc/npc pair. Each step fetches the word at pc, splits it into fields, carries it out
 * according to its top two bits, then moves npc into pc and the computed successor into npc.
 * Instruction results reach the registers through write, which leaves register 0 alone, and loads
 * and stores go through readWord and writeWord, which check the address range. Sums, differences
 * and products are formed on unsigned values, so they wrap where signed arithmetic would be
 * undefined.
 */
#include "support/ReferenceExecutor.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace velatrix {

namespace {

std::uint32_t bits(std::uint32_t w, unsigned lo, unsigned n) { return (w >> lo) & ((1u << n) - 1u); }

// The mask lets callers pass a whole instruction word. Bit 12 is the sign: 0x0FFF gives 4095,
// 0x1000 gives -4096 and 0x1FFF gives -1.
std::int32_t signExtend13(std::uint32_t v) {
    v &= 0x1FFFu;
    return (v & 0x1000u) ? static_cast<std::int32_t>(v | 0xFFFFE000u) : static_cast<std::int32_t>(v);
}

std::int32_t add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

ReferenceExecutor::ReferenceExecutor(std::vector<std::uint32_t> program, std::vector<std::uint8_t> data)
    : program_(std::move(program)) {
    for (std::size_t k = 0; k < data.size() && k < memory.size(); ++k) memory[k] = data[k];
}

std::uint32_t ReferenceExecutor::fetch(std::uint32_t address) const {
    const std::uint32_t index = address / 4;
    // A misaligned address or one past the program yields 0, which step decodes as op 0 with op2 0
    // and so carries out without effect.
    return (address % 4 == 0 && index < program_.size()) ? program_[index] : 0u;
}

std::int32_t ReferenceExecutor::readWord(std::int32_t a) const {
    // The last word starts at 9996 and covers bytes 9996..9999. Comparing against kMemory - 4
    // avoids the overflow that a + 4 could cause. Alignment is not required.
    if (a < 0 || a > kMemory - 4) return 0;
    const auto* p = &memory[static_cast<std::size_t>(a)];
    return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                     (std::uint32_t{p[2]} << 8) | p[3]);
}

void ReferenceExecutor::writeWord(std::int32_t a, std::int32_t value) {
    if (a < 0 || a > kMemory - 4) return;
    const auto v = static_cast<std::uint32_t>(value);
    auto* p = &memory[static_cast<std::size_t>(a)];
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void ReferenceExecutor::write(std::uint32_t rd, std::int32_t value) {
    if (rd != 0) registers[rd] = value;
}

void ReferenceExecutor::step() {
    const std::uint32_t w = fetch(pc);
    if (accessLog != nullptr) accessLog->push_back({true, false, pc});
    std::uint32_t next = npc + 4;  // where control goes after the delay slot
    const std::uint32_t op = bits(w, 30, 2), rd = bits(w, 25, 5), op3 = bits(w, 19, 6);
    const std::uint32_t rs1 = bits(w, 14, 5), rs2 = bits(w, 0, 5);
    const bool immediate = bits(w, 13, 1) != 0;

    if (op == 1) {  // call: link = own address + 4, absolute word target
        write(15, static_cast<std::int32_t>(pc + 4));
        // The shift pushes out the two op bits and turns a word number into bytes: 0x4000000A
        // gives address 40.
        next = w << 2;
    } else if (op == 0) {
        const std::uint32_t op2 = bits(w, 22, 3);
        if (op2 == 4) {  // sethi
            write(rd, static_cast<std::int32_t>(bits(w, 0, 22) << 10));
        } else if (op2 == 2) {
            const bool z = (icc & 4) != 0, n = (icc & 8) != 0;
            bool taken = false;
            switch (bits(w, 25, 4)) {
                case 1: taken = z; break;      // be
                case 6: taken = n; break;      // bneg
                case 8: taken = true; break;   // ba
                case 9: taken = !z; break;     // bne
                default: taken = false; break; // ble, bcs, bvs, bcc, bvc: never
            }
            std::uint32_t disp = bits(w, 0, 22);
            // Bit 21 is the sign. A field of 0x3FFFFF becomes -1, so a taken branch at 24 goes to
            // 24 + 4 - 4 = 24, itself.
            if (disp & 0x200000u) disp |= 0xFFC00000u;
            if (taken) next = pc + 4 + (disp << 2);
        }
    } else if (op == 3) {
        // loads and stores always add the 13-bit field
        const std::int32_t address = add(registers[rs1], signExtend13(w));
        // Logged before the access and without a range check, so an address that readWord or
        // writeWord turns down still appears.
        if (accessLog != nullptr && (op3 == 8 || op3 == 4))
            accessLog->push_back({false, op3 == 4, static_cast<std::uint32_t>(address)});
        if (op3 == 8) write(rd, readWord(address));
        else if (op3 == 4) writeWord(address, registers[rd]);
    } else {  // op 2
        if (op3 == 0x38) {  // jmpl: target read before the link is written
            next = static_cast<std::uint32_t>(registers[rs1]);
            write(rd, static_cast<std::int32_t>(pc + 4));
        } else if (op3 < 0x30) {
            const std::int32_t a = registers[rs1];
            const std::int32_t b = immediate ? signExtend13(w) : registers[rs2];
            const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
            std::int32_t r = 0;
            switch (op3 & 0x2F) {  // the cc forms compute like their plain forms
                case 0x00: r = add(a, b); break;                                           // add
                case 0x01: case 0x03: case 0x07: case 0x0A: case 0x0E: r = a & b; break;  // and, xor, xnor, umul, udiv
                case 0x02: r = a | b; break;                                                // or
                case 0x04: r = static_cast<std::int32_t>(ua - ub); break;                   // sub
                case 0x06: r = ~(a | b); break;                                             // orn
                case 0x0B: r = static_cast<std::int32_t>(ua * ub); break;                   // smul
                case 0x0D: r = ~(a & b); break;                                             // andn
                case 0x0F:                                                                  // sdiv
                    // Both special cases must be tested before a / b, because C++ leaves division
                    // by zero and the minimum divided by -1 undefined.
                    r = (b == 0) ? 0
                        : (a == std::numeric_limits<std::int32_t>::min() && b == -1) ? a
                                                                                     : a / b;
                    break;
                case 0x25: r = static_cast<std::int32_t>(ua << (ub & 31u)); break;          // sll
                case 0x26: r = a >> (ub & 31u); break;                                      // srl (arithmetic)
                case 0x27: r = a & b; break;                                                // sra
                default: throw std::logic_error("reference executor: op3 not generated");
            }
            // The codes come from the wrapped result: subcc (0x14) of 5 and 5 gives 0, so icc
            // becomes 4 and a following be is taken.
            if (op3 >= 0x10 && op3 <= 0x1F) icc = r < 0 ? 8 : (r == 0 ? 4 : 0);
            write(rd, r);
        }
        // save, restore and the other op3 0x30..0x3F: no effect
    }
    pc = npc;
    npc = next;
}

int ReferenceExecutor::runToEnd(int limit) {
    int executed = 0;
    const auto end = static_cast<std::uint32_t>(program_.size() * 4);
    // Testing npc too keeps the run going when a delay slot lies past the end but the transfer
    // leads back inside. The limit ends programs that loop.
    while ((pc < end || npc < end) && executed < limit) {
        step();
        ++executed;
    }
    return executed;
}

}  // namespace velatrix
