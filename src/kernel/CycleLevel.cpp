#include "kernel/CycleLevel.h"

#include <algorithm>

#include "kernel/Processor.h"

namespace velatrix {

namespace {
int highestBit(std::uint64_t m) { return 63 - __builtin_clzll(m); }
std::uint64_t lowestOf(std::uint64_t m) { return m & (~m + 1); }
}  // namespace

void CycleLevel::build(Processor& p, const std::vector<int>& order) {
    nodes_.clear();
    masks_ = {};
    plans_.assign(kPlans, Plan{});
    owing_.clear();
    owedFrom_.clear();
    owingIndex_.fill(-1);
    owed_ = false;
    owedLatches_ = 0;
    storageIds_ = 0;
    // The slots somebody reads: the only sets worth keeping.
    std::array<std::uint32_t, kMaxComponents> read{};
    for (int j = 0; j < p.componentCount; ++j)
        for (int k = 0; k < kSlots; ++k)
            if (p.readersOf(j, k) != 0) read[static_cast<std::size_t>(j)] |= 1u << k;
    auto makeNode = [&](int id) {
        Component& c = p.component(id);
        Node n;
        n.c = &c;
        n.compute = c.directCompute();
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
    std::vector<const std::int32_t*>& selects = selectCells_;
    selects.clear();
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
        if (n.way == Way::Delayed && n.storage) storageIds_ |= std::uint64_t{1} << id;
        if (n.way == Way::Select) {
            n.selectWord = static_cast<int>(selects.size());
            selects.push_back(c.inputs[0]);
        }
        nodes_.push_back(n);
    }
    firstClocked_ = static_cast<int>(nodes_.size());
    int clockedCount = 0;
    for (int id = 0; id < p.componentCount; ++id) {
        if (p.component(id).clocked == 0) continue;
        Node n = makeNode(id);
        n.wide = n.inputCount > 4;  // the next outputs a capture writes
        n.way = n.delay > 0 ? Way::DelayedLatch : Way::Latch;
        nodes_.push_back(n);
        ++clockedCount;
    }
    clocked_.clear();
    for (std::size_t i = static_cast<std::size_t>(firstClocked_); i < nodes_.size(); ++i)
        clocked_.push_back({nodes_[i].c, nodes_[i].readSlots, beforeEdge_[static_cast<std::size_t>(nodes_[i].c->id)].data()});
    // The key: the period and the parts with storage changed from outside,
    // the slots each register's edge changed, the selects.
    const int clockedWords = clockedCount;
    planWords_ = 3 + clockedWords + static_cast<int>(selects.size());
    selectWords_ = 3 + clockedWords;
    for (Node& n : nodes_)
        if (n.selectWord >= 0) n.selectWord += selectWords_;
    if (planWords_ > kKeyWords || nodes_.size() > 255) planWords_ = 0;
    plansOn_ = planWords_ > 0;

    // The seen inputs the zero-delay parts may owe, and where each is read.
    for (int i = 0; i < firstClocked_; ++i) {
        const Node& n = nodes_[static_cast<std::size_t>(i)];
        if (n.way == Way::Delayed) continue;
        const Component& c = *n.c;
        std::array<const std::int32_t*, kSlots> from{};
        for (int k = 0; k < kSlots; ++k) from[static_cast<std::size_t>(k)] = c.inputs[static_cast<std::size_t>(k)];
        for (int k = 0; k < c.inputCount; ++k) {
            std::int32_t src = 0;
            int slot = 0;
            if (p.outputCell(c.inputs[static_cast<std::size_t>(k)], src, slot) && p.component(src).clocked != 0)
                from[static_cast<std::size_t>(k)] =
                    &beforeEdge_[static_cast<std::size_t>(src)][static_cast<std::size_t>(slot)];
        }
        owingIndex_[static_cast<std::size_t>(c.id)] = static_cast<int>(owing_.size());
        owing_.push_back(n.c);
        owedFrom_.push_back(from);
    }
}

void CycleLevel::putBack() {
    while (savedCount_ > 0) {
        const auto at = static_cast<std::size_t>(--savedCount_);
        if (savedWide_[at]) std::memcpy(savedTo_[at], savedValues_[at].data(), kSlots * sizeof(std::int32_t));
        else std::memcpy(savedTo_[at], savedValues_[at].data(), 4 * sizeof(std::int32_t));
    }
}

void CycleLevel::payNow() {
    for (std::size_t j = 0; j < owing_.size(); ++j) {
        Component& c = *owing_[j];
        const std::int32_t* const* from = owedFrom_[j].data();
        std::int32_t* seen = c.seenInputs.data();
        Component::forEachSlotBelow(c.inputCount, [&](auto k) { seen[k] = *from[k]; });
    }
    for (std::size_t i = static_cast<std::size_t>(firstClocked_); i < nodes_.size(); ++i) {
        Component& c = *nodes_[i].c;
        if (((owedLatches_ >> c.id) & 1) == 0) continue;
        std::int32_t* seen = c.seenInputs.data();
        const std::int32_t* next = c.nextOutputs.data();
        Component::forEachSlotBelow(c.inputCount, [&](auto k) { seen[k] = next[k]; });
    }
    owedLatches_ = 0;
    owed_ = false;
}

void CycleLevel::seenInputsOf(const Component& c, std::array<std::int32_t, Component::kSlots>& to) const {
    to = c.seenInputs;
    if (!owed_ || c.id < 0 || c.id >= kMaxComponents) return;
    const int j = owingIndex_[static_cast<std::size_t>(c.id)];
    if (j >= 0) {
        const auto& from = owedFrom_[static_cast<std::size_t>(j)];
        for (int k = 0; k < c.inputCount; ++k) to[static_cast<std::size_t>(k)] = *from[static_cast<std::size_t>(k)];
    } else if (((owedLatches_ >> c.id) & 1) != 0) {
        for (int k = 0; k < c.inputCount; ++k) to[static_cast<std::size_t>(k)] = c.nextOutputs[static_cast<std::size_t>(k)];
    }
}

std::uint64_t CycleLevel::makeKey(std::int32_t period) {
    // Words 3.. (the registers' changed slots) are written by settleCycle.
    std::uint32_t* w = key_.data();
    const std::uint64_t suspect = suspect_ & storageIds_;
    w[0] = static_cast<std::uint32_t>(period);
    w[1] = static_cast<std::uint32_t>(suspect);
    w[2] = static_cast<std::uint32_t>(suspect >> 32);
    std::uint32_t* select = w + selectWords_;
    for (const std::int32_t* cell : selectCells_) *select++ = static_cast<std::uint32_t>(*cell);
    // Two words at a time (the words past planWords_ stay 0).
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < planWords_; i += 2) {
        std::uint64_t pair = 0;
        std::memcpy(&pair, w + i, sizeof pair);
        h = (h ^ pair) * 0xFF51AFD7ED558CCDu;
    }
    h ^= h >> 31;
    return h | 1;  // 0 marks an empty entry
}

