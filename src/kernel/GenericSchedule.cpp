/*
 * Steps only the components that can act, held as 64-bit sets with one bit per component id.
 * settle() starts from the ids woken earlier plus those with an event due, and each computed step
 * adds the readers of its changed slots to this pass or the next. clockEdge() leaves its readers
 * in wakeNext_ for the following settle; it moves only what build() collected.
 */
#include "kernel/GenericSchedule.h"

#include "kernel/Processor.h"
#include "kernel/StepReport.h"

namespace velatrix {

using namespace step_flags;

void GenericSchedule::build() {
    clockedCount_ = 0;
    for (int k = 0; k < p_.componentCount; ++k) {
        Component& c = p_.component(k);
        if (c.clocked != 0) clocked_[static_cast<std::size_t>(clockedCount_++)] = &c;
    }
}

void GenericSchedule::wakeAll() { wakeNext_ = Processor::allOf(p_.componentCount); }

std::uint64_t GenericSchedule::readersOfChanged(const Component& c) const {
    std::uint64_t readers = 0;
    // Changed slots nobody reads are masked out, and m &= m - 1 drops the lowest set bit: 0b101
    // visits slot 0, then slot 2.
    for (std::uint32_t m = c.changed & p_.readSlots(c.id); m != 0; m &= m - 1)
        readers |= p_.readersOf(c.id, __builtin_ctz(m));
    return readers;
}

void GenericSchedule::settle(Observer* stepObserver) {
    const std::int32_t t = p_.timeNs;
    const auto* table = p_.components.data();
    // First pass: what the edge or a load woke, and every component with an
    // event due now.
    std::uint64_t pass = wakeNext_ | p_.dueFromTable(t);
    wakeNext_ = 0;
    std::uint64_t steps = 0;
    while (pass != 0) {
        std::uint64_t nextPass = 0;
        while (pass != 0) {
            const int j = __builtin_ctzll(pass);
            pass &= pass - 1;
            Component& c = *table[j];
            const std::uint32_t flags = c.settleStep();
            ++steps;
            if ((flags & kComputed) != 0) {
                const std::uint64_t readers = readersOfChanged(c);
                if (readers != 0) {
                    // For j = 3 this keeps ids 4 and up; for j = 63 the shift gives 0 and the mask
                    // is empty. A reader at or below j, j included, waits for the next pass, so
                    // ids rise within a pass.
                    const std::uint64_t above = ~((std::uint64_t{2} << j) - 1);
                    pass |= readers & above;
                    nextPass |= readers & ~above;
                }
            }
            if (stepObserver != nullptr && flags != 0) [[unlikely]]
                reportStepCalled(*stepObserver, c, flags, t);
        }
        pass = nextPass;
    }
    p_.stepsTaken += steps;
}

void GenericSchedule::clockEdge(Observer* stepObserver) {
    for (int i = 0; i < clockedCount_; ++i) {
        Component& c = *clocked_[static_cast<std::size_t>(i)];
        if (c.clockEdge() == 0) continue;
        wakeNext_ |= readersOfChanged(c);
        if (stepObserver != nullptr) [[unlikely]]
            reportStepCalled(*stepObserver, c, kComputed, p_.timeNs);
    }
    p_.stepsTaken += static_cast<std::uint64_t>(clockedCount_);
}

}  // namespace velatrix
