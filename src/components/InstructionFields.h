#pragma once
// Fields of a 32-bit instruction word (bit 31 most significant), as the
// decode-stage units read them.
//
//   op   31..30  0 branch/sethi, 1 call, 2 arithmetic/logic/jumps, 3 memory
//   rd   29..25  destination register
//   cond 28..25  branch condition (op 0)
//   op2  24..22  op 0 sub-format: 2 branch, 4 sethi
//   op3  24..19  operation (op 2 and 3)
//   rs1  18..14  first source register
//   i    13      second operand is the 13-bit immediate
//   rs2   4..0   second source register

#include <cstdint>

namespace velatrix::field {

constexpr std::uint32_t bits(std::uint32_t w, unsigned lo, unsigned hi) {
    return (w >> lo) & ((hi - lo == 31) ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1u));
}
constexpr std::int32_t op(std::uint32_t w) { return static_cast<std::int32_t>(bits(w, 30, 31)); }
constexpr std::int32_t rd(std::uint32_t w) { return static_cast<std::int32_t>(bits(w, 25, 29)); }
constexpr std::int32_t cond(std::uint32_t w) { return static_cast<std::int32_t>(bits(w, 25, 28)); }
constexpr std::int32_t op2(std::uint32_t w) { return static_cast<std::int32_t>(bits(w, 22, 24)); }
constexpr std::int32_t op3(std::uint32_t w) { return static_cast<std::int32_t>(bits(w, 19, 24)); }
constexpr std::int32_t rs1(std::uint32_t w) { return static_cast<std::int32_t>(bits(w, 14, 18)); }
constexpr std::int32_t i(std::uint32_t w) { return static_cast<std::int32_t>(bits(w, 13, 13)); }
constexpr std::int32_t rs2(std::uint32_t w) { return static_cast<std::int32_t>(bits(w, 0, 4)); }

}  // namespace velatrix::field
