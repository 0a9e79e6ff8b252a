/*
 * Keeps the processor's observer list in step with the slot table by building it anew after each
 * change.
 */
#include "session/ObserverSlots.h"

#include "kernel/Processor.h"

namespace velatrix {

ObserverSlots::~ObserverSlots() { processor_->setObserver(nullptr); }

void ObserverSlots::rebind(Processor& processor) {
    // The old processor holds the address of list_, so it is detached before processor_ moves on.
    processor_->setObserver(nullptr);
    processor_ = &processor;
    attach();
}

void ObserverSlots::set(Slot slot, Observer* observer) {
    slots_[index(slot)] = observer;
    attach();
}

void ObserverSlots::holdBack(Slot slot, bool held) {
    held_[index(slot)] = held;
    attach();
}

void ObserverSlots::attach() {
    list_ = ObserverList();
    for (std::size_t k = 0; k < kCount; ++k) {
        if (!held_[k]) list_.add(slots_[k]);
    }
    // None at all: the run loop's one branch per step.
    processor_->setObserver(list_.empty() ? nullptr : &list_);
}

}  // namespace velatrix
