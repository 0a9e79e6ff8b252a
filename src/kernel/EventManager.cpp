/*
 * Rebuilds the indexes from the table and answers the lookups that the header's inline short cuts
 * for zero or one pending event do not cover. Each lookup has two branches: a plain scan, for
 * literal mode or an id outside 0..49, and a walk over the component's bit set. Both go from the
 * lowest index up, so they pick the same entry. Bookings and releases end in take() and release(),
 * which keep the indexes current in either mode.
 */
#include "kernel/EventManager.h"

namespace velatrix {

void EventManager::clearActive() {
    for (PendingEvent& e : entries) e.active = 0;
    recount();
}

void EventManager::recount() {
    ++edits_;
    active_ = {};
    pendingEntries_.fill({});
    pendingCount_.fill(0);
    for (int i = 0; i < kCapacity; ++i) {
        const PendingEvent& e = entries[static_cast<std::size_t>(i)];
        if (e.active == 0) continue;
        // Any nonzero value makes the entry occupied, so a 2 written from outside is never handed
        // out as free, yet no lookup finds it as pending.
        active_.set(i);
        // Only active == 1 is pending for a component (as the scans read it).
        if (e.active == 1 && validId(e.componentId)) pendingEntries_[static_cast<std::size_t>(e.componentId)].set(i);
    }
    for (std::size_t c = 0; c < pendingEntries_.size(); ++c) {
        pendingCount_[c] = static_cast<std::uint8_t>(pendingEntries_[c].count());
        firstPending_[c] = static_cast<std::int8_t>(pendingEntries_[c].lowest());
    }
}

// When nothing is pending, time keeps the caller's value, so it means something only after a true
// answer.
bool EventManager::earliestFor(std::int32_t id, std::int32_t& time) const {
    bool found = false;
    auto consider = [&](const PendingEvent& e) {
        if (!found || e.time < time) {
            time = e.time;
            found = true;
        }
    };
    if (literal_ || !validId(id)) {
        for (const PendingEvent& e : entries)
            if (e.active == 1 && e.componentId == id) consider(e);
        return found;
    }
    pendingEntries_[static_cast<std::size_t>(id)].forEach([&](int i) {
        consider(entries[static_cast<std::size_t>(i)]);
        return true;
    });
    return found;
}

void EventManager::consume(std::int32_t time, std::int32_t id) {
    ++edits_;
    int hit = -1;
    if (literal_ || !validId(id)) {
        for (int i = 0; i < kCapacity && hit < 0; ++i) {
            const PendingEvent& e = entries[static_cast<std::size_t>(i)];
            if (e.active == 1 && e.time == time && e.componentId == id) hit = i;
        }
    } else {
        pendingEntries_[static_cast<std::size_t>(id)].forEach([&](int i) {
            if (entries[static_cast<std::size_t>(i)].time != time) return true;
            hit = i;
            return false;
        });
    }
    if (hit >= 0) release(hit);
}

bool EventManager::consumeIfEarliestScan(std::int32_t time, std::int32_t id) {
    if (literal_ || !validId(id)) {
        std::int32_t earliest = 0;
        if (!earliestFor(id, earliest) || earliest != time) return false;
        consume(time, id);
        return true;
    }
    const EntrySet& pending = pendingEntries_[static_cast<std::size_t>(id)];
    // One walk over the component's entries: the earliest time, and the
    // lowest entry holding `time`.
    bool found = false;
    std::int32_t earliest = 0;
    int hit = -1;
    // With time 5 in entry 2 and time 3 in entry 7, a call for 5 sets hit to 2 but fails because
    // the earliest is 3; a call for 3 releases entry 7.
    pending.forEach([&](int i) {
        const std::int32_t t = entries[static_cast<std::size_t>(i)].time;
        if (!found || t < earliest) {
            earliest = t;
            found = true;
        }
        if (t == time && hit < 0) hit = i;
        return true;
    });
    if (!found || earliest != time) return false;
    release(hit);
    return true;
}

EventManager::Booking EventManager::bookEventScan(std::int32_t time, std::int32_t id) {
    bool duplicate = false;
    int freeIndex = -1;
    if (literal_ || !validId(id)) {
        for (int i = 0; i < kCapacity; ++i) {
            const PendingEvent& e = entries[static_cast<std::size_t>(i)];
            if (e.active == 1 && e.componentId == id && e.time == time) {
                duplicate = true;
                break;
            }
            // The scan goes on after finding a free entry, since the same pair may still sit at a
            // higher index.
            if (e.active == 0 && freeIndex < 0) freeIndex = i;
        }
    } else {
        pendingEntries_[static_cast<std::size_t>(id)].forEach([&](int i) {
            // The walk stops at the first match, so a later entry cannot overwrite a true result.
            duplicate = entries[static_cast<std::size_t>(i)].time == time;
            return !duplicate;
        });
        freeIndex = active_.lowestAbsent();
    }
    // Tested before the free index, so a repeated booking in a full table answers AlreadyPending,
    // not Dropped.
    if (duplicate) return Booking::AlreadyPending;
    if (freeIndex < 0) return Booking::Dropped;  // table full: dropped without notice
    take(freeIndex, time, id);
    return Booking::Taken;
}

}  // namespace velatrix