CycleLevel::Checked CycleLevel::follow(const Plan& plan) {
    recordedCount_ = 0;
    const int steps = plan.steps;
    const Step* const first = plan.step.data();
    const std::uint64_t owedLatches = owedLatches_;
    // Every step keeps what it may overwrite, in the step's own place.
    const auto keep4 = [](std::int32_t* keep, const std::int32_t* from) {
        std::memcpy(keep, from, 4 * sizeof(std::int32_t));
    };
    const auto keepAll = [](std::int32_t* keep, const std::int32_t* from) {
        std::memcpy(keep, from, kSlots * sizeof(std::int32_t));
    };
    // A delayed part: compares its inputs with those it saw and records them
    // at once (what it saw is kept beside its outputs); whether it meets the
    // plan's facts.
    const auto delayed = [this](const Step& step, Component& c, int s) __attribute__((always_inline)) {
        std::int32_t* seen = c.seenInputs.data();
        std::memcpy(savedSeen_[static_cast<std::size_t>(s)].data(), seen, sizeof c.seenInputs);
        bool differ = false;
        const std::int32_t* const* from = c.inputs.data();
        Component::forEachSlotBelow(c.inputCount, [&](auto k) {
            const std::int32_t v = *from[k];
            differ |= v != seen[k];
            seen[k] = v;
        });
        c.changed = 0;
        if (differ != ((step.facts & kDiffered) != 0)) return false;
        if ((step.facts & kComputed) != 0) {
            step.compute(c);
            const std::uint32_t checked = differ ? step.readSlots : ~std::uint32_t{0};
            if ((c.changed & checked) != step.changed) return false;
        }
        return true;
    };
    // A delayed register: captures, and says whether that meets the plan.
    // When its seen inputs are owed they are its next outputs, so captured
    // or not they end as its inputs, as the plan's own cycle found: every
    // fact a set depends on was checked at the steps before (the registers
    // come last), and the capture's own fact changes nothing.
    const auto delayedLatch = [owedLatches](const Step& step, Component& c) __attribute__((always_inline)) {
        if (((owedLatches >> c.id) & 1) != 0) {
            c.latchInputs();
            return true;
        }
        const bool differed = (step.facts & kDiffered) != 0;
        const bool differ = inputsDiffer(c);
        if (differ != differed) return false;
        if (differ) {
            c.latchInputs();
            return true;
        }
        for (int i = 0; i < c.inputCount; ++i)
            if (c.nextOutputs[static_cast<std::size_t>(i)] != *c.inputs[static_cast<std::size_t>(i)]) return false;
        return true;
    };
    for (int s = 0; s < steps; ++s) {
        const Step& step = first[s];
        Component& c = *step.c;
        std::int32_t* keep = savedValues_[static_cast<std::size_t>(s)].data();
        bool right = true;
        switch (step.run) {
            // The inline forms write slot 0 alone.
            case Run::Shift:
                keep[0] = c.outputs[0];
                c.outputs[0] = c.form.shiftedAs<false>(*c.inputs[0]);
                continue;
            case Run::ShiftArithmetic:
                keep[0] = c.outputs[0];
                c.outputs[0] = c.form.shiftedAs<true>(*c.inputs[0]);
                continue;
            case Run::Select:
                keep[0] = c.outputs[0];
                c.outputs[0] = c.selected();
                continue;
            case Run::Call:
                keep4(keep, step.keep);
                c.changed = 0;
                step.compute(c);
                continue;
            case Run::CallWide:
                keepAll(keep, step.keep);
                c.changed = 0;
                step.compute(c);
                continue;
            case Run::Delayed:
                keep4(keep, step.keep);
                right = delayed(step, c, s);
                break;
            case Run::DelayedWide:
                keepAll(keep, step.keep);
                right = delayed(step, c, s);
                break;
            case Run::Latch:
                keep4(keep, step.keep);
                c.latchInputs();
                continue;
            case Run::LatchWide:
                keepAll(keep, step.keep);
                c.latchInputs();
                continue;
            case Run::DelayedLatch:
                keep4(keep, step.keep);
                right = delayedLatch(step, c);
                break;
            case Run::DelayedLatchWide:
                keepAll(keep, step.keep);
                right = delayedLatch(step, c);
                break;
            default: __builtin_unreachable();  // every Run is above
        }
        if (!right) {
            putBackSteps(plan, s);
            return Checked::Wrong;
        }
    }
    suspect_ &= ~plan.evaluatedStorage;
    return Checked::Taken;
}

