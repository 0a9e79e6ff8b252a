#pragma once
// Component: the base of every hardware block of the simulated processor.
//
// A component reads up to 15 int32 inputs through references to other
// components' output slots (or to constant cells of the Processor), computes up
// to 15 outputs and has a propagation delay in whole nanoseconds.
//
//   step(phase)   the whole timing model, the same for every kind:
//                 phase 1  = clock edge: a clocked component whose enable cell
//                            is nonzero publishes all 15 nextOutputs;
//                 other    = evaluate: a zero-delay component computes on every
//                            pass; a delayed one only when its earliest pending
//                            event falls due now. Then every input is compared
//                            with what was last seen; a change books an
//                            evaluation at now + delay. Returns 1 when the
//                            component evaluated for an event or saw a change.
//   compute()     kind-specific evaluation (outputs, or nextOutputs for the
//                 register kinds). It must depend only on the inputs and the
//                 component's own storage: the scheduler relies on a step with
//                 unchanged inputs and no event due doing nothing.
//   reset()       kind-specific reset at program load.
//
// settleStep() and clockEdge() are the same two phases with a richer answer
// (step_flags): whether the outputs may have changed, whether an evaluation
// ran, whether a booking was made or dropped. The schedulers and observers use
// it, comparing outputs with previousOutputs where they need to know which
// slots changed.

#include <array>
#include <cstdint>
#include <string>

namespace velatrix {

class EventManager;

// What one step did; bits of the value settleStep() and clockEdge() return.
namespace step_flags {
inline constexpr std::uint32_t kInputsChanged = 1u;   // some input differed from the last seen value
inline constexpr std::uint32_t kEvaluated = 2u;       // a delayed component evaluated for its due event
inline constexpr std::uint32_t kBooked = 4u;          // an evaluation was booked at now + delay
inline constexpr std::uint32_t kBookingDropped = 8u;  // a booking was asked for but the table was full
inline constexpr std::uint32_t kComputed = 16u;       // compute() ran or the edge published: the
                                                      // outputs may differ from previousOutputs
}  // namespace step_flags

class Component {
public:
    static constexpr int kSlots = 15;

    Component(std::string name, std::int32_t id, std::int32_t delayNs,
              std::int32_t inputCount, std::int32_t clocked);
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    std::int32_t step(std::int32_t phase);
    virtual void compute() {}
    virtual void reset() {}

    // The evaluate phase at the current time; StepFlags bits.
    std::uint32_t settleStep();
    // The clock edge; kComputed when the component published.
    std::uint32_t clockEdge();

    // Value of input slot k (0..14); an unwired slot reads 0.
    std::int32_t in(int k) const { return *inputs[static_cast<std::size_t>(k)]; }
    void setOutput(int k, std::int32_t v) { outputs[static_cast<std::size_t>(k)] = v; }
    std::int32_t out(int k) const { return outputs[static_cast<std::size_t>(k)]; }

    // Zeroes seenInputs, outputs and nextOutputs (program load does this
    // before calling reset()).
    void clearValues();

    // The kind's own storage (memory bytes, register file), for snapshots of
    // the whole machine; empty for kinds without storage.
    struct Storage {
        void* data = nullptr;
        std::size_t size = 0;
    };
    virtual Storage ownStorage() { return {}; }

    // References, set by whoever wires the netlist, before the first step.
    const std::int32_t* enable;
    std::array<const std::int32_t*, kSlots> inputs;
    EventManager* eventTable = nullptr;
    const std::int32_t* now = nullptr;

    std::array<std::int32_t, kSlots> seenInputs{};
    std::array<std::int32_t, kSlots> outputs{};
    std::array<std::int32_t, kSlots> nextOutputs{};
    // The outputs as they were before the latest step that could change them
    // (a compute or a clock edge): what the scheduler and observers compare.
    std::array<std::int32_t, kSlots> previousOutputs{};
    // Bit k set: output slot k differs from previousOutputs.
    std::uint32_t changedSlots() const {
        std::uint32_t mask = 0;
        for (std::size_t k = 0; k < outputs.size(); ++k)
            mask |= static_cast<std::uint32_t>(outputs[k] != previousOutputs[k]) << k;
        return mask;
    }

    std::int32_t delayNs;
    std::int32_t clocked;
    std::int32_t id;
    std::int32_t inputCount;
    std::string name;

    // The cell that unwired references point at until the netlist wires them.
    static const std::int32_t kUnwired;
    bool isWired(int k) const { return inputs[static_cast<std::size_t>(k)] != &kUnwired; }
};

}  // namespace velatrix
