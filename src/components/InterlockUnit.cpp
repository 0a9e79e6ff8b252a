/*
 * Decodes which registers an instruction word reads and stalls while an instruction further on has
 * yet to write one of them. registersRead turns the word into a short list, and compute checks
 * each entry against the destinations in execute and in memory. The two enables and the bubble
 * select all follow from that one result.
 */
#include "components/InterlockUnit.h"

#include <utility>

#include "components/ControlUnit.h"
#include "components/InstructionFields.h"

namespace velatrix {

int registersRead(std::uint32_t w, std::array<std::int32_t, 3>& registers) {
    // Unused places stay -1, which no 5-bit register field can yield.
    registers.fill(-1);
    int n = 0;
    auto add = [&](std::int32_t r) { registers[static_cast<std::size_t>(n++)] = r; };
    const std::int32_t op = field::op(w);
    const std::int32_t op3 = field::op3(w);
    if (op == 2) {
        if (op3 == 0x38) {
            add(field::rs1(w));
        } else if (op3 < 0x30) {
            add(field::rs1(w));
            if (field::i(w) == 0) add(field::rs2(w));
        }
    } else if (op == 3) {
        if (op3 == 8) {
            add(field::rs1(w));
        } else if (op3 == 4) {
            add(field::rs1(w));
            add(field::rd(w));
        }
    }
    return n;
}

InterlockUnit::InterlockUnit(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 5, 0) {
    InterlockUnit::reset();
}

void InterlockUnit::reset() {
    setOutput(0, 1);
    setOutput(1, 1);
    setOutput(2, 0);
}

void InterlockUnit::compute() {
    std::array<std::int32_t, 3> reads{};
    const int n = registersRead(static_cast<std::uint32_t>(in(0)), reads);
    const bool exWrites = (in(1) & control::kRegWrite) != 0;
    const bool memWrites = (in(3) & control::kRegWrite) != 0;
    bool stall = false;
    for (int k = 0; k < n; ++k) {
        const std::int32_t r = reads[static_cast<std::size_t>(k)];
        if (r == 0) continue;
        // If the word reads registers 3 and 5, in(2) is 5 and exWrites is true, the second pass
        // sets the stall.
        if ((exWrites && in(2) == r) || (memWrites && in(4) == r)) stall = true;
    }
    setOutput(0, stall ? 0 : 1);
    setOutput(1, stall ? 0 : 1);
    setOutput(2, stall ? 1 : 0);
}

}  // namespace velatrix
