/*
 * Models which accesses hit or miss and how many cycles they stall the pipeline; the lines carry
 * tags and bookkeeping, not the cached words. compute may run several times in a cycle, yet an
 * access must count once, so decide first saves what it may change and undo puts it back when the
 * request turns out different. Results that must last into the next cycle, such as the stall
 * cycles left, go to nextOutputs and are read back through out().
 */
#include "components/Cache.h"

#include <cstring>
#include <new>
#include <utility>

#include "components/Memory.h"

namespace velatrix {

namespace {

// Zero maps to zero, so the state must never be 0; reset replaces a zero seed by 1. From 1 the
// next value is 270369.
std::uint32_t xorshift32(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace

Cache::Cache(Role role, const CacheConfig& config, std::int32_t id_, std::string name_, bool holdsAll)
    : Component(std::move(name_), id_, 0, kInputCount, 1),
      role_(role),
      holdsAll_(holdsAll || role == Role::Data),
      config_(config) {
    const auto lines = static_cast<std::size_t>(config_.lines());
    // State and lines share one block, which lets reset clear both at once. The lines start right
    // behind State, so sizeof(State) has to remain a multiple of Line's alignment.
    rawBytes_ = sizeof(State) + lines * sizeof(Line);
    raw_ = std::make_unique<std::byte[]>(rawBytes_);
    state_ = new (raw_.get()) State{};
    lines_ = new (raw_.get() + sizeof(State)) Line[lines]{};
    Cache::reset();
}

void Cache::reset() {
    // Padding included, so that two machines in the same state hold the same bytes.
    std::memset(raw_.get(), 0, rawBytes_);
    state_ = new (raw_.get()) State{};
    state_->random = config_.seed == 0 ? 1u : config_.seed;
    // No stall: the enables on, as the hazard unit's are after a reset.
    for (const int k : {kPcEnable, kIfidEnable, kBackEnable}) {
        setOutput(k, 1);
        nextOutputs[static_cast<std::size_t>(k)] = 1;
    }
}

// Rank of a line among the valid ones of its set: 0 is the newest, -1 means an empty way. Last
// uses of 5, 9 and 7 give ages 2, 0 and 1. Policies other than Lru rank by when the line was
// brought in.
std::int32_t Cache::age(std::int32_t set, std::int32_t way) const {
    const Line& l = line(set, way);
    if (l.valid == 0) return -1;
    const bool byUse = config_.policy == CacheConfig::Policy::Lru;
    const auto key = [byUse](const Line& x) { return byUse ? x.lastUse : x.broughtIn; };
    std::int32_t newer = 0;
    for (std::int32_t w = 0; w < config_.ways; ++w) {
        const Line& o = line(set, w);
        if (w != way && o.valid != 0 && key(o) > key(l)) ++newer;
    }
    return newer;
}

// An empty way is taken first, whatever the policy. Otherwise the smallest clock value loses: with
// 5, 9 and 7, way 0 goes. The Random policy advances the generator, which is why undo restores it
// too.
std::int32_t Cache::victim(std::int32_t set) {
    Line* first = lines_ + set * config_.ways;
    for (std::int32_t w = 0; w < config_.ways; ++w)
        if (first[w].valid == 0) return w;
    if (config_.policy == CacheConfig::Policy::Random) {
        state_->random = xorshift32(state_->random);
        return static_cast<std::int32_t>(state_->random % static_cast<std::uint32_t>(config_.ways));
    }
    const bool byUse = config_.policy == CacheConfig::Policy::Lru;
    std::int32_t best = 0;
    for (std::int32_t w = 1; w < config_.ways; ++w) {
        const std::uint32_t a = byUse ? first[w].lastUse : first[w].broughtIn;
        const std::uint32_t b = byUse ? first[best].lastUse : first[best].broughtIn;
        if (a < b) best = w;
    }
    return best;
}

// One saved line is enough, because decide changes at most one; a lineIndex of -1 means it changed
// none.
void Cache::undo() {
    State& s = *state_;
    s.counters = s.undo.counters;
    s.useClock = s.undo.useClock;
    s.random = s.undo.random;
    if (s.undo.lineIndex >= 0) lines_[s.undo.lineIndex] = s.undo.line;
    s.undo.lineIndex = -1;
}

void Cache::decide(const Request& r) {
    State& s = *state_;
    s.undo.counters = s.counters;
    s.undo.useClock = s.useClock;
    s.undo.random = s.random;
    s.undo.lineIndex = -1;
    Decision d;
    // Still paying for an earlier access: only the countdown and the stall counter move, and no
    // new access is counted.
    if (r.remaining > 0) {
        d.stall = 1;
        d.remaining = r.remaining - 1;
        d.event = kStalled;
        ++s.counters.stallCycles;
        s.decision = d;
        return;
    }
    // After a held cycle the same request is still present and was already counted, so it passes
    // without a second access or a new stall.
    if (r.held != 0 || r.operation == 0) {
        s.decision = d;
        return;
    }
    const auto address = static_cast<std::uint32_t>(r.address);
    const bool write = r.operation == Memory::kWrite;
    const std::int32_t penalty = config_.missCycles;
    d.set = config_.setOf(address);
    d.tag = static_cast<std::int32_t>(config_.tagOf(address));
    std::int32_t cost = config_.hitCycles;
    ++s.counters.accesses;
    Line* set = lines_ + d.set * config_.ways;
    const std::uint32_t tag = config_.tagOf(address);
    std::int32_t way = -1;
    for (std::int32_t w = 0; w < config_.ways && way < 0; ++w)
        if (set[w].valid != 0 && set[w].tag == tag) way = w;
    // Has to run before the line is modified, or undo would restore the changed copy.
    const auto keep = [&](std::int32_t w) {
        s.undo.lineIndex = d.set * config_.ways + w;
        s.undo.line = set[w];
    };
    const auto writeThrough = [&] {
        ++s.counters.writeThroughs;
        cost += penalty;
        d.event |= kWriteThrough;
    };
    if (way >= 0) {
        ++s.counters.hits;
        d.event = kHit;
        d.way = way;
        keep(way);
        set[way].lastUse = ++s.useClock;
        if (write) {
            if (config_.writeBack) set[way].dirty = 1;
            else writeThrough();
        }
    } else {
        ++s.counters.misses;
        d.event = kMiss;
        // A dirty victim costs one penalty for the write-back and the fill another: with hitCycles
        // 1 and missCycles 10 that makes 1 + 10 + 10 = 21.
        if (!write || config_.writeAllocate) {
            const std::int32_t v = victim(d.set);
            Line& l = set[v];
            keep(v);
            if (l.valid != 0) {
                d.event |= kEvictedValid;
                d.evicted = static_cast<std::int32_t>(l.tag);
                if (l.dirty != 0) {
                    ++s.counters.writeBacks;
                    cost += penalty;
                    d.event |= kWriteBack;
                }
            }
            l.tag = tag;
            l.valid = 1;
            l.dirty = write && config_.writeBack ? 1 : 0;
            l.lastUse = l.broughtIn = ++s.useClock;
            cost += penalty;
            d.event |= kFill;
            d.way = v;
            if (write && !config_.writeBack) writeThrough();
        } else {
            d.way = -1;
            writeThrough();
        }
    }
    if (write) d.event |= kWrite;
    // This cycle is the first of the stall, so a cost of 10 leaves 9 for the cycles after it.
    if (cost > 0) {
        d.stall = 1;
        d.remaining = cost - 1;
        d.event |= kStalled;
        ++s.counters.stallCycles;
    }
    s.decision = d;
}

void Cache::compute() {
    State& s = *state_;
    const std::int32_t stamp = in(kStampIn);
    Request r;
    const std::int32_t op = in(kOperation);
    r.operation = (op == Memory::kRead || op == Memory::kWrite) ? op : 0;
    r.address = r.operation != 0 ? in(kAddress) : 0;
    r.held = out(kHeld);
    r.remaining = out(kRemaining);
    // A new stamp marks a new cycle. Within the same cycle an unchanged request keeps its
    // decision, and a changed one is undone and decided again.
    if (s.decided == 0 || s.decidedStamp != stamp) {
        // The first evaluation of a cycle: the last one's decision stands.
        decide(r);
        s.decided = 1;
        s.decidedStamp = stamp;
        s.request = r;
    } else if (!(s.request == r)) {
        undo();
        decide(r);
        s.request = r;
    }
    const Decision& d = s.decision;
    const bool stall = d.stall != 0;
    const bool data = role_ == Role::Data;
    // An instruction cache that holds every stage passes the back's enable
    // on where the others pass the bubble select.
    const bool chainsBack = holdsAll_ && !data;
    // Entries stand in output number order, since the loop below uses k for both the entry and the
    // output.
    const std::int32_t now[kCombinationalOutputs] = {
        stall ? 1 : 0,
        in(kPcEnableIn) != 0 && !stall ? 1 : 0,
        in(kIfidEnableIn) != 0 && !stall ? 1 : 0,
        chainsBack ? 0 : (in(kBubbleIn) != 0 || (stall && !data) ? 1 : 0),
        chainsBack ? (in(kBubbleIn) != 0 && !stall ? 1 : 0) : (data && stall ? 0 : 1),
    };
    for (int k = 0; k < kCombinationalOutputs; ++k) {
        setOutput(k, now[k]);
        nextOutputs[static_cast<std::size_t>(k)] = now[k];
    }
    const auto next = [this](int k, std::int32_t v) { nextOutputs[static_cast<std::size_t>(k)] = v; };
    next(kStamp, static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp) + 1u));
    next(kRemaining, d.remaining);
    // Remembers that the stage this cache serves did not advance; decide reads it next cycle as
    // held.
    next(kHeld, now[data ? kBackEnable : kPcEnable] == 0 ? 1 : 0);
    next(kEvent, d.event);
    next(kSet, d.set);
    next(kWay, d.way);
    next(kTag, d.tag);
    next(kEvicted, d.evicted);
    next(kAccessAddress, r.address);
}

}  // namespace velatrix
