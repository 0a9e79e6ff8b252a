#include "components/BranchUnit.h"

#include <array>
#include <cstddef>
#include <utility>

#include "components/InstructionFields.h"

namespace velatrix {

BranchUnit::BranchUnit(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 2, 0) {}

namespace {

constexpr bool holds(std::int32_t cond, std::int32_t icc) {
    const bool z = (icc & 4) != 0;
    const bool n = (icc & 8) != 0;
    switch (cond) {
        case 1: return z;
        case 6: return n;
        case 8: return true;
        case 9: return !z;
        default: return false;
    }
}

// The evaluation's answer for each condition (0..15) and each N, Z pair,
// made by holds() at compile time: one lookup, no branch on the condition.
constexpr std::array<std::array<std::int32_t, 4>, 16> kHolds = [] {
    std::array<std::array<std::int32_t, 4>, 16> table{};
    for (std::size_t cond = 0; cond < 16; ++cond) {
        for (std::size_t nz = 0; nz < 4; ++nz) {
            table[cond][nz] = holds(static_cast<std::int32_t>(cond), static_cast<std::int32_t>(nz << 2)) ? 1 : 0;
        }
    }
    return table;
}();

}  // namespace

bool BranchUnit::conditionHolds(std::int32_t cond, std::int32_t icc) { return holds(cond, icc); }

void BranchUnit::compute() {
    const auto cond = static_cast<std::size_t>(field::cond(static_cast<std::uint32_t>(in(0))));
    const auto nz = static_cast<std::size_t>((in(1) >> 2) & 3);  // bit 3 N, bit 2 Z
    setOutput(0, kHolds[cond][nz]);
}

}  // namespace velatrix
