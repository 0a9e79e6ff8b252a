/*
 * Keeps, for each component, a bit mask of the output slots that changed last, and combines it
 * with the processor's present state into a frame. A nanosecond's start clears the masks, output
 * changes set bits, and its end marks the set as settled. Changes published at a clock edge arrive
 * after that end, so the settled flag makes the first of them open a new set.
 */
#include "trace/DatapathFrame.h"

#include <algorithm>

#include "assembler/Disassembler.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix::trace {

DatapathWatcher::DatapathWatcher(const Processor& processor, const PipelineChart& chart) : chart_(chart) {
    sync(processor, 0);
}

void DatapathWatcher::sync(const Processor& p, std::int32_t nanosecond) {
    changed_.assign(static_cast<std::size_t>(p.componentCount), 0);
    settled_ = true;
    nanosecond_ = nanosecond;
}

void DatapathWatcher::freshChanges() {
    std::fill(changed_.begin(), changed_.end(), 0u);
    settled_ = false;
}

void DatapathWatcher::onRestore(const Processor& p) { sync(p, p.phase()); }

void DatapathWatcher::onLoad(const Processor& p) {
    sync(p, 0);
    // Only the frame already taken is dropped: captureAt_ stays set, so the next run captures
    // again at that time.
    captured_.reset();
}

void DatapathWatcher::onNanosecondStart(const Processor&, std::int32_t) { freshChanges(); }

void DatapathWatcher::onOutputChange(std::int32_t componentId, int slot, std::int32_t, std::int32_t) {
    if (settled_) freshChanges();  // the first change a clock edge publishes
    if (componentId >= 0 && static_cast<std::size_t>(componentId) < changed_.size())
        changed_[static_cast<std::size_t>(componentId)] |= 1u << slot;
}

void DatapathWatcher::onNanosecondEnd(const Processor& p, std::int32_t t) {
    settled_ = true;
    // Counted before the capture, so a frame taken after a cycle's first settle says 1; 0 is kept
    // for the edge.
    ++nanosecond_;
    if (captureAt_ && *captureAt_ == t) captured_ = frame(p);
}

void DatapathWatcher::onClockEdge(const Processor&, std::int32_t, bool) {
    if (settled_) freshChanges();  // an edge that published nothing
    nanosecond_ = 0;
}

DatapathFrame DatapathWatcher::frame(const Processor& p) const {
    DatapathFrame f;
    f.timeNs = p.timeNs;
    f.nsPerCycle = p.nsPerCycle;
    f.cycle = chart_.cycles();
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
    // The due times were gathered in table order, which need not be time order.
    for (auto& times : f.due) std::sort(times.begin(), times.end());

    const Memory& memory = instructionMemory(p);
    for (std::size_t k = 0; k < f.stages.size(); ++k) {
        // Either an instruction address or one of two markers, which must be ruled out before it
        // is used to read memory.
        const std::uint16_t held = chart_.current()[k];
        StageInstruction& s = f.stages[k];
        if (held == PipelineChart::kEmpty) continue;
        if (held == PipelineChart::kBubble) {
            s.kind = StageInstruction::Kind::Bubble;
            continue;
        }
        s.kind = StageInstruction::Kind::Instruction;
        s.address = held;
        s.word = static_cast<std::uint32_t>(memory.readWord(s.address));
        s.text = std::string(disassembleWord(s.word, s.address).text());
    }
    return f;
}

}  // namespace velatrix::trace
