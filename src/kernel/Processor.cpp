#include "kernel/Processor.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace velatrix {

using namespace step_flags;

static_assert(Processor::kMaxComponents <= 64, "wake sets are 64-bit masks");

namespace {
int lowestBit(std::uint64_t m) { return __builtin_ctzll(m); }
}  // namespace

Processor::Processor(const NetlistBuilder& build) {
    build(*this);
    checkDesign();
    findReaders();  // wakes every component for the first settle
    nsPerCycle = kDefaultNsPerCycle;
    timeNs = 0;
}

bool Processor::outputCell(const std::int32_t* cell, std::int32_t& id, int& slot) const {
    const std::less<const std::int32_t*> before;  // a total order over unrelated cells too
    for (int j = 0; j < componentCount; ++j) {
        const auto& outs = component(j).outputs;
        if (!before(cell, outs.data()) && before(cell, outs.data() + outs.size())) {
            id = j;
            slot = static_cast<int>(cell - outs.data());
            return true;
        }
    }
    return false;
}

void Processor::findReaders() {
    readers_ = {};
    clockedCount_ = 0;
    for (int k = 0; k < componentCount; ++k) {
        Component& reader = component(k);
        if (reader.clocked != 0) clockedTable_[static_cast<std::size_t>(clockedCount_++)] = &reader;
        for (int i = 0; i < reader.inputCount; ++i) {
            std::int32_t j = 0;
            int slot = 0;
            if (outputCell(reader.inputs[static_cast<std::size_t>(i)], j, slot))
                readers_[static_cast<std::size_t>(j)][static_cast<std::size_t>(slot)] |= std::uint64_t{1} << k;
        }
    }
    for (int j = 0; j < componentCount; ++j) {
        const auto id = static_cast<std::size_t>(j);
        readSlotCount_[id] = 0;
        for (int k = 0; k < Component::kSlots; ++k) {
            const std::uint64_t r = readers_[id][static_cast<std::size_t>(k)];
            if (r != 0) readSlots_[id][static_cast<std::size_t>(readSlotCount_[id]++)] = {k, r};
        }
    }
    wakeAll();
}

std::uint64_t Processor::readersOfChangedSlots(const Component& c, const ReadSlot* slots, int n) const {
    // Registers evaluate into nextOutputs: one comparison of the whole array
    // spares looking slot by slot when many slots are read.
    if (n > 2 && c.outputs == c.previousOutputs) return 0;
    std::uint64_t readers = 0;
    for (; n > 0; --n, ++slots) {
        const auto k = static_cast<std::size_t>(slots->slot);
        if (c.outputs[k] != c.previousOutputs[k]) readers |= slots->readers;
    }
    return readers;
}

void Processor::wakeAll() {
    wakeNext_ = componentCount >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << componentCount) - 1;
}

void Processor::setScheduler(Scheduler s) {
    scheduler_ = s;
    events.setLiteral(s == Scheduler::Reference);
    wakeAll();
}

Processor::~Processor() {
    // Components go in table order.
    for (auto& c : components) c.reset();
}

Component& Processor::add(std::unique_ptr<Component> component) {
    if (!component) throw std::logic_error("netlist: null component");
    if (componentCount >= kMaxComponents)
        throw std::logic_error("netlist: more than " + std::to_string(kMaxComponents) + " components");
    if (component->id != componentCount)
        throw std::logic_error("netlist: component \"" + component->name + "\" has id " +
                               std::to_string(component->id) + " at position " +
                               std::to_string(componentCount));
    component->eventTable = &events;
    component->now = &timeNs;
    component->enable = &constOne;
    auto& slot = components[static_cast<std::size_t>(componentCount)];
    slot = std::move(component);
    stepTable_[static_cast<std::size_t>(componentCount)] = slot.get();
    ++componentCount;
    return *slot;
}

std::uint32_t Processor::cyclesExecuted() const {
    const auto ns = static_cast<std::uint32_t>(timeNs);
    const auto period = static_cast<std::uint32_t>(nsPerCycle);
    return period == 0 ? 0 : ns / period;
}

void Processor::report(const Component& c, std::uint32_t flags, std::int32_t t) {
    if ((flags & kEvaluated) != 0) observer_->onEvaluate(c.id, t);
    if ((flags & kComputed) != 0) {
        for (std::uint32_t m = c.changedSlots(); m != 0; m &= m - 1) {
            const int k = __builtin_ctz(m);
            observer_->onOutputChange(c.id, k, c.outputs[static_cast<std::size_t>(k)], t);
        }
    }
    if ((flags & (kBooked | kBookingDropped)) != 0) {
        const auto due = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(c.delayNs));
        observer_->onBooking(c.id, t, due, (flags & kBooked) != 0);
    }
}

