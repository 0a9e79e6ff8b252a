#pragma once
// ReferenceSchedule: the definition of a settle, which the faster schedules
// are checked against. Every pass steps every component in id order
// (Component::settleStep, comparing every input), and the settle ends after
// the first pass in which no component evaluated for an event or saw an
// input change. At the clock edge every component takes the edge
// (Component::clockEdge). It keeps no state of its own; the event table runs
// literally (EventManager::setLiteral) while it is the schedule.

#include <cstdint>

namespace velatrix {

class Observer;
class Processor;

class ReferenceSchedule {
public:
    explicit ReferenceSchedule(Processor& p) : p_(p) {}

    // The settle of the nanosecond the clock reads; each step that did
    // something is told to `stepObserver` (nullptr: nobody watches steps).
    void settle(Observer* stepObserver);
    void clockEdge(Observer* stepObserver);

private:
    Processor& p_;
};

}  // namespace velatrix
