// The output contract of the evaluating units, on random and edge-case
// inputs: an evaluation's changed mask names exactly the output slots whose
// value it changed (the fast scheduler wakes readers by that mask alone), the
// unused slots of the control and forwarding units end at 0 whatever they held,
// and the memory's word accesses match a plain byte-array model.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Harness.h"
#include "components/Alu.h"
#include "components/BranchUnit.h"
#include "components/ControlUnit.h"
#include "components/ForwardingUnit.h"
#include "components/HazardUnit.h"
#include "components/Memory.h"
#include "components/RegisterFile.h"

namespace velatrix {
namespace {

using testing::Inputs;

// Mostly values where units branch: small register numbers and codes, the
// ends of the int32 range, the memory's and the register file's bounds.
std::int32_t edgeValue(std::mt19937& rng) {
    static constexpr std::int32_t kEdges[] = {0, 1, 2, 3, 4, 5, 8, 9, 15, 16, 17, 31, 32, -1, -2,
                                              INT32_MIN, INT32_MIN + 1, INT32_MAX, 511, 512, 9996, 9997};
    switch (rng() % 3) {
        case 0: return kEdges[rng() % std::size(kEdges)];
        case 1: return static_cast<std::int32_t>(rng() % 8);
        default: return static_cast<std::int32_t>(rng());
    }
}

std::uint32_t slotsThatDiffer(const std::array<std::int32_t, Component::kSlots>& before,
                              const std::array<std::int32_t, Component::kSlots>& after) {
    std::uint32_t mask = 0;
    for (int k = 0; k < Component::kSlots; ++k) {
        if (before[static_cast<std::size_t>(k)] != after[static_cast<std::size_t>(k)]) mask |= 1u << k;
    }
    return mask;
}

TEST(ChangedSlotsTest, EachUnitsMaskNamesExactlyTheSlotsItsEvaluationChanged) {
    struct Unit {
        std::unique_ptr<Component> c;
        int firstUnused;  // slots firstUnused..14 end at 0; 15: no such slots
    };
    std::vector<Unit> units;
    units.push_back({std::make_unique<Alu>(2, 0, "ALU"), 15});
    units.push_back({std::make_unique<ControlUnit>(1, 0, "ControlUnit"), 4});
    units.push_back({std::make_unique<ForwardingUnit>(0, 0, "ForwardingUnit"), 4});
    units.push_back({std::make_unique<HazardUnit>(1, 0, "Hazard Unit"), 15});
    units.push_back({std::make_unique<BranchUnit>(1, 0, "Branch Unit"), 15});
    units.push_back({std::make_unique<RegisterFile>(2, 0, "ScratchPad"), 15});
    units.push_back({std::make_unique<Memory>(2, 0, "Dmemory"), 15});
    std::mt19937 rng(22);
    for (Unit& u : units) {
        SCOPED_TRACE(u.c->name);
        Component& c = *u.c;
        Inputs in;
        in.wire(c);
        for (int trial = 0; trial < 20000; ++trial) {
            for (int k = 0; k < c.inputCount; ++k) in.cells[static_cast<std::size_t>(k)] = edgeValue(rng);
            // Usually the outputs are what the last evaluation left; now and
            // then the unused slots, or every slot, hold something else.
            switch (rng() % 8) {
                case 0: c.outputs.fill(77); break;
                case 1: c.outputs[static_cast<std::size_t>(4 + rng() % 11)] = edgeValue(rng); break;
                case 2: c.outputs.fill(0); break;
                default: break;
            }
            const auto before = c.outputs;
            c.changed = 0;  // as the scheduler does before every evaluation
            c.compute();
            ASSERT_EQ(c.changed, slotsThatDiffer(before, c.outputs)) << "trial " << trial;
            for (int k = u.firstUnused; k < Component::kSlots; ++k) {
                ASSERT_EQ(c.out(k), 0) << "slot " << k << ", trial " << trial;
            }
        }
    }
}

TEST(ChangedSlotsTest, MemoryWordsMatchAPlainByteArray) {
    Memory m(2, 0, "Dmemory");
    Inputs in;
    in.wire(m);
    std::array<std::uint8_t, Memory::kSize> bytes{};
    std::mt19937 rng(7);
    // Addresses around both ends of the storage, and anywhere.
    const auto address = [&rng]() -> std::int32_t {
        switch (rng() % 4) {
            case 0: return static_cast<std::int32_t>(rng() % 12) - 4;
            case 1: return 9990 + static_cast<std::int32_t>(rng() % 14);
            case 2: return static_cast<std::int32_t>(rng());
            default: return static_cast<std::int32_t>(rng() % 10000);
        }
    };
    std::int32_t lastRead = 0;
    for (int trial = 0; trial < 50000; ++trial) {
        const std::int32_t op = static_cast<std::int32_t>(rng() % 4), a = address();
        const auto value = static_cast<std::int32_t>(rng());
        in.set({op, a, value});
        m.compute();
        const bool inside = a >= 0 && a <= Memory::kSize - 4;  // bytes a..a+3
        if (op == Memory::kWrite && inside) {
            const auto v = static_cast<std::uint32_t>(value);
            for (int i = 0; i < 4; ++i) {
                bytes[static_cast<std::size_t>(a + i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
            }
        }
        if (op == Memory::kRead) {
            std::uint32_t w = 0;
            for (int i = 0; inside && i < 4; ++i) w = (w << 8) | bytes[static_cast<std::size_t>(a + i)];
            lastRead = static_cast<std::int32_t>(w);
        }
        ASSERT_EQ(m.out(0), lastRead) << "trial " << trial << ", operation " << op << " at " << a;
        if (trial % 1000 == 0) {
            ASSERT_EQ(m.storage, bytes) << "trial " << trial;
        }
    }
    EXPECT_EQ(m.storage, bytes);
}

}  // namespace
}  // namespace velatrix