void Processor::settleReference() {
    const int count = componentCount;
    Component* const* table = stepTable_.data();
    const std::int32_t t = timeNs;
    bool active = true;
    while (active) {
        active = false;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t flags = table[i]->settleStep();
            if ((flags & (kInputsChanged | kEvaluated)) != 0) active = true;
            if (observer_ != nullptr && flags != 0) [[unlikely]]
                report(*table[i], flags, t);
        }
        stepsTaken += static_cast<std::uint64_t>(count);
    }
}

void Processor::settle() {
    if (scheduler_ == Scheduler::Reference) {
        wakeNext_ = 0;
        settleReference();
        return;
    }
    const std::int32_t t = timeNs;
    // First pass: what the edge or a load woke, and every component with an
    // event due now.
    std::uint64_t pass = wakeNext_;
    wakeNext_ = 0;
    events.activeEntries().forEach([&](int i) {
        const PendingEvent& e = events.entries[static_cast<std::size_t>(i)];
        if (e.time == t && e.componentId >= 0 && e.componentId < componentCount)
            pass |= std::uint64_t{1} << e.componentId;
        return true;
    });
    // Locals, so that the virtual calls below do not force them back to memory.
    Component* const* table = stepTable_.data();
    Observer* const observer = observer_;
    std::uint64_t steps = 0;
    while (pass != 0) {
        std::uint64_t nextPass = 0;
        while (pass != 0) {
            const int j = lowestBit(pass);
            pass &= pass - 1;  // j leaves; everything still set is above j
            Component& c = *table[j];
            const std::uint32_t flags = c.settleStep();
            ++steps;
            if ((flags & kComputed) != 0) {
                const std::uint64_t readers = readersOfChanged(c);
                if (readers != 0) {
                    const std::uint64_t above = ~((std::uint64_t{2} << j) - 1);
                    pass |= readers & above;
                    nextPass |= readers & ~above;
                }
            }
            if (observer != nullptr && flags != 0) [[unlikely]]
                report(c, flags, t);
        }
        pass = nextPass;
    }
    stepsTaken += steps;
}

void Processor::clockEdge() {
    if (scheduler_ == Scheduler::Reference) {
        // The definition: every component takes the edge.
        for (int i = 0; i < componentCount; ++i) {
            Component& c = *stepTable_[static_cast<std::size_t>(i)];
            if (c.clockEdge() != 0 && observer_ != nullptr) report(c, kComputed, timeNs);
        }
        stepsTaken += static_cast<std::uint64_t>(componentCount);
        return;
    }
    // Only clocked components move at the edge; their changed slots wake
    // their readers for the next settle.
    for (int i = 0; i < clockedCount_; ++i) {
        Component& c = *clockedTable_[static_cast<std::size_t>(i)];
        if (c.clockEdge() == 0) continue;
        wakeNext_ |= readersOfChanged(c);
        if (observer_ != nullptr) [[unlikely]]
            report(c, kComputed, timeNs);
    }
    stepsTaken += static_cast<std::uint64_t>(clockedCount_);
}

int Processor::eventLines(std::array<std::string_view, EventManager::kCapacity>& lines) {
    int n = 0;
    for (const PendingEvent& e : events.entries) {
        if (e.active == 0) continue;
        auto& buf = lineText_[static_cast<std::size_t>(n)];
        std::string_view name = "?";
        if (e.componentId >= 0 && e.componentId < componentCount) name = component(e.componentId).name;
        // Leave room for " ," and a signed 32-bit number.
        const std::size_t room = buf.size() - 14;
        const std::size_t len = name.size() < room ? name.size() : room;
        std::memcpy(buf.data(), name.data(), len);
        char* p = buf.data() + len;
        *p++ = ' ';
        *p++ = ',';
        p = std::to_chars(p, buf.data() + buf.size(), e.time).ptr;
        lines[static_cast<std::size_t>(n)] = std::string_view(buf.data(), static_cast<std::size_t>(p - buf.data()));
        ++n;
    }
    return n;
}

void Processor::publishEventList() {
    if (!host_.eventList) return;
    const int n = eventLines(lineViews_);
    host_.eventList(std::span<const std::string_view>(lineViews_.data(), static_cast<std::size_t>(n)));
}

void Processor::nanosecond(std::int32_t k, std::int32_t showNanoseconds) {
    if (showNanoseconds != 0 && host_.nanosecondNotice) {
        char* p = noticeText_.data();
        std::memcpy(p, kNanosecondNoticePrefix.data(), kNanosecondNoticePrefix.size());
        p += kNanosecondNoticePrefix.size();
        p = std::to_chars(p, noticeText_.data() + noticeText_.size(), k).ptr;
        host_.nanosecondNotice(std::string_view(noticeText_.data(), static_cast<std::size_t>(p - noticeText_.data())));
    }
    const std::int32_t t = timeNs;
    if (observer_ != nullptr) [[unlikely]]
        observer_->onNanosecondStart(*this, t);
    settle();
    timeNs = static_cast<std::int32_t>(static_cast<std::uint32_t>(timeNs) + 1u);
    phase_ = k;
    if (observer_ != nullptr) [[unlikely]]
        observer_->onNanosecondEnd(*this, t);
    publishEventList();
}

