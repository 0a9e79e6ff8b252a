#pragma once
// CycleLevel: the third way to run a cycle, for runs that nobody watches by
// the nanosecond or by the step. Instead of simulating the cycle's
// nanoseconds it evaluates every component once, in an order in which each
// comes after the components it reads (the clocked registers, whose outputs
// change only at the edge, are the sources), and beside the values it works
// out a conservative bound on when each output can change. When the bound
// proves that the event kernel would leave no event pending at the edge, the
// values it computed are exactly the ones the event kernel reaches; else it
// puts every component back as it was and the cycle runs nanosecond by
// nanosecond. See docs/performance.md for why this is exact.
//
// The bound is a set of nanoseconds of the cycle, one bit each (bit t:
// "may change during nanosecond t"), for every output slot:
//   - a clocked register's slot: {0} when the edge changed it, else {};
//   - a zero-delay part's slot: the union of the sets of the inputs the slot
//     depends on (Component::inputsOf); a multiplexer whose select cannot
//     change passes only the set of the input it selects;
//   - a part with delay d is evaluated at t + d for every t in the union U of
//     its inputs' sets. A slot that depends on inputs whose last possible
//     change is L can take a passing value at evaluations at or before L; the
//     first evaluation after L gives its final value, and so do all later
//     ones. Its set is those early evaluations, plus the first later one when
//     there were early ones or the final value differs from the start's.
// The cycle is taken at this level when every evaluation so booked falls
// inside the cycle (so the table is empty at the edge) and, for a part that
// may or may not be evaluated at all (its inputs end as they were seen, but
// may have changed in between), both cases end alike.
//
// What must hold of the netlist for all of this is proved once, by
// Processor::cycleLevelProof (datapath/DesignCheck.cpp); where it fails the
// machine runs the event kernel only.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/Component.h"
#include "kernel/EventManager.h"

namespace velatrix {

class Processor;

class CycleLevel {
public:
    // The tables for p's netlist, `order` its non-clocked components in an
    // order of evaluation (from Processor::cycleLevelProof).
    void build(Processor& p, const std::vector<int>& order);

    // Settles the cycle of `period` nanoseconds that starts now, with an
    // empty event table, at once (Settled): every component's outputs, next
    // outputs, seen inputs and storage end as the event kernel's would.
    // Refused, with every component as it was, when the bound does not
    // prove it; NotWorthIt, with nothing changed, when the edge changed so
    // few slots that the cycle costs less by the nanosecond.
    enum class Outcome { Settled, Refused, NotWorthIt };
    Outcome settleCycle(std::int32_t period);
    // Below this many changed slots at the edge a try is not worth it (0:
    // always try, as the tests do).
    static constexpr int kFewChanges = 8;
    void setFewChanges(int few) { fewChanges_ = few; }

    // The storage of every component may have been changed from outside
    // (a load, a restore, an edit): until a part with storage is next
    // evaluated here, its outputs may not match it.
    void suspectStorage() { suspect_ = ~std::uint64_t{0}; }

private:
    static constexpr int kSlots = Component::kSlots;
    static constexpr int kMaxComponents = EventManager::kMaxComponents;
    // masks_ index of the set of a constant cell: always empty.
    static constexpr std::uint16_t kConstant = kMaxComponents * kSlots;

    enum class Way : std::uint8_t { Shift, Select, Call, Delayed, Latch, DelayedLatch };
    struct Node {
        Component* c = nullptr;
        Way way = Way::Call;
        std::uint8_t inputCount = 0;
        std::uint8_t delay = 0;
        bool wide = false;          // compute() may write beyond slot 3
        bool storage = false;       // has storage of its own
        bool allDeps = true;        // every read slot depends on every input
        std::uint32_t readSlots = 0;
        std::uint64_t* out = nullptr;  // the sets of its output slots
        std::array<const std::uint64_t*, kSlots> source{};  // the set each input reads
        std::array<std::uint32_t, kSlots> deps{};            // inputsOf(slot), for the read slots
    };
    // The slots an evaluation may overwrite, to put back on refusal (four,
    // or all fifteen for a wide one).
    struct Saved {
        std::int32_t* to = nullptr;
        bool wide = false;
        std::array<std::int32_t, kSlots> values{};
    };

    void save(std::int32_t* slots, bool wide) {
        Saved& s = saved_[static_cast<std::size_t>(savedCount_++)];
        s.to = slots;
        s.wide = wide;
        if (wide) std::memcpy(s.values.data(), slots, sizeof s.values);
        else std::memcpy(s.values.data(), slots, 4 * sizeof(std::int32_t));
    }
    bool refuse();
    // Whether some input differs from what the component last saw.
    static bool inputsDiffer(const Component& c) {
        bool differ = false;
        const std::int32_t* const* from = c.inputs.data();
        const std::int32_t* seen = c.seenInputs.data();
        Component::forEachSlotBelow(c.inputCount, [&](auto k) { differ |= *from[k] != seen[k]; });
        return differ;
    }

    std::vector<Node> combinational_;  // non-clocked, in the order of evaluation
    std::vector<Node> clocked_;        // in id order
    std::array<std::uint64_t, kMaxComponents * kSlots + 1> masks_{};  // the last: a constant's
    std::array<Saved, kMaxComponents> saved_{};
    int savedCount_ = 0;
    std::array<Component*, kMaxComponents> touched_{};
    std::uint64_t suspect_ = ~std::uint64_t{0};  // by id
    int fewChanges_ = kFewChanges;
};

}  // namespace velatrix
