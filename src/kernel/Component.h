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
//                 unchanged inputs and no event due doing nothing. It writes
//                 each output slot at most once, through setOutput(), which
//                 keeps the mask of changed slots.
//   reset()       kind-specific reset at program load.
//
// settleStep() and clockEdge() are the same two phases with a richer answer
// (step_flags): whether the outputs may have changed, whether an evaluation
// ran, whether a booking was made or dropped. changedSlots() then says which
// output slots that step changed.
//
// The schedules (kernel/*Schedule.h) take these phases, each in its own way
// and with the same result; what a faster one keeps to spare work (which
// inputs may have changed, how to call compute() without a virtual call) is
// its own, made from the netlist, not the component's. A kind offers its
// compute() as a plain function for them (directCompute, computeAs<Kind>).
//
// Writing at the clock edge: a storage kind may write its storage at the
// clock edge instead of while it computes (the register file and data memory
// of a machine without pipeline registers). It names in edgeInputs the inputs
// it reads only then (its write port): the settle records them but never
// counts their change, so they book nothing. At the edge, before any
// register publishes, the kernel calls writeAtEdge(), which commits the
// write those inputs settled on at the end of the cycle; when the storage
// changed (true), the part's next step counts as one after an input change
// (edgeWritten), so its read ports show the new contents after its delay.
//
// The commonest evaluations are simple enough for the fast scheduler to run
// in its own loop, without any call: a kind whose compute() is one of the
// forms of InlineForm names it in `form`, and its compute() applies that same
// form (computeForm()), so the two ways of evaluating are one definition.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "kernel/EventManager.h"

namespace velatrix {

// What one step did; bits of the value settleStep() and clockEdge() return.
namespace step_flags {
inline constexpr std::uint32_t kInputsChanged = 1u;   // some input differed from the last seen value
inline constexpr std::uint32_t kEvaluated = 2u;       // a delayed component evaluated for its due event
inline constexpr std::uint32_t kBooked = 4u;          // an evaluation was booked at now + delay
inline constexpr std::uint32_t kBookingDropped = 8u;  // a booking was asked for but the table was full
inline constexpr std::uint32_t kComputed = 16u;       // compute() ran or the edge published: the
                                                      // outputs may have changed (changedSlots())
}  // namespace step_flags

// An evaluation the fast scheduler runs inline (see Component::form).
struct InlineForm {
    enum class Op : std::uint8_t {
        Custom,  // compute() of its own
        Shift,   // output 0 = ((input 0 << left) >> right) & mask, the right
                 // shift arithmetic when `arithmetic` (one input)
        Select,  // output 0 = input 1 + s when input 0 = s lies in
                 // 0..inputCount - 2, else 0
        Latch,   // nextOutputs[i] = input i, for every input
    };
    Op op = Op::Custom;
    std::uint8_t left = 0;   // 0..31
    std::uint8_t right = 0;  // 0..31
    bool arithmetic = false;
    std::uint32_t mask = ~std::uint32_t{0};

    std::int32_t shifted(std::int32_t v) const { return arithmetic ? shiftedAs<true>(v) : shiftedAs<false>(v); }
    // The same for a caller that knows `arithmetic` already.
    template <bool Arithmetic>
    std::int32_t shiftedAs(std::int32_t v) const {
        const std::uint32_t up = static_cast<std::uint32_t>(v) << left;
        const std::uint32_t down = Arithmetic ? static_cast<std::uint32_t>(static_cast<std::int32_t>(up) >> right)
                                              : up >> right;
        return static_cast<std::int32_t>(down & mask);
    }
};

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

    // The evaluate phase at the current time, comparing every input; StepFlags bits.
    std::uint32_t settleStep();
    // The clock edge; kComputed when the component published.
    std::uint32_t clockEdge();

    // compute() as a plain function, for a schedule to call without a
    // virtual call (it asks once, when it makes its tables): a kind returns
    // computeAs<ItsKind>, and a kind derived from it that computes otherwise
    // returns its own. The default calls the virtual compute().
    using ComputeFn = void (*)(Component&);
    virtual ComputeFn directCompute() const { return &computeAs<Component>; }
    template <typename Kind>
    static void computeAs(Component& c) {
        if constexpr (std::is_same_v<Kind, Component>) c.compute();  // virtual
        else static_cast<Kind&>(c).Kind::compute();
    }

