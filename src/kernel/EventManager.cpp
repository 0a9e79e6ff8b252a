#include "kernel/EventManager.h"

namespace velatrix {

namespace {
bool validId(std::int32_t id) { return id >= 0 && id < EventManager::kMaxComponents; }
}  // namespace

void EventManager::clearActive() {
    for (PendingEvent& e : entries) e.active = 0;
    pendingPerComponent_.fill(0);
    totalActive_ = 0;
}

void EventManager::recount() {
    pendingPerComponent_.fill(0);
    totalActive_ = 0;
    for (const PendingEvent& e : entries) {
        if (e.active == 0) continue;
        ++totalActive_;
        if (validId(e.componentId)) ++pendingPerComponent_[static_cast<std::size_t>(e.componentId)];
    }
}

bool EventManager::earliestFor(std::int32_t id, std::int32_t& time) const {
    // The scan stops once it has seen every entry the component has pending.
    int left = validId(id) ? pendingPerComponent_[static_cast<std::size_t>(id)] : kCapacity;
    bool found = false;
    for (const PendingEvent& e : entries) {
        if (left == 0) break;
        if (e.active == 1 && e.componentId == id) {
            --left;
            if (!found || e.time < time) {
                time = e.time;
                found = true;
            }
        }
    }
    return found;
}

void EventManager::consume(std::int32_t time, std::int32_t id) {
    for (PendingEvent& e : entries) {
        if (e.active == 1 && e.time == time && e.componentId == id) {
            e.active = 0;
            --totalActive_;
            if (validId(id)) --pendingPerComponent_[static_cast<std::size_t>(id)];
            return;
        }
    }
}

bool EventManager::book(std::int32_t time, std::int32_t id) {
    // Looks for a duplicate among the component's pending entries and for the
    // lowest free entry; stops once both questions are settled.
    int left = validId(id) ? pendingPerComponent_[static_cast<std::size_t>(id)] : kCapacity;
    PendingEvent* freeEntry = nullptr;
    for (PendingEvent& e : entries) {
        if (left == 0 && freeEntry != nullptr) break;
        if (e.active == 1 && e.componentId == id) {
            if (e.time == time) return false;  // already pending
            --left;
        } else if (e.active == 0 && freeEntry == nullptr) {
            freeEntry = &e;
        }
    }
    if (freeEntry == nullptr) return false;  // table full: dropped without notice
    *freeEntry = PendingEvent{time, id, 1};
    ++totalActive_;
    if (validId(id)) ++pendingPerComponent_[static_cast<std::size_t>(id)];
    return true;
}

}  // namespace velatrix