void Processor::endCycle() {
    clockEdge();
    phase_ = 0;
    ++cyclesSinceLoad_;
    if (pendingNsPerCycle_ != 0) {
        nsPerCycle = pendingNsPerCycle_;
        pendingNsPerCycle_ = 0;
    }
    const bool warning = events.activeCount() > 0;
    if (observer_ != nullptr) [[unlikely]]
        observer_->onClockEdge(*this, timeNs, warning);
    if (warning && host_.warningNotice) host_.warningNotice(kClockWarning);
}

std::int32_t Processor::run(std::int32_t cycles, std::int32_t showNanoseconds) {
    stopRequested_ = false;
    if (cycles <= 0) return 0;
    std::int32_t done = 0;
    while (done < cycles) {
        // nsPerCycle is read anew before every nanosecond. A cycle that an
        // earlier runNanoseconds left part-way continues where it stopped.
        for (std::int32_t k = phase_ + 1; k <= nsPerCycle; ++k) nanosecond(k, showNanoseconds);
        endCycle();
        ++done;
        if (stopRequested_) break;
    }
    stopRequested_ = false;
    return done;
}

std::int32_t Processor::runNanoseconds(std::int32_t count, std::int32_t showNanoseconds) {
    stopRequested_ = false;
    std::int32_t done = 0;
    while (done < count) {
        nanosecond(phase_ + 1, showNanoseconds);
        ++done;
        if (phase_ >= nsPerCycle) {
            endCycle();
            if (stopRequested_) break;
        }
    }
    stopRequested_ = false;
    return done;
}

bool Processor::setClockPeriod(std::int32_t ns) {
    if (ns < kMinNsPerCycle || ns > kMaxNsPerCycle) return false;
    if (phase_ == 0) {
        nsPerCycle = ns;
        pendingNsPerCycle_ = 0;
    } else {
        pendingNsPerCycle_ = ns == nsPerCycle ? 0 : ns;
    }
    return true;
}

void Processor::saveState(MachineState& s) const {
    s.timeNs = timeNs;
    s.phase = phase_;
    s.cyclesSinceLoad = cyclesSinceLoad_;
    s.nsPerCycle = nsPerCycle;
    s.pendingNsPerCycle = pendingNsPerCycle_;
    s.entries = events.entries;
    s.parts.resize(static_cast<std::size_t>(componentCount));
    s.storage.clear();
    for (int i = 0; i < componentCount; ++i) {
        Component& c = *components[static_cast<std::size_t>(i)];  // reading its storage changes nothing
        auto& part = s.parts[static_cast<std::size_t>(i)];
        part.seenInputs = c.seenInputs;
        part.outputs = c.outputs;
        part.nextOutputs = c.nextOutputs;
        part.previousOutputs = c.previousOutputs;
        const Component::Storage own = c.ownStorage();
        const auto* bytes = static_cast<const std::uint8_t*>(own.data);
        s.storage.insert(s.storage.end(), bytes, bytes + own.size);
    }
}

bool Processor::restoreState(const MachineState& s) {
    if (s.parts.size() != static_cast<std::size_t>(componentCount)) return false;
    std::size_t storageSize = 0;
    for (int i = 0; i < componentCount; ++i) storageSize += component(i).ownStorage().size;
    if (storageSize != s.storage.size()) return false;
    timeNs = s.timeNs;
    phase_ = s.phase;
    cyclesSinceLoad_ = s.cyclesSinceLoad;
    if (s.nsPerCycle != 0) nsPerCycle = s.nsPerCycle;
    pendingNsPerCycle_ = s.pendingNsPerCycle;
    events.entries = s.entries;
    events.recount();
    std::size_t at = 0;
    for (int i = 0; i < componentCount; ++i) {
        Component& c = component(i);
        const auto& part = s.parts[static_cast<std::size_t>(i)];
        c.seenInputs = part.seenInputs;
        c.outputs = part.outputs;
        c.nextOutputs = part.nextOutputs;
        c.previousOutputs = part.previousOutputs;
        const Component::Storage own = c.ownStorage();
        if (own.size > 0) std::memcpy(own.data, s.storage.data() + at, own.size);
        at += own.size;
    }
    wakeAll();
    return true;
}

}  // namespace velatrix