    // Value of input slot k (0..14); an unwired slot reads 0.
    std::int32_t in(int k) const { return *inputs[static_cast<std::size_t>(k)]; }
    void setOutput(int k, std::int32_t v) {
        std::int32_t& slot = outputs[static_cast<std::size_t>(k)];
        changed |= static_cast<std::uint32_t>(slot != v) << k;
        slot = v;
    }
    // Output slots first..14 to 0. They are almost always 0 already (and
    // writing 0 over 0 changes neither them nor `changed`), so they are
    // compared first, with a zero array: a few word compares.
    void clearOutputsFrom(int first) {
        static constexpr std::array<std::int32_t, kSlots> kZeros{};
        if (std::equal(outputs.begin() + first, outputs.end(), kZeros.begin() + first)) return;
        for (int k = first; k < kSlots; ++k) setOutput(k, 0);
    }
    std::int32_t out(int k) const { return outputs[static_cast<std::size_t>(k)]; }

    // How this kind evaluates, when it is one of the inline forms; set by the
    // kind's constructor and fixed from then on.
    InlineForm form;
    // Applies `form` (not Custom) to the inputs, as compute() of such a kind
    // does; the fast scheduler's inline steps apply the same rules.
    void computeForm() {
        switch (form.op) {
            case InlineForm::Op::Custom: break;
            case InlineForm::Op::Shift: setOutput(0, form.shifted(in(0))); break;
            case InlineForm::Op::Select: setOutput(0, selected()); break;
            case InlineForm::Op::Latch: latchInputs(); break;
        }
    }
    // The Select rule: input 1 + s when input 0 = s lies in 0..inputCount - 2,
    // over the inputs' values as value(i) gives them.
    template <typename Value>
    std::int32_t selectBy(Value&& value) const {
        const std::int32_t select = value(0);
        return (select >= 0 && select <= inputCount - 2) ? value(1 + select) : 0;
    }
    std::int32_t selected() const {
        return selectBy([this](int i) { return in(i); });
    }
    // The Latch rule: every input captured into nextOutputs.
    void latchInputs() { copyInputs(nextOutputs); }
    // to[i] = input i for i in 0..inputCount - 1, in straight line.
    void copyInputs(std::array<std::int32_t, kSlots>& to) const {
        const std::int32_t* const* from = inputs.data();
        std::int32_t* out = to.data();
        forEachSlotBelow(inputCount, [&](auto k) { out[k] = *from[k]; });
    }
    // f(k) for k = n - 1 down to 0 (n at most kSlots), written out in
    // straight line as a switch that falls through: the counts are small,
    // and a loop's own steps would cost as much as the work. k is a
    // std::integral_constant, so every call compiles to fixed offsets.
    template <typename F>
    [[gnu::always_inline]] static void forEachSlotBelow(int n, F&& f) {
        static_assert(kSlots == 15, "one case per slot");
        using std::integral_constant;
        switch (n) {
            case 15: f(integral_constant<int, 14>{}); [[fallthrough]];
            case 14: f(integral_constant<int, 13>{}); [[fallthrough]];
            case 13: f(integral_constant<int, 12>{}); [[fallthrough]];
            case 12: f(integral_constant<int, 11>{}); [[fallthrough]];
            case 11: f(integral_constant<int, 10>{}); [[fallthrough]];
            case 10: f(integral_constant<int, 9>{}); [[fallthrough]];
            case 9: f(integral_constant<int, 8>{}); [[fallthrough]];
            case 8: f(integral_constant<int, 7>{}); [[fallthrough]];
            case 7: f(integral_constant<int, 6>{}); [[fallthrough]];
            case 6: f(integral_constant<int, 5>{}); [[fallthrough]];
            case 5: f(integral_constant<int, 4>{}); [[fallthrough]];
            case 4: f(integral_constant<int, 3>{}); [[fallthrough]];
            case 3: f(integral_constant<int, 2>{}); [[fallthrough]];
            case 2: f(integral_constant<int, 1>{}); [[fallthrough]];
            case 1: f(integral_constant<int, 0>{}); [[fallthrough]];
            default: break;
        }
    }

    // Zeroes seenInputs, outputs and nextOutputs (program load does this
    // before calling reset()).
    void clearValues();

    // Bit i set: input i is read only at the clock edge, by writeAtEdge();
    // set by the kind's constructor. No part of the standard machine has one.
    std::uint32_t edgeInputs = 0;
    bool writesAtEdge() const { return edgeInputs != 0; }
    // The kind's write at the clock edge, from the inputs as they are (the
    // values they settled on); true when the storage changed. Called only
    // for a part that writesAtEdge().
    virtual bool writeAtEdge() { return false; }
    // The storage changed at the last edge and the part has not stepped
    // since: its next step books an evaluation as after an input change.
    // Machine state (saved with the machine).
    bool edgeWritten = false;

