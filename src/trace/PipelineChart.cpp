#include "trace/PipelineChart.h"

#include "components/InstructionFields.h"
#include "datapath/Datapath.h"
#include "kernel/Processor.h"

namespace velatrix {

namespace {

// Packed forwarding selects: ALU a (2 bits), operand b (2 bits), store data
// in MEM (1 bit), jmpl target (2 bits).
constexpr int kAShift = 0, kBShift = 2, kStoreShift = 4, kJumpShift = 5;

PipelineChart::Source operandSource(int select) {
    switch (select) {
        case 1: return PipelineChart::Source::Memory;
        case 2: return PipelineChart::Source::WriteBack;
        default: return PipelineChart::Source::None;
    }
}

std::uint16_t addressOf(std::int32_t pc) {
    return (pc >= 0 && pc < PipelineChart::kBubble) ? static_cast<std::uint16_t>(pc) : PipelineChart::kEmpty;
}

int clampSelect(std::int32_t v, int max) { return (v >= 0 && v <= max) ? v : 0; }

}  // namespace

PipelineChart::Source PipelineChart::Cycle::aluA() const { return operandSource((forwarding >> kAShift) & 3); }
PipelineChart::Source PipelineChart::Cycle::aluB() const { return operandSource((forwarding >> kBShift) & 3); }
PipelineChart::Source PipelineChart::Cycle::storeData() const {
    return ((forwarding >> kStoreShift) & 1) != 0 ? Source::WriteBack : Source::None;
}
PipelineChart::Source PipelineChart::Cycle::jumpTarget() const {
    switch ((forwarding >> kJumpShift) & 3) {
        case 1: return Source::Execute;
        case 2: return Source::Memory;
        case 3: return Source::MemoryLoad;
        default: return Source::None;
    }
}

PipelineChart::PipelineChart(std::size_t capacityCycles) : capacity_(capacityCycles) {
    setCapacity(capacityCycles);
    clear();
}

void PipelineChart::setCapacity(std::size_t capacityCycles) {
    capacity_ = capacityCycles < kChunkCycles ? kChunkCycles : capacityCycles;
}

void PipelineChart::clear() {
    chunks_.clear();
    total_ = 0;
    held_ = 0;
    current_.fill(kEmpty);
}

void PipelineChart::readPc(const Processor& p) {
    current_[IF] = p.pcId >= 0 ? addressOf(p.component(p.pcId).out(0)) : kEmpty;
}

void PipelineChart::onLoad(const Processor& p) {
    clear();
    readPc(p);
}

void PipelineChart::push(const Cycle& c) {
    const std::size_t slot = static_cast<std::size_t>(total_ % kChunkCycles);
    if (slot == 0) {
        // A new chunk; drop the oldest first when the capacity is reached.
        const std::size_t maxChunks = (capacity_ + kChunkCycles - 1) / kChunkCycles + 1;
        if (chunks_.size() >= maxChunks) {
            held_ -= kChunkCycles;
            std::unique_ptr<Chunk> reuse = std::move(chunks_.front());
            chunks_.pop_front();
            chunks_.push_back(std::move(reuse));
        } else {
            chunks_.push_back(std::make_unique<Chunk>());
        }
    }
    (*chunks_.back())[slot] = c;
    ++total_;
    ++held_;
}

std::optional<PipelineChart::Cycle> PipelineChart::at(std::uint64_t k) const {
    if (k < firstHeld() || k > total_ || k == 0) return std::nullopt;
    const std::uint64_t index = k - 1;                      // 0-based over all cycles
    const std::uint64_t firstChunk = (total_ - held_) / kChunkCycles;
    const std::uint64_t chunk = index / kChunkCycles - firstChunk;
    return (*chunks_[static_cast<std::size_t>(chunk)])[static_cast<std::size_t>(index % kChunkCycles)];
}

void PipelineChart::onClockEdge(const Processor& p, std::int32_t, bool warning) {
    using namespace dp;
    const Component& hazard = p.component(Hazard);
    const Component& forward = p.component(Forwarding);
    const Component& control = p.component(Control);
    const bool pcEnabled = hazard.out(0) != 0;
    const bool ifidEnabled = hazard.out(1) != 0;
    const bool bubble = hazard.out(2) != 0;

    Cycle c;
    c.stage = current_;
    if (bubble) c.flags |= Cycle::kStall;
    if (pcEnabled && control.out(1) != 0) c.flags |= Cycle::kRedirect;
    if (warning) c.flags |= Cycle::kWarning;
    // The unit's selects count only where an instruction uses them: the ALU
    // operands for one in EX, the store data for a store in MEM, the jump
    // target for a jmpl in ID (IFID holds its word).
    const bool inEx = Cycle::holds(current_[EX]);
    const bool inMem = Cycle::holds(current_[MEM]);
    const auto idWord = static_cast<std::uint32_t>(p.component(IFID).out(1));
    const bool jmplInId = Cycle::holds(current_[ID]) && field::op(idWord) == 2 && field::op3(idWord) == 0x38;
    c.forwarding = static_cast<std::uint8_t>(((inEx ? clampSelect(forward.out(1), 2) : 0) << kAShift) |
                                             ((inEx ? clampSelect(forward.out(2), 2) : 0) << kBShift) |
                                             ((inMem ? clampSelect(forward.out(3), 1) : 0) << kStoreShift) |
                                             ((jmplInId ? clampSelect(forward.out(0), 3) : 0) << kJumpShift));
    push(c);
    advance(c, ifidEnabled, p);
}

void PipelineChart::advance(const Cycle& c, bool ifidEnabled, const Processor& p) {
    current_ = c.stage;
    current_[WB] = c.stage[MEM];
    current_[MEM] = c.stage[EX];
    current_[EX] = c.stalled() ? kBubble : c.stage[ID];
    if (ifidEnabled) current_[ID] = c.stage[IF];
    readPc(p);
}

void PipelineChart::rewindTo(std::uint64_t k, const Processor& p) {
    if (k >= total_) return;
    if (k == 0 || k < firstHeld()) {
        clear();
        readPc(p);
        return;
    }
    const Cycle last = *at(k);
    // Drop whole chunks past k, then the records of k's chunk after it.
    const std::uint64_t keepChunks = (k - 1) / kChunkCycles - (total_ - held_) / kChunkCycles + 1;
    while (chunks_.size() > keepChunks) chunks_.pop_back();
    held_ -= total_ - k;
    total_ = k;
    // The hazard unit moves its three outputs together: IFID was held
    // exactly when the bubble went in.
    advance(last, !last.stalled(), p);
}

void PipelineChart::onRestore(const Processor& p) { rewindTo(p.cyclesSinceLoad(), p); }

}  // namespace velatrix
