#pragma once
// The table of pending evaluations shared by every component of a Processor.
//
// An event asks for one evaluation of component `componentId` at the absolute
// time `time` (nanoseconds since the last program load). The table is
// unordered: a booking takes the lowest-numbered free entry, and the Event
// Manager window lists the active entries in index order. At most one active
// entry exists for any (time, componentId) pair. A full table drops a booking
// silently.
//
// `entries` is the table itself and the only thing a user ever sees of it.
// Beside it the manager keeps indexes that answer every operation without a
// scan: a bit set of the free entries (the lowest free one is its lowest bit),
// a bit set of the active ones, and for each component the bit set of the
// entries it has pending. They change nothing observable: the same entries are
// taken and freed in the same order as by the plain scans of the definition,
// which setLiteral(true) selects (the reference the tests compare against).

#include <array>
#include <cstdint>

namespace velatrix {

struct PendingEvent {
    std::int32_t time = 0;
    std::int32_t componentId = 0;
    std::int32_t active = 0;  // 1 = pending, 0 = free
};

class EventManager {
public:
    static constexpr int kCapacity = 100;
    // Component ids index the per-component indexes below.
    static constexpr int kMaxComponents = 64;  // the schedulers keep sets of components in 64 bits

    enum class Booking { Taken, AlreadyPending, Dropped };

    // A set of entry indexes 0..99.
    struct EntrySet {
        std::array<std::uint64_t, 2> bits{};
        void set(int i) { bits[static_cast<std::size_t>(i >> 6)] |= std::uint64_t{1} << (i & 63); }
        void clear(int i) { bits[static_cast<std::size_t>(i >> 6)] &= ~(std::uint64_t{1} << (i & 63)); }
        int count() const { return __builtin_popcountll(bits[0]) + __builtin_popcountll(bits[1]); }
        bool empty() const { return (bits[0] | bits[1]) == 0; }
        // The lowest member, or -1.
        int lowest() const {
            if (bits[0] != 0) return __builtin_ctzll(bits[0]);
            if (bits[1] != 0) return 64 + __builtin_ctzll(bits[1]);
            return -1;
        }
        // The lowest index 0..kCapacity - 1 that is not a member, or -1.
        int lowestAbsent() const {
            if (~bits[0] != 0) return __builtin_ctzll(~bits[0]);
            const std::uint64_t rest = ~bits[1] & ((std::uint64_t{1} << (kCapacity - 64)) - 1);
            return rest != 0 ? 64 + __builtin_ctzll(rest) : -1;
        }
        // Calls f(i) for every member, lowest index first; f returns false to stop.
        template <typename F>
        void forEach(F&& f) const {
            for (std::size_t w = 0; w < bits.size(); ++w) {
                for (std::uint64_t b = bits[w]; b != 0; b &= b - 1) {
                    const int i = static_cast<int>(w * 64) + __builtin_ctzll(b);
                    if (!f(i)) return;
                }
            }
        }
    };

    EventManager() { clearActive(); }

    std::array<PendingEvent, kCapacity> entries{};

    // Frees every entry; time and componentId of the entries stay as they are.
    void clearActive();

    // Number of active entries in the whole table.
    int activeCount() const { return active_.count(); }
    bool anyActive() const { return !active_.empty(); }

    // Smallest due time of `id`'s active entries (signed comparison);
    // false when the component has none.
    bool earliestFor(std::int32_t id, std::int32_t& time) const;

    // Frees the lowest-index active entry with this time and id, if any.
    void consume(std::int32_t time, std::int32_t id);

    // earliestFor and consume in one: when the earliest pending time of `id`
    // is `time`, frees that entry and answers true.
    bool consumeIfEarliest(std::int32_t time, std::int32_t id) {
        ++edits_;
        if (!literal_ && validId(id)) return consumeIfEarliestKnown(time, id);
        return consumeIfEarliestScan(time, id);
    }

    // Books {time, id} in the lowest free entry unless that pair is already
    // pending or the table is full.
    Booking bookEvent(std::int32_t time, std::int32_t id) {
        ++edits_;
        if (!literal_ && validId(id)) return bookKnown(time, id);
        return bookEventScan(time, id);
    }
    // The same; false when nothing was booked (duplicate or full).
    bool book(std::int32_t time, std::int32_t id) { return bookEvent(time, id) == Booking::Taken; }

