#include "kernel/CycleLevel.h"

#include "kernel/Processor.h"

namespace velatrix {

namespace {
int highestBit(std::uint64_t m) { return 63 - __builtin_clzll(m); }
std::uint64_t lowestOf(std::uint64_t m) { return m & (~m + 1); }
}  // namespace

void CycleLevel::build(Processor& p, const std::vector<int>& order) {
    combinational_.clear();
    clocked_.clear();
    masks_ = {};
    // The slots somebody reads: the only sets worth keeping.
    std::array<std::uint32_t, kMaxComponents> read{};
    for (int j = 0; j < p.componentCount; ++j)
        for (int k = 0; k < kSlots; ++k)
            if (p.readersOf(j, k) != 0) read[static_cast<std::size_t>(j)] |= 1u << k;
    auto makeNode = [&](int id) {
        Component& c = p.component(id);
        Node n;
        n.c = &c;
        n.inputCount = static_cast<std::uint8_t>(c.inputCount);
        n.delay = static_cast<std::uint8_t>(c.delayNs);
        n.storage = c.ownStorage().size > 0;
        n.wide = c.outputCount() > 4;
        n.readSlots = read[static_cast<std::size_t>(id)];
        n.out = masks_.data() + id * kSlots;
        for (int i = 0; i < c.inputCount; ++i) {
            std::int32_t from = 0;
            int slot = 0;
            const bool fed = p.outputCell(c.inputs[static_cast<std::size_t>(i)], from, slot);
            n.source[static_cast<std::size_t>(i)] = masks_.data() + (fed ? from * kSlots + slot : kConstant);
        }
        return n;
    };
    for (int id : order) {
        Node n = makeNode(id);
        const Component& c = *n.c;
        for (std::uint32_t m = n.readSlots; m != 0; m &= m - 1) {
            const int k = __builtin_ctz(m);
            n.deps[static_cast<std::size_t>(k)] = c.inputsOf(k) & c.allInputs();
            if (n.deps[static_cast<std::size_t>(k)] != c.allInputs()) n.allDeps = false;
        }
        if (c.delayNs > 0) n.way = Way::Delayed;
        else if (c.form.op == InlineForm::Op::Shift && c.inputCount == 1) n.way = Way::Shift;
        else if (c.form.op == InlineForm::Op::Select) n.way = Way::Select;
        else n.way = Way::Call;
        if (n.way == Way::Shift || n.way == Way::Select) n.wide = false;  // slot 0 alone
        combinational_.push_back(n);
    }
    for (int id = 0; id < p.componentCount; ++id) {
        if (p.component(id).clocked == 0) continue;
        Node n = makeNode(id);
        n.wide = n.inputCount > 4;  // the next outputs a capture writes
        n.way = n.delay > 0 ? Way::DelayedLatch : Way::Latch;
        clocked_.push_back(n);
    }
}

bool CycleLevel::refuse() {
    while (savedCount_ > 0) {
        const Saved& s = saved_[static_cast<std::size_t>(--savedCount_)];
        if (s.wide) std::memcpy(s.to, s.values.data(), sizeof s.values);
        else std::memcpy(s.to, s.values.data(), 4 * sizeof(std::int32_t));
    }
    return false;
}

CycleLevel::Outcome CycleLevel::settleCycle(std::int32_t period) {
    // Bookings may fall in nanoseconds 0..period - 1 of the cycle.
    const std::uint64_t inside = period >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << period) - 1;
    savedCount_ = 0;
    int touched = 0;
    std::uint64_t evaluatedStorage = 0;

    // The sources: what the edge changed.
    int moved = 0;  // slots the edge changed that somebody reads
    for (const Node& n : clocked_) moved += __builtin_popcount(n.c->changed & n.readSlots);
    // The edge changed nothing anybody reads: nothing is evaluated, nothing
    // changes.
    if (moved == 0) return Outcome::Settled;
    // Few changes: by the nanosecond the cycle takes few steps, fewer than
    // evaluating every part would cost here.
    if (moved < fewChanges_) return Outcome::NotWorthIt;
    for (const Node& n : clocked_) {
        const std::uint32_t changed = n.c->changed;
        std::uint64_t* out = n.out;
        Component::forEachSlotBelow(n.inputCount, [&](auto k) { out[k] = (changed >> k) & 1; });
    }

    // When a part with delay d whose inputs may change at `any` is
    // evaluated: false when an evaluation could fall outside the cycle.
    const auto evaluations = [inside](std::uint64_t any, int d, std::uint64_t& at) {
        if ((any >> (64 - d)) != 0) return false;
        at = any << d;
        return (at & ~inside) == 0;
    };