void CycleLevel::putBackSteps(const Plan& plan, int through) {
    for (int s = through; s >= 0; --s) {
        const Step& step = plan.step[static_cast<std::size_t>(s)];
        const std::int32_t* kept = savedValues_[static_cast<std::size_t>(s)].data();
        switch (step.run) {
            case Run::Shift:
            case Run::ShiftArithmetic:
            case Run::Select: step.keep[0] = kept[0]; break;
            case Run::Call:
            case Run::Delayed:
            case Run::Latch:
            case Run::DelayedLatch: std::memcpy(step.keep, kept, 4 * sizeof(std::int32_t)); break;
            case Run::CallWide:
            case Run::DelayedWide:
            case Run::LatchWide:
            case Run::DelayedLatchWide: std::memcpy(step.keep, kept, kSlots * sizeof(std::int32_t)); break;
        }
        if (step.run == Run::Delayed || step.run == Run::DelayedWide)
            std::memcpy(step.c->seenInputs.data(), savedSeen_[static_cast<std::size_t>(s)].data(), sizeof step.c->seenInputs);
    }
}

void CycleLevel::accept(std::uint64_t latched) {
    // Every component saw its final inputs: the delayed ones record theirs
    // now, the others owe them.
    for (int i = 0; i < recordedCount_; ++i)
        recorded_[static_cast<std::size_t>(i)]->seeAllInputs();  // marks of stale inputs may stay: they only ask for a compare
    savedCount_ = 0;
    for (const Clocked& r : clocked_) std::memcpy(r.beforeEdge, r.c->outputs.data(), sizeof r.c->outputs);
    owedLatches_ |= latched;
    owed_ = true;
}

