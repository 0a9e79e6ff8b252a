#pragma once
// The table of pending evaluations shared by every component of a Processor.
//
// An event asks for one evaluation of component `componentId` at the absolute
// time `time` (nanoseconds since the last program load). The table is
// unordered: a booking takes the lowest-numbered free entry, and the Event
// Manager window lists the active entries in index order. At most one active
// entry exists for any (time, componentId) pair. A full table drops a booking
// silently.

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
    // Component ids index the per-component counters below.
    static constexpr int kMaxComponents = 50;

    std::array<PendingEvent, kCapacity> entries{};

    // Frees every entry; time and componentId of the entries stay as they are.
    void clearActive();

    // Number of active entries in the whole table.
    int activeCount() const { return totalActive_; }

    // Smallest due time of `id`'s active entries (signed comparison);
    // false when the component has none.
    bool earliestFor(std::int32_t id, std::int32_t& time) const;

    // Frees the lowest-index active entry with this time and id, if any.
    void consume(std::int32_t time, std::int32_t id);

    // Books {time, id} in the lowest free entry unless that pair is already
    // pending. Returns false when nothing was booked (duplicate or full).
    bool book(std::int32_t time, std::int32_t id);

    // Active entries of one component: lets a delayed component with nothing
    // pending skip the table scan. Kept in step with `entries` by the three
    // operations above; anyone who edits `entries` directly must call
    // recount().
    int pendingFor(std::int32_t id) const {
        return (id >= 0 && id < kMaxComponents) ? pendingPerComponent_[static_cast<std::size_t>(id)] : 0;
    }
    void recount();

private:
    std::array<std::int32_t, kMaxComponents> pendingPerComponent_{};
    int totalActive_ = 0;
};

}  // namespace velatrix