    for (const Node& n : combinational_) {
        Component& c = *n.c;
        std::uint64_t any = 0;
        const std::uint64_t* const* source = n.source.data();
        Component::forEachSlotBelow(n.inputCount, [&](auto k) { any |= *source[k]; });
        const auto in = [source](int i) { return *source[i]; };
        std::uint64_t* out = n.out;
        if (any == 0) {
            // Nothing it reads can change: it is not evaluated, and keeps
            // its outputs.
            for (std::uint32_t m = n.readSlots; m != 0; m &= m - 1) out[__builtin_ctz(m)] = 0;
            continue;
        }
        touched_[static_cast<std::size_t>(touched++)] = &c;
        // The set of slot k from its inputs' sets.
        const auto depending = [&](int k) {
            if (n.allDeps) return any;
            std::uint64_t u = 0;
            for (std::uint32_t d = n.deps[static_cast<std::size_t>(k)]; d != 0; d &= d - 1)
                u |= in(__builtin_ctz(d));
            return u;
        };
        switch (n.way) {
            case Way::Shift:
                save(c.outputs.data(), false);
                c.outputs[0] = c.form.shifted(*c.inputs[0]);
                out[0] = any;
                break;
            case Way::Select: {
                save(c.outputs.data(), false);
                const std::int32_t select = *c.inputs[0];
                c.outputs[0] = c.selected();
                // A select that cannot change passes only its input's times.
                if (in(0) == 0)
                    out[0] = (select >= 0 && select <= c.inputCount - 2) ? in(1 + select) : 0;
                else
                    out[0] = any;
                break;
            }
            case Way::Call:
                save(c.outputs.data(), n.wide);
                c.changed = 0;
                c.computeFn(c);
                for (std::uint32_t m = n.readSlots; m != 0; m &= m - 1) {
                    const int k = __builtin_ctz(m);
                    out[k] = depending(k);
                }
                break;
            case Way::Delayed: {
                std::uint64_t at = 0;
                if (!evaluations(any, n.delay, at)) return refuse() ? Outcome::Settled : Outcome::Refused;
                // Its inputs end as it last saw them, so whether it is
                // evaluated at all depends on passing values: both ways
                // must end alike.
                const bool surely = inputsDiffer(c);
                const std::uint64_t bit = std::uint64_t{1} << c.id;
                if (surely || !n.storage) {
                    save(c.outputs.data(), n.wide);
                    c.changed = 0;
                    c.computeFn(c);
                    if (!surely && c.changed != 0) return refuse() ? Outcome::Settled : Outcome::Refused;
                    if (n.storage) evaluatedStorage |= bit;
                } else {
                    // An evaluation would repeat its last one, which saw the
                    // same inputs and the same storage, unless the storage
                    // was changed from outside since.
                    if ((suspect_ & bit) != 0) return refuse() ? Outcome::Settled : Outcome::Refused;
                    c.changed = 0;
                }
                for (std::uint32_t m = n.readSlots; m != 0; m &= m - 1) {
                    const int k = __builtin_ctz(m);
                    const std::uint64_t u = depending(k);
                    // Evaluations at or before its inputs' last change may
                    // give passing values; the first one after gives the
                    // final value.
                    const std::uint64_t early = u == 0 ? 0 : at & ((std::uint64_t{2} << highestBit(u)) - 1);
                    const std::uint64_t first = lowestOf(at & ~early);
                    const bool moves = early != 0 || ((c.changed >> k) & 1) != 0;
                    out[k] = early | (moves ? first : 0);
                }
                break;
            }
            case Way::Latch:
            case Way::DelayedLatch: break;  // clocked: not in this list
        }
    }

    for (const Node& n : clocked_) {
        Component& c = *n.c;
        std::uint64_t any = 0;
        const std::uint64_t* const* source = n.source.data();
        Component::forEachSlotBelow(n.inputCount, [&](auto k) { any |= *source[k]; });
        if (any == 0) continue;
        touched_[static_cast<std::size_t>(touched++)] = &c;
        if (n.way == Way::DelayedLatch) {
            std::uint64_t at = 0;
            if (!evaluations(any, n.delay, at)) return refuse() ? Outcome::Settled : Outcome::Refused;
            if (!inputsDiffer(c)) {
                // Captured or not, the next outputs must end the same.
                for (int i = 0; i < n.inputCount; ++i)
                    if (c.nextOutputs[static_cast<std::size_t>(i)] != *c.inputs[static_cast<std::size_t>(i)]) return refuse() ? Outcome::Settled : Outcome::Refused;
                continue;
            }
        }
        save(c.nextOutputs.data(), n.wide);
        c.latchInputs();
    }

    // Taken: every component saw its final inputs.
    for (int i = 0; i < touched; ++i) {
        Component& c = *touched_[static_cast<std::size_t>(i)];
        c.seeAllInputs();  // its marks of stale inputs may stay: they only ask for a compare
    }
    savedCount_ = 0;
    suspect_ &= ~evaluatedStorage;
    return Outcome::Settled;
}

}  // namespace velatrix
