#include "trace/PipelineChart.h"

#include "components/InstructionFields.h"
#include "components/Cache.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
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

PipelineChart::Stages PipelineChart::stagesAtLoad(const Processor& p) {
    Stages s;
    s.fill(kEmpty);
    s[IF] = p.pcId >= 0 ? addressOf(p.component(p.pcId).out(0)) : kEmpty;
    // Without pipeline registers (single-cycle) the instruction at the PC is
    // in every stage at once: one row per cycle.
    if (p.ifidId < 0) s.fill(s[IF]);
    return s;
}

void PipelineChart::onLoad(const Processor& p) {
    clear();
    current_ = stagesAtLoad(p);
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

namespace {
// The cache last in the enable chain (it drives PC and IFID), or nullptr.
const Cache* lastCache(const Processor& p) {
    const Cache* i = instructionCache(p);
    return i != nullptr ? i : dataCache(p);
}

// Whether the edge under way enabled IFID. A machine without a hazard unit
// never holds IFID and never sends a bubble; one without a forwarding unit
// forwards nothing. On a machine with caches the last cache of the chain
// drives PC and IFID, and passes the hazard unit's outputs on.
bool ifidEnabled(const Processor& p) {
    if (const Cache* last = lastCache(p)) return last->out(Cache::kIfidEnable) != 0;
    return p.hazardUnitId < 0 || p.component(p.hazardUnitId).out(1) != 0;
}
}  // namespace

PipelineChart::Cycle PipelineChart::readEdge(const Processor& p, const Stages& during, bool warning) {
    const bool hasHazardUnit = p.hazardUnitId >= 0;
    bool pcEnabled = !hasHazardUnit || p.component(p.hazardUnitId).out(0) != 0;
    bool bubble = hasHazardUnit && p.component(p.hazardUnitId).out(2) != 0;
    const Component& control = p.component(p.controlUnitId);
    auto select = [&p](int slot, int max) {
        return p.forwardingUnitId < 0 ? 0 : clampSelect(p.component(p.forwardingUnitId).out(slot), max);
    };

    Cycle c;
    c.stage = during;
    if (const Cache* last = lastCache(p)) {
        pcEnabled = last->out(Cache::kPcEnable) != 0;
        bubble = last->out(Cache::kBubble) != 0;
        const Cache* i = instructionCache(p);
        const Cache* d = dataCache(p);
        // The stall outputs still show the cycle that ends; the record of its
        // access was published at this edge.
        const bool dataStall = d != nullptr && d->out(Cache::kStall) != 0;
        const bool fetchStall = i != nullptr && i->out(Cache::kStall) != 0;
        if (dataStall || (fetchStall && i->holdsAll())) {
            c.flags |= Cycle::kHeldBack;
            bubble = false;  // IDEX is held: no bubble enters
        }
        // The data cache's stall is the one named when both hold every stage.
        if (fetchStall && !dataStall) c.flags |= Cycle::kFetchHeld;
        if (i != nullptr && (i->out(Cache::kEvent) & Cache::kMiss) != 0) c.flags |= Cycle::kFetchMiss;
        if (d != nullptr && (d->out(Cache::kEvent) & Cache::kMiss) != 0) c.flags |= Cycle::kDataMiss;
    }
    if (bubble) c.flags |= Cycle::kStall;
    if (pcEnabled && control.out(1) != 0) c.flags |= Cycle::kRedirect;
    if (warning) c.flags |= Cycle::kWarning;
    if (!ifidEnabled(p)) c.flags |= Cycle::kIfidHeld;
    // The unit's selects count only where an instruction uses them: the ALU
    // operands for one in EX, the store data for a store in MEM, the jump
    // target for a jmpl in ID. The units still show the cycle that ends
    // (they settle again only in the next one), but the registers have
    // already latched: IFID holds the next word, so the one in ID is read
    // from instruction memory at its address.
    const bool inEx = Cycle::holds(during[EX]);
    const bool inMem = Cycle::holds(during[MEM]);
    const auto idWord = Cycle::holds(during[ID])
                            ? static_cast<std::uint32_t>(instructionMemory(p).readWord(during[ID]))
                            : 0u;
    const bool jmplInId = Cycle::holds(during[ID]) && field::op(idWord) == 2 && field::op3(idWord) == 0x38;
    c.forwarding = static_cast<std::uint8_t>(((inEx ? select(1, 2) : 0) << kAShift) |
                                             ((inEx ? select(2, 2) : 0) << kBShift) |
                                             ((inMem ? select(3, 1) : 0) << kStoreShift) |
                                             ((jmplInId ? select(0, 3) : 0) << kJumpShift));
    return c;
}

void PipelineChart::onClockEdge(const Processor& p, std::int32_t, bool warning) {
    const Cycle c = readEdge(p, current_, warning);
    push(c);
    current_ = stagesAfter(c, p);
}

PipelineChart::Stages PipelineChart::stagesAfter(const Cycle& c, const Processor& p) {
    Stages s = c.stage;
    if (c.heldBack()) return s;  // every register held, the PC too
    if (p.ifidId < 0) return stagesAtLoad(p);  // one instruction per cycle
    s[WB] = c.stage[MEM];
    s[MEM] = c.stage[EX];
    s[EX] = c.stalled() ? kBubble : c.stage[ID];
    if (!c.ifidHeld()) s[ID] = c.stage[IF];
    s[IF] = stagesAtLoad(p)[IF];
    return s;
}

void PipelineChart::rewindTo(std::uint64_t k, const Processor& p) {
    if (k >= total_) return;
    if (k == 0 || k < firstHeld()) {
        clear();
        current_ = stagesAtLoad(p);
        return;
    }
    const Cycle last = *at(k);
    // Drop whole chunks past k, then the records of k's chunk after it.
    const std::uint64_t keepChunks = (k - 1) / kChunkCycles - (total_ - held_) / kChunkCycles + 1;
    while (chunks_.size() > keepChunks) chunks_.pop_back();
    held_ -= total_ - k;
    total_ = k;
    current_ = stagesAfter(last, p);
}

void PipelineChart::onRestore(const Processor& p) { rewindTo(p.cyclesSinceLoad(), p); }

}  // namespace velatrix
