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
// Plans. The sets, and so the verdict, are a function of few things: the
// period, which register slots the edge changed, the values of the
// multiplexer selects (a select that cannot change keeps the value it
// starts with), which parts with storage were changed from outside, and,
// for every delayed part, whether its inputs ended as it last saw them and
// which of its slots the evaluation changed. The first five are known
// before anything is evaluated: they are the plan's key. A cycle whose key
// has a plan, made by an earlier cycle that worked the sets out and was
// taken, evaluates only the parts the plan lists, checks each delayed
// part's two facts against the plan's as it goes, and works out no set at
// all. A fact that differs puts every part back and works the cycle out in
// full (which makes the plan anew when taken). Plans live in a table of
// fixed size made with the tables (no allocation in a run); a key that
// lands on another's entry replaces it.
//
// Seen inputs. A cycle taken at this level leaves every component's seen
// inputs equal to its inputs at the edge. The delayed parts, whose
// comparisons the next cycle checks, record theirs at once. For the others
// the record is owed (seenInputsOwed()) until payOwedSeenInputs(): a
// zero-delay part's inputs at the edge are what its sources hold then (a
// register's slots as they were just before the edge published, kept by
// the cycle), and a register's are its next outputs, which captured them
// (its comparisons read those meanwhile). The
// processor pays before a cycle by the nanosecond and at the end of every
// run, so nobody outside a run sees a debt; seenInputsOf() gives the
// record as owed, for a saved state taken during a run.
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
    // outputs, seen inputs (or the debt of them, above) and storage end as
    // the event kernel's would. Refused, with every component as it was,
    // when the bound does not prove it; NotWorthIt, with nothing changed,
    // when the edge changed so few slots that the cycle costs less by the
    // nanosecond.
    enum class Outcome { Settled, Refused, NotWorthIt };
    Outcome settleCycle(std::int32_t period);
    // Below this many changed slots at the edge a try is not worth it (0:
    // always try, as the tests do).
    static constexpr int kFewChanges = 3;
    void setFewChanges(int few) { fewChanges_ = few; }
    // Plans off: every cycle works its sets out (for tests and the bench).
    void setPlans(bool on) { plansOn_ = on && planWords_ > 0; }
    // Cycles taken by a plan, and plans found wrong by a delayed part's
    // facts, since construction.
    std::uint64_t plannedCycles() const { return planned_; }
    std::uint64_t wrongPlans() const { return wrongPlans_; }

    // The storage of every component may have been changed from outside
    // (a load, a restore, an edit): until a part with storage is next
    // evaluated here, its outputs may not match it.
    void suspectStorage() { suspect_ = ~std::uint64_t{0}; }

    // --- when to try (Processor::run, with the fast schedule) ---
    // Off unless asked for (Processor::setCycleLevel).
    void setOn(bool on) { on_ = on; }
    bool on() const { return on_; }
    // The cycle of `period` nanoseconds that starts now, with an empty table:
    // settled at once (true), or left to run by the nanosecond (false): the
    // path is off, the last cycle did not end clean, the edge changed too
    // little, the bound refused it, or refusals in a row still hold it back.
    bool tryCycle(std::int32_t period);
    // At every clock edge: whether events were left pending (then the next
    // cycle runs by the nanosecond).
    void cycleEnded(bool eventsPending) { ready_ = !eventsPending; }
    // Whoever changed the machine from outside (a load, a restore, an edit):
    // the next cycle runs by the nanosecond, and the back-off starts afresh.
    void changedFromOutside() {
        ready_ = false;
        suspectStorage();
        forgetOwedSeenInputs();  // whoever wrote did so after every run paid its debt
        backoff_ = 0;
        pause_ = 0;
    }
    // Cycles settled at once, and cycles that tried and ran by the
    // nanosecond, since construction.
    std::uint64_t cyclesAtOnce() const { return cyclesAtOnce_; }
    std::uint64_t cyclesRefused() const { return cyclesRefused_; }

    // The zero-delay parts' seen inputs owed by the cycles taken (above).
    bool seenInputsOwed() const { return owed_; }
    void payOwedSeenInputs() {
        if (owed_) payNow();
    }
    // The debt is void: every seen input was written from outside since.
    void forgetOwedSeenInputs() { owed_ = false; }
    // c's seen inputs as they stand once the debt is paid.
    void seenInputsOf(const Component& c, std::array<std::int32_t, Component::kSlots>& to) const;