    // consumeIfEarliest and bookEvent for an id known to be 0..
    // kMaxComponents - 1, answered through the indexes even in literal mode
    // (the answers are the same): the fast scheduler's calls. Unlike every
    // other change of the table they leave edits() alone.
    bool consumeIfEarliestKnown(std::int32_t time, std::int32_t id) {
        const auto c = static_cast<std::size_t>(id);
        if (pendingCount_[c] == 1) {  // the common case: one evaluation pending
            const int i = firstPending_[c];
            if (entries[static_cast<std::size_t>(i)].time != time) return false;
            releaseKnown(i, c);
            return true;
        }
        return consumeIfEarliestScan(time, id);
    }
    Booking bookKnown(std::int32_t time, std::int32_t id) {
        if (pendingCount_[static_cast<std::size_t>(id)] == 0) {  // so no duplicate
            const int i = active_.lowestAbsent();
            if (i < 0) return Booking::Dropped;  // table full: dropped without notice
            takeKnown(i, time, static_cast<std::size_t>(id));
            return Booking::Taken;
        }
        return bookEventScan(time, id);
    }

    // Active entries of one component: lets a delayed component with nothing
    // pending skip the lookup.
    int pendingFor(std::int32_t id) const { return validId(id) ? pendingCount_[static_cast<std::size_t>(id)] : 0; }
    bool hasPending(std::int32_t id) const { return validId(id) && pendingCount_[static_cast<std::size_t>(id)] != 0; }
    // The active entries, as a set of indexes.
    const EntrySet& activeEntries() const { return active_; }

    // The indexes are kept in step with `entries` by the operations above;
    // anyone who edits `entries` directly must call recount().
    void recount();
    // Counts the changes made other than through the *Known calls (books,
    // consumes, recounts, clears): whoever keeps its own record of the
    // fast scheduler's bookings knows from it when to look at the table.
    std::uint64_t edits() const { return edits_; }

    // true: every operation scans the table as the definition says, without
    // the indexes (kept up to date all the same). For reference runs.
    void setLiteral(bool literal) { literal_ = literal; }
    bool literal() const { return literal_; }

private:
    static bool validId(std::int32_t id) { return id >= 0 && id < kMaxComponents; }
    bool consumeIfEarliestScan(std::int32_t time, std::int32_t id);
    Booking bookEventScan(std::int32_t time, std::int32_t id);
    void take(int index, std::int32_t time, std::int32_t id) {
        if (validId(id)) {
            takeKnown(index, time, static_cast<std::size_t>(id));
            return;
        }
        entries[static_cast<std::size_t>(index)] = PendingEvent{time, id, 1};
        active_.set(index);
    }
    // take and release for the entry of a component id known to be valid.
    void takeKnown(int index, std::int32_t time, std::size_t c) {
        entries[static_cast<std::size_t>(index)] = PendingEvent{time, static_cast<std::int32_t>(c), 1};
        active_.set(index);
        pendingEntries_[c].set(index);
        if (++pendingCount_[c] == 1) firstPending_[c] = static_cast<std::int8_t>(index);
    }
    void releaseKnown(int index, std::size_t c) {
        entries[static_cast<std::size_t>(index)].active = 0;
        active_.clear(index);
        pendingEntries_[c].clear(index);
        if (--pendingCount_[c] == 1) firstPending_[c] = static_cast<std::int8_t>(pendingEntries_[c].lowest());
    }
    void release(int index) {
        PendingEvent& e = entries[static_cast<std::size_t>(index)];
        // Only pending entries (active == 1) are ever released.
        if (validId(e.componentId)) {
            releaseKnown(index, static_cast<std::size_t>(e.componentId));
            return;
        }
        e.active = 0;
        active_.clear(index);
    }

    EntrySet active_;  // the free entries are the others
    std::array<EntrySet, kMaxComponents> pendingEntries_{};
    // Per component, how many entries it has pending, and while that is
    // one, which.
    std::array<std::uint8_t, kMaxComponents> pendingCount_{};
    std::array<std::int8_t, kMaxComponents> firstPending_{};
    bool literal_ = false;
    std::uint64_t edits_ = 0;
};

}  // namespace velatrix
