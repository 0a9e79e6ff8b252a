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
    bool found = false;
    for (const PendingEvent& e : entries) {
        if (e.active == 1 && e.componentId == id && (!found || e.time < time)) {
            time = e.time;
            found = true;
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
    PendingEvent* freeEntry = nullptr;
    for (PendingEvent& e : entries) {
        if (e.active == 1) {
            if (e.time == time && e.componentId == id) return false;  // already pending
        } else if (freeEntry == nullptr) {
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