CycleLevel::Outcome CycleLevel::settleCycle(std::int32_t period) {
    // The sources: what the edge changed.
    // The same are words 3.. of the plan's key.
    std::uint32_t movedAny = 0;
    int moved = 0;  // slots the edge changed that somebody reads, three at most per register
    std::uint32_t* changedWord = key_.data() + 3;
    for (const Clocked& r : clocked_) {
        const std::uint32_t m = r.c->changed & r.readSlots;
        *changedWord++ = m;
        movedAny |= m;
        if (moved < 3) {  // from three on, only an exact count below asks for more
            const std::uint32_t m1 = m & (m - 1), m2 = m1 & (m1 - 1);
            moved += static_cast<int>(m != 0) + static_cast<int>(m1 != 0) + static_cast<int>(m2 != 0);
        }
    }
    if (moved < fewChanges_ && moved >= 3) {  // a threshold above three: count them all
        moved = 0;
        for (const Clocked& r : clocked_)
            for (std::uint32_t m = r.c->changed & r.readSlots; m != 0; m &= m - 1) ++moved;
    }
    // The edge changed nothing anybody reads: nothing is evaluated, nothing
    // changes (and every input is as its reader last saw it, or as owed).
    if (movedAny == 0) return Outcome::Settled;
    // Few changes: by the nanosecond the cycle takes few steps, fewer than
    // evaluating every part would cost here.
    if (moved < fewChanges_) return Outcome::NotWorthIt;
    makeable_ = false;
    if (plansOn_) {
        const std::uint64_t h = makeKey(period);
        const Plan& plan = plans_[static_cast<std::size_t>(h & (kPlans - 1))];
        if (plan.hash == h &&
            std::memcmp(plan.key.data(), key_.data(), static_cast<std::size_t>(planWords_) * sizeof(std::uint32_t)) == 0) {
            if (follow(plan) == Checked::Taken) {
                ++planned_;
                accept(plan.latched);
                return Outcome::Settled;
            }
            // A delayed part's facts differ from the plan's (every part is
            // back as it was): work it out.
            ++wrongPlans_;
        }
        keyHash_ = h;
        makeable_ = true;
        making_.steps = 0;
        making_.evaluatedStorage = 0;
        making_.latched = 0;
    }
    return workOut(period);
}

