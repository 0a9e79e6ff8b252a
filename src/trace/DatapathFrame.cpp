#include "trace/DatapathFrame.h"

#include <algorithm>

#include "assembler/Disassembler.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix::trace {

DatapathWatcher::DatapathWatcher(const Processor& processor) {
    restart(processor);
    cycle_ = processor.cyclesExecuted();
}

void DatapathWatcher::restart(const Processor& p) {
    held_ = {};
    fetched_ = p.component(p.pcId).out(0);
    changed_.assign(static_cast<std::size_t>(p.componentCount), 0);
    settled_ = true;
    cycle_ = 0;
    nanosecond_ = 0;
}

void DatapathWatcher::freshChanges() {
    std::fill(changed_.begin(), changed_.end(), 0u);
    settled_ = false;
}

void DatapathWatcher::onLoad(const Processor& p) {
    restart(p);
    captured_.reset();
}

void DatapathWatcher::onNanosecondStart(const Processor& p, std::int32_t) {
    freshChanges();
    fetched_ = p.component(p.pcId).out(0);
}

void DatapathWatcher::onOutputChange(std::int32_t componentId, int slot, std::int32_t, std::int32_t) {
    if (settled_) freshChanges();  // the first change a clock edge publishes
    if (componentId >= 0 && static_cast<std::size_t>(componentId) < changed_.size())
        changed_[static_cast<std::size_t>(componentId)] |= 1u << slot;
}

void DatapathWatcher::onNanosecondEnd(const Processor& p, std::int32_t t) {
    settled_ = true;
    ++nanosecond_;
    if (captureAt_ && *captureAt_ == t) captured_ = frame(p);
}

void DatapathWatcher::onClockEdge(const Processor& p, std::int32_t, bool) {
    if (settled_) freshChanges();  // an edge that published nothing
    const bool ifidTaken = *p.component(p.ifidId).enable != 0;
    using Kind = StageInstruction::Kind;
    held_[3] = held_[2];                                     // WB <- MEM
    held_[2] = held_[1];                                     // MEM <- EX
    held_[1] = ifidTaken ? held_[0] : Held{Kind::Bubble, 0};  // EX <- ID, or a bubble
    if (ifidTaken) held_[0] = {Kind::Instruction, fetched_};  // ID <- IF
    ++cycle_;
    nanosecond_ = 0;
}

DatapathFrame DatapathWatcher::frame(const Processor& p) const {
    DatapathFrame f;
    f.timeNs = p.timeNs;
    f.nsPerCycle = p.nsPerCycle;
    f.cycle = cycle_;
    f.nanosecond = nanosecond_;
    const auto count = static_cast<std::size_t>(p.componentCount);
    f.outputs.resize(count);
    for (std::size_t i = 0; i < count; ++i) f.outputs[i] = p.component(static_cast<std::int32_t>(i)).outputs;
    f.changed = changed_;
    f.changed.resize(count, 0);
    f.due.resize(count);
    for (const PendingEvent& e : p.events.entries)
        if (e.active != 0 && e.componentId >= 0 && static_cast<std::size_t>(e.componentId) < count)
            f.due[static_cast<std::size_t>(e.componentId)].push_back(e.time);
    for (auto& times : f.due) std::sort(times.begin(), times.end());

    const Memory& memory = instructionMemory(p);
    auto describe = [&](StageInstruction::Kind kind, std::int32_t address) {
        StageInstruction s;
        s.kind = kind;
        s.address = address;
        if (kind == StageInstruction::Kind::Instruction) {
            s.word = static_cast<std::uint32_t>(memory.readWord(address));
            s.text = std::string(disassembleWord(s.word, address).text());
        }
        return s;
    };
    f.stages[0] = describe(StageInstruction::Kind::Instruction, p.component(p.pcId).out(0));
    for (std::size_t k = 0; k < held_.size(); ++k) f.stages[k + 1] = describe(held_[k].kind, held_[k].address);
    return f;
}

}  // namespace velatrix::trace