private:
    bool on_ = false;
    // The last cycle ended with an empty table, and nothing was changed from
    // outside since.
    bool ready_ = false;
    std::uint64_t cyclesAtOnce_ = 0;
    std::uint64_t cyclesRefused_ = 0;
    // Cycles to run by the nanosecond before trying again, after refusals.
    static constexpr int kMaxBackoff = 32;
    int backoff_ = 0;
    int pause_ = 0;

    static constexpr int kSlots = Component::kSlots;
    static constexpr int kMaxComponents = EventManager::kMaxComponents;
    // masks_ index of the set of a constant cell: always empty.
    static constexpr std::uint16_t kConstant = kMaxComponents * kSlots;

    enum class Way : std::uint8_t { Shift, Select, Call, Delayed, Latch, DelayedLatch };
    struct Node {
        Component* c = nullptr;
        Component::ComputeFn compute = nullptr;  // c's compute() (Component::directCompute)
        Way way = Way::Call;
        std::uint8_t inputCount = 0;
        std::uint8_t delay = 0;
        bool wide = false;          // compute() may write beyond slot 3
        bool storage = false;       // has storage of its own
        bool allDeps = true;        // every read slot depends on every input
        std::uint32_t readSlots = 0;
        int selectWord = -1;        // a select's word of the plan key
        std::uint64_t* out = nullptr;  // the sets of its output slots
        std::array<const std::uint64_t*, kSlots> source{};  // the set each input reads
        std::array<std::uint32_t, kSlots> deps{};            // inputsOf(slot), for the read slots
    };

    // --- plans ---
    static constexpr int kKeyWords = 48;
    static constexpr int kPlans = 256;  // a power of two
    // What a plan did with one part, in the order of evaluation.
    // How a plan's step runs: its Way, and for the kinds that may write
    // beyond slot 3, whether this one does (then all fifteen are kept), so
    // that one jump decides both.
    enum class Run : std::uint8_t {
        Shift, Select, Call, CallWide, Delayed, DelayedWide, Latch, LatchWide, DelayedLatch, DelayedLatchWide,
        ShiftArithmetic  // a Shift whose right shift is arithmetic
    };
    static Run runOf(Way way, bool wide, bool arithmetic) {
        const auto wider = [wide](Run narrow) {
            return static_cast<Run>(static_cast<std::uint8_t>(narrow) + (wide ? 1 : 0));
        };
        switch (way) {
            case Way::Shift: return arithmetic ? Run::ShiftArithmetic : Run::Shift;
            case Way::Select: return Run::Select;
            case Way::Call: return wider(Run::Call);
            case Way::Delayed: return wider(Run::Delayed);
            case Way::Latch: return wider(Run::Latch);
            case Way::DelayedLatch: return wider(Run::DelayedLatch);
        }
        return Run::Call;
    }
    struct Step {
        Component* c = nullptr;
        Component::ComputeFn compute = nullptr;
        std::int32_t* keep = nullptr;  // the slots an evaluation overwrites: outputs, or next outputs
        std::uint16_t readSlots = 0;
        std::uint16_t changed = 0;  // the slots its evaluation changed, of those checked
        Run run = Run::Call;
        std::uint8_t facts = 0;  // kDiffered, kComputed
    };
    static constexpr std::uint8_t kDiffered = 1;  // a delayed part's inputs differed from those seen
    static constexpr std::uint8_t kComputed = 2;  // a delayed part was evaluated
    struct Plan {
        std::uint64_t hash = 0;  // 0: empty
        std::array<std::uint32_t, kKeyWords> key{};
        int steps = 0;
        std::array<Step, kMaxComponents> step{};
        std::uint64_t evaluatedStorage = 0;
        std::uint64_t latched = 0;  // by id: the registers it evaluates
    };
    std::uint64_t makeKey(std::int32_t period);
    // Whether a register's inputs differ from those it last saw (its next
    // outputs, while they are owed).
    bool latchInputsDiffer(const Component& c) const {
        if (((owedLatches_ >> c.id) & 1) == 0) return inputsDiffer(c);
        bool differ = false;
        const std::int32_t* const* from = c.inputs.data();
        const std::int32_t* next = c.nextOutputs.data();
        Component::forEachSlotBelow(c.inputCount, [&](auto k) { differ |= *from[k] != next[k]; });
        return differ;
    }
    enum class Checked { Taken, Wrong };
    Checked follow(const Plan& plan);
    void putBackSteps(const Plan& plan, int through);
    void accept(std::uint64_t latched);
    Outcome workOut(std::int32_t period);

    // Keeps what an evaluation may overwrite, to put back on refusal (four
    // slots, or all fifteen for a wide one).
    void save(const Node& n, std::int32_t* slots) {
        const auto at = static_cast<std::size_t>(savedCount_++);
        savedTo_[at] = slots;
        std::int32_t* keep = savedValues_[at].data();
        if (n.wide) std::memcpy(keep, slots, kSlots * sizeof(std::int32_t));
        else std::memcpy(keep, slots, 4 * sizeof(std::int32_t));
        savedWide_[at] = n.wide;
    }
    void putBack();
    // Whether some input differs from what the component last saw.
    static bool inputsDiffer(const Component& c) {
        bool differ = false;
        const std::int32_t* const* from = c.inputs.data();
        const std::int32_t* seen = c.seenInputs.data();
        Component::forEachSlotBelow(c.inputCount, [&](auto k) { differ |= *from[k] != seen[k]; });
        return differ;
    }
    void payNow();

    std::vector<Node> nodes_;  // the non-clocked parts in the order of evaluation, then the clocked
    std::vector<const std::int32_t*> selectCells_;  // the select inputs, in key order
    int selectWords_ = 0;                           // where the selects start in the key
    int firstClocked_ = 0;
    // The clocked parts as the edge and accept() go over them: the part, the
    // slots somebody reads, and where its slots before the edge are kept.
    struct Clocked {
        Component* c = nullptr;
        std::uint32_t readSlots = 0;
        std::int32_t* beforeEdge = nullptr;
    };
    std::vector<Clocked> clocked_;
    std::array<std::uint64_t, kMaxComponents * kSlots + 1> masks_{};  // the last: a constant's
    std::array<std::int32_t*, kMaxComponents> savedTo_{};
    std::array<bool, kMaxComponents> savedWide_{};
    std::array<std::array<std::int32_t, kSlots>, kMaxComponents> savedValues_{};
    std::array<std::array<std::int32_t, kSlots>, kMaxComponents> savedSeen_{};  // a plan's delayed steps'
    int savedCount_ = 0;
    // The delayed parts evaluated by the cycle being worked out, whose seen
    // inputs it records once taken (a plan's steps record theirs as they
    // go), and their count.
    std::array<Component*, kMaxComponents> recorded_{};
    int recordedCount_ = 0;
    std::uint64_t suspect_ = ~std::uint64_t{0};  // by id
    std::uint64_t storageIds_ = 0;                // by id: the delayed parts with storage
    int fewChanges_ = kFewChanges;

    std::vector<Plan> plans_;
    int planWords_ = 0;  // key words in use; 0: no plans for this netlist
    bool plansOn_ = true;
    std::array<std::uint32_t, kKeyWords> key_{};
    std::uint64_t keyHash_ = 0;
    Plan making_;        // the plan the cycle being worked out would make
    bool makeable_ = false;
    std::uint64_t planned_ = 0, wrongPlans_ = 0;

    // The seen inputs owed: per zero-delay part, where each input's value at
    // the last edge is to be read (a register's slot in beforeEdge_).
    bool owed_ = false;
    std::vector<Component*> owing_;
    std::vector<std::array<const std::int32_t*, kSlots>> owedFrom_;
    std::array<int, kMaxComponents> owingIndex_{};  // by id, -1: owes nothing
    std::array<std::array<std::int32_t, kSlots>, kMaxComponents> beforeEdge_{};  // by clocked id
    // The registers whose seen inputs are owed: their next outputs, which
    // captured exactly those inputs (by id).
    std::uint64_t owedLatches_ = 0;
};

}  // namespace velatrix