CycleLevel::Outcome CycleLevel::workOut(std::int32_t period) {
    // Bookings may fall in nanoseconds 0..period - 1 of the cycle.
    const std::uint64_t inside = period >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << period) - 1;
    savedCount_ = 0;
    recordedCount_ = 0;
    std::uint64_t evaluatedStorage = 0;
    const auto refuse = [this] {
        putBack();
        return Outcome::Refused;
    };
    // What the plan of this cycle says of a part.
    const auto note = [this](std::size_t node, std::uint8_t facts, std::uint32_t changed) {
        if (!makeable_) return;
        const Node& n = nodes_[node];
        const bool clocked = n.way == Way::Latch || n.way == Way::DelayedLatch;
        making_.step[static_cast<std::size_t>(making_.steps++)] = {
            n.c, n.compute, clocked ? n.c->nextOutputs.data() : n.c->outputs.data(), static_cast<std::uint16_t>(n.readSlots),
            static_cast<std::uint16_t>(changed), runOf(n.way, n.wide, n.c->form.arithmetic), facts};
    };
    std::uint64_t latched = 0;

    for (std::size_t i = static_cast<std::size_t>(firstClocked_); i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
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

    for (std::size_t i = 0; i < static_cast<std::size_t>(firstClocked_); ++i) {
        const Node& n = nodes_[i];
        Component& c = *n.c;
        std::uint64_t any = 0;
        const std::uint64_t* const* source = n.source.data();
        Component::forEachSlotBelow(n.inputCount, [&](auto k) { any |= *source[k]; });
        const auto in = [source](int k) { return *source[k]; };
        std::uint64_t* out = n.out;
        if (any == 0) {
            // Nothing it reads can change: it is not evaluated, and keeps
            // its outputs.
            for (std::uint32_t m = n.readSlots; m != 0; m &= m - 1) out[__builtin_ctz(m)] = 0;
            continue;
        }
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
                note(i, 0, 0);
                save(n, c.outputs.data());
                c.outputs[0] = c.form.shifted(*c.inputs[0]);
                out[0] = any;
                break;
            case Way::Select: {
                note(i, 0, 0);
                const std::int32_t select = *c.inputs[0];
                save(n, c.outputs.data());
                c.outputs[0] = c.selected();
                // A select that cannot change passes only its input's times.
                if (in(0) == 0) {
                    out[0] = (select >= 0 && select <= c.inputCount - 2) ? in(1 + select) : 0;
                    // The plan's key holds the select as the cycle began.
                    if (static_cast<std::uint32_t>(select) != key_[static_cast<std::size_t>(n.selectWord)]) makeable_ = false;
                } else {
                    out[0] = any;
                }
                break;
            }
            case Way::Call:
                note(i, 0, 0);
                save(n, c.outputs.data());
                c.changed = 0;
                n.compute(c);
                for (std::uint32_t m = n.readSlots; m != 0; m &= m - 1) {
                    const int k = __builtin_ctz(m);
                    out[k] = depending(k);
                }
                break;
            case Way::Delayed: {
                std::uint64_t at = 0;
                if (!evaluations(any, n.delay, at)) return refuse();
                recorded_[static_cast<std::size_t>(recordedCount_++)] = &c;
                // Its inputs end as it last saw them, so whether it is
                // evaluated at all depends on passing values: both ways
                // must end alike.
                const bool surely = inputsDiffer(c);
                const std::uint64_t bit = std::uint64_t{1} << c.id;
                const bool computed = surely || !n.storage;
                if (computed) {
                    save(n, c.outputs.data());
                    c.changed = 0;
                    n.compute(c);
                    if (!surely && c.changed != 0) return refuse();
                    if (n.storage) evaluatedStorage |= bit;
                } else {
                    // An evaluation would repeat its last one, which saw the
                    // same inputs and the same storage, unless the storage
                    // was changed from outside since.
                    if ((suspect_ & bit) != 0) return refuse();
                    c.changed = 0;
                }
                note(i, static_cast<std::uint8_t>((surely ? kDiffered : 0) | (computed ? kComputed : 0)),
                     surely ? (c.changed & n.readSlots) : 0);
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
            case Way::DelayedLatch: break;  // clocked: not in this part of the list
        }
    }

    for (std::size_t i = static_cast<std::size_t>(firstClocked_); i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        Component& c = *n.c;
        std::uint64_t any = 0;
        const std::uint64_t* const* source = n.source.data();
        Component::forEachSlotBelow(n.inputCount, [&](auto k) { any |= *source[k]; });
        if (any == 0) continue;
        latched |= std::uint64_t{1} << c.id;
        if (n.way == Way::DelayedLatch) {
            std::uint64_t at = 0;
            if (!evaluations(any, n.delay, at)) return refuse();
            if (!latchInputsDiffer(c)) {
                // Captured or not, the next outputs must end the same.
                for (int k = 0; k < n.inputCount; ++k)
                    if (c.nextOutputs[static_cast<std::size_t>(k)] != *c.inputs[static_cast<std::size_t>(k)]) return refuse();
                note(i, 0, 0);
                continue;
            }
            note(i, kDiffered, 0);
        } else {
            note(i, 0, 0);
        }
        save(n, c.nextOutputs.data());
        c.latchInputs();
    }

    suspect_ &= ~evaluatedStorage;
    if (makeable_) {
        Plan& plan = plans_[static_cast<std::size_t>(keyHash_ & (kPlans - 1))];
        const int steps = making_.steps;
        plan.hash = keyHash_;
        plan.key = key_;
        plan.steps = steps;
        std::copy(making_.step.begin(), making_.step.begin() + steps, plan.step.begin());
        plan.evaluatedStorage = evaluatedStorage;
        plan.latched = latched;
    }
    accept(latched);
    return Outcome::Settled;
}

bool CycleLevel::tryCycle(std::int32_t period) {
    if (!on_ || !ready_) return false;
    if (pause_ > 0) {
        --pause_;
        return false;
    }
    const Outcome outcome = settleCycle(period);
    if (outcome == Outcome::NotWorthIt) return false;
    if (outcome == Outcome::Refused) {
        // A refused try costs about a third of a cycle by the nanosecond:
        // after refusals in a row, wait longer before the next.
        ++cyclesRefused_;
        backoff_ = backoff_ == 0 ? 1 : std::min(2 * backoff_, kMaxBackoff);
        pause_ = backoff_;
        return false;
    }
    backoff_ = 0;
    ++cyclesAtOnce_;
    return true;
}

}  // namespace velatrix