    // The kind's own storage (memory bytes, register file), for snapshots of
    // the whole machine; empty for kinds without storage.
    struct Storage {
        void* data = nullptr;
        std::size_t size = 0;
    };
    virtual Storage ownStorage() { return {}; }

    // What the cycle-level path (kernel/CycleLevel.h) needs to know of a kind,
    // as its datasheet says it. The defaults claim the least.
    //
    // The output slots compute() may write: 0..outputCount() - 1.
    virtual int outputCount() const { return kSlots; }
    // Bit i set: output slot `slot` depends on input i (with the kind's
    // storage and the state inputs below); no other input changes it.
    virtual std::uint32_t inputsOf(int /*slot*/) const { return allInputs(); }
    // Bit i set: input i decides something an evaluation leaves behind
    // beyond the outputs it computes: what it writes into the storage, or
    // whether an output keeps the value of an earlier evaluation. What an
    // evaluation writes depends on these inputs alone, so repeating it with
    // the same values changes nothing more. A kind of its own that says
    // nothing is taken to keep something of every input; the inline forms
    // keep nothing.
    virtual std::uint32_t stateInputs() const { return form.op == InlineForm::Op::Custom ? allInputs() : 0; }

    // References, set by whoever wires the netlist, before the first step.
    const std::int32_t* enable;
    std::array<const std::int32_t*, kSlots> inputs;
    EventManager* eventTable = nullptr;
    const std::int32_t* now = nullptr;

    // The clock edge over the first `width` slots: the same effect as
    // clockEdge() (which is clockEdgeOver(kSlots)) when the others are
    // already equal in outputs and nextOutputs, as a schedule may know
    // (FastSchedule: a latch's compute() writes only its first inputCount
    // slots of nextOutputs).
    std::uint32_t clockEdgeOver(int width) {
        if (clocked == 0) return 0;
        if (*enable == 0) {
            changed = 0;  // a held register publishes nothing
            return 0;
        }
        std::uint32_t mask = 0;
        std::int32_t* out = outputs.data();
        const std::int32_t* next = nextOutputs.data();
        forEachSlotBelow(width, [&](auto k) {
            mask |= static_cast<std::uint32_t>(out[k] != next[k]) << k;
            out[k] = next[k];
        });
        changed = mask;
        return step_flags::kComputed;
    }

    std::array<std::int32_t, kSlots> seenInputs{};
    std::array<std::int32_t, kSlots> outputs{};
    std::array<std::int32_t, kSlots> nextOutputs{};
    // Bit k set: output slot k took a new value in the latest step that
    // could change the outputs (a compute or a clock edge).
    std::uint32_t changed = 0;
    std::uint32_t changedSlots() const { return changed; }
    std::uint32_t allInputs() const { return (std::uint32_t{1} << inputCount) - 1; }
    // Records every input as seen, without comparing (for a step whose
    // comparison decides nothing: a zero-delay component's).
    void seeAllInputs() { copyInputs(seenInputs); }

    std::int32_t delayNs;
    std::int32_t clocked;
    std::int32_t id;
    std::int32_t inputCount;
    std::string name;

    // The cell that unwired references point at until the netlist wires them.
    static const std::int32_t kUnwired;
    bool isWired(int k) const { return inputs[static_cast<std::size_t>(k)] != &kUnwired; }

    // After an input change: books an evaluation at t + delay (a positive
    // delay); the flags of that, kInputsChanged among them.
    std::uint32_t bookAfterChange(std::int32_t t);
    // t + delay; time wraps like the hardware counter would, computed unsigned.
    std::int32_t dueAfter(std::int32_t t) const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(delayNs));
    }
    // The step's flags for the answer to a booking after an input change.
    static std::uint32_t bookingFlags(EventManager::Booking b) {
        using namespace step_flags;
        switch (b) {
            case EventManager::Booking::Taken: return kInputsChanged | kBooked;
            case EventManager::Booking::Dropped: return kInputsChanged | kBookingDropped;
            case EventManager::Booking::AlreadyPending: break;
        }
        return kInputsChanged;
    }
};

inline std::uint32_t Component::bookAfterChange(std::int32_t t) {
    if (delayNs <= 0) return step_flags::kInputsChanged;
    return bookingFlags(eventTable->bookEvent(dueAfter(t), id));
}

}  // namespace velatrix
