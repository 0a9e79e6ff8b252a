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
//                 register kinds).
//   reset()       kind-specific reset at program load.

#include <array>
#include <cstdint>
#include <string>

namespace velatrix {

class EventManager;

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

    // Value of input slot k (0..14); an unwired slot reads 0.
    std::int32_t in(int k) const { return *inputs[static_cast<std::size_t>(k)]; }
    void setOutput(int k, std::int32_t v) { outputs[static_cast<std::size_t>(k)] = v; }
    std::int32_t out(int k) const { return outputs[static_cast<std::size_t>(k)]; }

    // Zeroes seenInputs, outputs and nextOutputs (program load does this
    // before calling reset()).
    void clearValues();

    // References, set by whoever wires the netlist, before the first step.
    const std::int32_t* enable;
    std::array<const std::int32_t*, kSlots> inputs;
    EventManager* eventTable = nullptr;
    const std::int32_t* now = nullptr;

    std::array<std::int32_t, kSlots> seenInputs{};
    std::array<std::int32_t, kSlots> outputs{};
    std::array<std::int32_t, kSlots> nextOutputs{};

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
