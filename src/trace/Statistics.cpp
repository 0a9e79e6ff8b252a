/*
 * Turns each clock edge into a cycle record and adds what it shows to the totals, the per-address
 * lines and the lists of distinct stalls and stale reads. onLoad has to come first, as edges and
 * restores are ignored until then. Each edge is read against the stages the previous one left,
 * accounted and kept in a ring. A step back sends the ring's records through the same accounting
 * with sign -1, so a count added there must follow from the record and the processor's fixed
 * layout and program alone, or the subtraction would not cancel it.
 */
#include "trace/Statistics.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "components/ControlUnit.h"
#include "components/InstructionFields.h"
#include "components/InterlockUnit.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix {

namespace {

using Cycle = PipelineChart::Cycle;
using Source = PipelineChart::Source;

std::uint32_t wordAt(const Processor& p, std::uint16_t address) {
    return static_cast<std::uint32_t>(instructionMemory(p).readWord(address));
}

// Whether the instruction reads register r through one of the two fields the
// hazard unit compares (rs1, and rs2 when the second operand is a register).
bool readsThroughComparedField(std::uint32_t w, std::int32_t r) {
    const std::int32_t op = field::op(w);
    const std::int32_t op3 = field::op3(w);
    if (op == 2 && op3 == 0x38) return field::rs1(w) == r;  // jmpl: its target
    const Decoded d = decodeInstruction(w, false);
    const bool usesAlu = (op == 2 && op3 < 0x30) || (d.mem & (control::kMemRead | control::kMemWrite)) != 0;
    if (!usesAlu) return false;
    if (field::rs1(w) == r) return true;
    // With kAluSrc set the second operand is an immediate, so equal bits in the rs2 field are no
    // read: an add of immediate 3 behind a load into %r3 gives false here unless rs1 is 3 as well.
    return (d.ex & control::kAluSrc) == 0 && field::rs2(w) == r;
}

// Subtracts through unsigned wrap-around: -1 becomes 2^64 - 1, and 5 plus that is 4.
void add(std::uint64_t& counter, int sign) { counter += static_cast<std::uint64_t>(static_cast<std::int64_t>(sign)); }

// Serves both as the identity of an entry in count and as the order in sorted, so a new field in
// Stall that should keep entries apart has to appear here.
auto stallKey(const Statistics::Stall& s) { return std::tuple(s.consumer, s.producer, s.reg, s.cause); }

// The register `w` writes, or -1 (the destination of call is %r15).
std::int32_t registerWritten(std::uint32_t w) {
    if ((decodeInstruction(w, false).wb & control::kRegWrite) == 0) return -1;
    // The result can also be 0, for an instruction whose destination is %r0; readsRegister turns
    // that away together with -1.
    return field::op(w) == 1 ? 15 : field::rd(w);
}

// Whether `consumer` reads register `r` (0 never counts).
bool readsRegister(std::uint32_t consumer, std::int32_t r, bool storeDataToo) {
    if (r <= 0) return false;
    std::array<std::int32_t, 3> reads{};
    const int n = registersRead(consumer, reads);
    // The data register of a store is told apart because, with forwarding, it is needed only in
    // the memory stage; staleReadOf then passes storeDataToo as false.
    const bool store = field::op(consumer) == 3 && field::op3(consumer) == 4;
    for (int k = 0; k < n; ++k) {
        const bool storeData = store && k == 1;  // registersRead lists rs1, then rd
        if (reads[static_cast<std::size_t>(k)] == r && (storeDataToo || !storeData)) return true;
    }
    return false;
}

// Keeps one entry per distinct key. An entry that falls back to 0 is erased, so after a step back
// the list holds no stall that the remaining cycles did not have.
void count(std::vector<Statistics::StallCount>& list, const Statistics::Stall& s, int sign) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Statistics::StallCount& e) { return stallKey(e.stall) == stallKey(s); });
    if (it == list.end()) it = list.insert(list.end(), Statistics::StallCount{s, 0});
    add(it->cycles, sign);
    if (it->cycles == 0) list.erase(it);
}

// Works on a copy: the member lists stay in the order of first appearance, and only the caller
// sees the sorted one.
std::vector<Statistics::StallCount> sorted(std::vector<Statistics::StallCount> list) {
    std::sort(list.begin(), list.end(), [](const Statistics::StallCount& a, const Statistics::StallCount& b) {
        return stallKey(a.stall) < stallKey(b.stall);
    });
    return list;
}

}  // namespace

std::optional<double> Statistics::Totals::cpi() const {
    if (completed == 0) return std::nullopt;
    return static_cast<double>(cycles) / static_cast<double>(completed);
}

std::optional<double> Statistics::Totals::ipc() const {
    if (cycles == 0) return std::nullopt;
    return static_cast<double>(completed) / static_cast<double>(cycles);
}

// At least one slot, because the ring index is taken modulo the size, which stays fixed from here
// on.
Statistics::Statistics(std::size_t rewindCycles) : recent_(std::max<std::size_t>(rewindCycles, 1)) {}

std::optional<Statistics::Stall> Statistics::stallOf(const Cycle& c, const Processor& p) {
    // A cache hold is tested before the hazard unit's stall, so a cycle showing both is counted
    // once, as CacheMiss.
    if (c.heldBack() || c.fetchHeld()) {
        Stall s;
        s.cause = Cause::CacheMiss;
        const bool fetch = c.fetchHeld();
        s.producer = c.stage[fetch ? PipelineChart::IF : PipelineChart::MEM];
        // The cache's code takes the place of a register number, which keeps instruction and data
        // misses apart in stallKey.
        s.reg = fetch ? kInstructionCacheMiss : kDataCacheMiss;
        if (fetch) s.consumer = c.stage[PipelineChart::ID];
        return s;
    }
    if (!c.stalled()) return std::nullopt;
    Stall s;
    s.consumer = c.stage[PipelineChart::ID];
    const std::uint16_t ex = c.stage[PipelineChart::EX];
    // The type of the hazard unit decides how a stall is explained: an interlock can wait for any
    // writer, the other kind only for a load in execute.
    if (p.hazardUnitId >= 0 && dynamic_cast<const InterlockUnit*>(&p.component(p.hazardUnitId)) != nullptr) {
        // The interlock: the newest writer of a register the consumer reads.
        s.cause = Cause::Unsettled;
        if (!Cycle::holds(s.consumer)) return s;
        // Execute comes first as it holds the younger instruction: if both stages write %r3, the
        // one in execute is named.
        for (const std::uint16_t producer : {ex, c.stage[PipelineChart::MEM]}) {
            if (!Cycle::holds(producer)) continue;
            const std::int32_t r = registerWritten(wordAt(p, producer));
            if (readsRegister(wordAt(p, s.consumer), r, true)) {
                s.producer = producer;
                s.reg = static_cast<std::uint8_t>(r);
                s.cause = Cause::ReadAfterWrite;
                return s;
            }
        }
        // No writer matches, so the cause stays Unsettled, with the consumer known and the
        // producer kEmpty.
        return s;
    }
    if (!Cycle::holds(ex) || (decodeInstruction(wordAt(p, ex), false).mem & control::kMemRead) == 0) {
        s.cause = Cause::Unsettled;
        return s;
    }
    s.producer = ex;
    s.reg = static_cast<std::uint8_t>(field::rd(wordAt(p, s.producer)));
    // The unit has stalled either way; this only finds out whether the match was a real read of
    // the loaded register or a chance match of bits.
    const bool reads = Cycle::holds(s.consumer) && readsThroughComparedField(wordAt(p, s.consumer), s.reg);
    s.cause = reads ? Cause::LoadUse : Cause::ImmediateBits;
    return s;
}

std::optional<Statistics::Stall> Statistics::staleReadOf(const Cycle& c, const Processor& p) {
    // Only a pipeline without a hazard unit reads too early; a machine
    // without pipeline registers reads every value in its own cycle. An
    // edge that held the instruction in decode (a stall, or a cache holding
    // every stage) took nothing out of it: it reads again at the next.
    if (p.hazardUnitId >= 0 || p.ifidId < 0 || c.stalled() || c.heldBack()) return std::nullopt;
    const std::uint16_t consumer = c.stage[PipelineChart::ID];
    if (!Cycle::holds(consumer)) return std::nullopt;
    const std::uint32_t word = wordAt(p, consumer);
    const bool forwarding = p.forwardingUnitId >= 0;
    // The younger writer is tried first and the search ends at the first match, so an instruction
    // yields at most one stale read per edge, even if it reads two registers too early.
    for (const std::uint16_t producer : {c.stage[PipelineChart::EX], c.stage[PipelineChart::MEM]}) {
        if (!Cycle::holds(producer)) continue;
        const std::uint32_t w = wordAt(p, producer);
        // With forwarding only a load just before misses: its word comes a
        // stage too late (a store's data is still taken in memory).
        if (forwarding && (producer != c.stage[PipelineChart::EX] ||
                           (decodeInstruction(w, false).mem & control::kMemRead) == 0))
            continue;
        const std::int32_t r = registerWritten(w);
        // Without forwarding a store's data register counts as well, since nothing replaces the
        // value read in decode.
        if (readsRegister(word, r, !forwarding)) {
            // The cause keeps its default, so stale reads differ in stallKey by consumer, producer
            // and register only.
            Stall s;
            s.consumer = consumer;
            s.producer = producer;
            s.reg = static_cast<std::uint8_t>(r);
            return s;
        }
    }
    return std::nullopt;
}

std::vector<Statistics::StallCount> Statistics::staleReads() const { return sorted(staleReads_); }

Statistics::Line Statistics::line(std::uint16_t address) const {
    const std::size_t i = address >> 2;
    // A query leaves the table as it is; only lineAt, used while counting, makes it grow.
    return i < lines_.size() ? lines_[i] : Line{};
}

// The reference holds only until the next call that grows the table, so use it at once. With 5
// lines, address 40 has index 10 and resizes the table to 11.
Statistics::Line& Statistics::lineAt(std::uint16_t address) {
    const std::size_t i = address >> 2;
    if (i >= lines_.size()) lines_.resize(i + 1);  // the machine ran beyond the program
    return lines_[i];
}

std::vector<Statistics::StallCount> Statistics::stalls() const { return sorted(stalls_); }

// Leaves lines_ and countedFrom_ to the caller, which sets them differently for a load and for a
// restart. The ring is not wiped: held_ at 0 is what puts its old records out of use.
void Statistics::clear(const Processor& p) {
    totals_ = {};
    stalls_.clear();
    staleReads_.clear();
    held_ = 0;
    current_ = PipelineChart::stagesAtLoad(p);
}

void Statistics::onLoad(const Processor& p) {
    clear(p);
    countedFrom_ = 0;
    loaded_ = true;
    // One line per word up to the last nonzero one in instruction memory.
    const auto& storage = instructionMemory(p).storage;
    std::size_t end = storage.size();
    while (end > 0 && storage[end - 1] == 0) --end;
    // Rounds bytes up to whole words: a last nonzero byte at index 9 gives end = 10 and 3 lines,
    // for addresses 0, 4 and 8.
    lines_.assign((end + 3) / 4, Line{});
}

void Statistics::onClockEdge(const Processor& p, std::int32_t, bool warning) {
    if (!loaded_) return;
    // Needs current_ as it was before this edge, which is why current_ moves on only at the end.
    const Cycle c = PipelineChart::readEdge(p, current_, warning);
    account(c, p, 1);
    // Taken after account, which has already added this cycle. In a ring of 4, cycle 5 goes to
    // index 0 and replaces cycle 1.
    const std::uint64_t k = countedFrom_ + totals_.cycles;  // this cycle's number
    recent_[static_cast<std::size_t>((k - 1) % recent_.size())] = c;
    held_ = std::min<std::uint64_t>(held_ + 1, recent_.size());
    current_ = PipelineChart::stagesAfter(c, p);
}

void Statistics::onRestore(const Processor& p) {
    if (!loaded_) return;
    const std::uint64_t now = countedFrom_ + totals_.cycles;
    const std::uint64_t k = p.cyclesSinceLoad();
    // Nothing counted lies after cycle k, so there is nothing to take away.
    if (k >= now) return;
    const std::uint64_t back = now - k;
    const auto record = [&](std::uint64_t n) -> const Cycle& {
        return recent_[static_cast<std::size_t>((n - 1) % recent_.size())];
    };
    // Exact when the record holds the cycles to take away and, unless the
    // counting starts at k, cycle k itself for the stages after it.
    const bool reachesStart = k == countedFrom_ && k == 0;
    // With now = 10 and cycles 7 to 10 held, going back to 7 removes 3 and still finds record 7
    // for the stages. Going back to 6 would remove all 4 and lack record 6, so it counts afresh.
    // At cycle 0 the stages come from the load instead, and removing every held record is fine.
    if (back < held_ || (reachesStart && back <= held_)) {
        // account looks the instruction words up again, so they have to be those that were there
        // when the cycle was added.
        for (std::uint64_t n = now; n > k; --n) account(record(n), p, -1);
        held_ -= back;
        current_ = k == 0 ? PipelineChart::stagesAtLoad(p) : PipelineChart::stagesAfter(record(k), p);
        return;
    }
    // Further back than the record reaches: count again from here.
    clear(p);
    // Zeroes the lines but keeps the table's size, so addressLimit does not shrink.
    lines_.assign(lines_.size(), Line{});
    countedFrom_ = k;
}

void Statistics::countStall(const Cycle& c, const Processor& p, int sign) {
    const std::optional<Stall> s = stallOf(c, p);
    if (!s) return;
    add(totals_.stallCycles, sign);
    // The cause is the index, so kCauses has to stay above the highest value of Cause.
    add(totals_.stallsByCause[static_cast<int>(s->cause)], sign);
    if (Cycle::holds(s->producer)) add(lineAt(s->producer).stallsCaused, sign);
    if (Cycle::holds(s->consumer)) add(lineAt(s->consumer).stallCycles, sign);
    count(stalls_, *s, sign);
}

void Statistics::account(const Cycle& c, const Processor& p, int sign) {
    using S = PipelineChart::Stage;
    const auto at = [&c](S s) { return c.stage[static_cast<std::size_t>(s)]; };
    Totals& t = totals_;
    add(t.cycles, sign);
    if (c.warned()) add(t.warnings, sign);
    // Misses are counted ahead of the return for held edges, which would otherwise skip those
    // flagged on such an edge.
    if ((c.flags & Cycle::kFetchMiss) != 0 && Cycle::holds(at(S::IF))) add(lineAt(at(S::IF)).cacheMisses, sign);
    if ((c.flags & Cycle::kDataMiss) != 0 && Cycle::holds(at(S::MEM))) add(lineAt(at(S::MEM)).cacheMisses, sign);
    if (c.heldBack()) {
        // Nothing moved: the stall is all there is to count.
        countStall(c, p, sign);
        return;
    }
    if (Cycle::holds(at(S::WB))) {
        add(t.completed, sign);
        add(lineAt(at(S::WB)).completed, sign);
    }
    // Only the bubble of a stall counts; a stage that is merely empty, as after the load, has
    // another mark.
    if (at(S::EX) == PipelineChart::kBubble) add(t.bubbles, sign);

    countStall(c, p, sign);
    if (const std::optional<Stall> s = staleReadOf(c, p)) {
        add(t.staleReads, sign);
        count(staleReads_, *s, sign);
    }

    // A branch or jump is decided in decode at an edge that moves the front.
    if (!c.stalled() && Cycle::holds(at(S::ID))) {
        const std::uint32_t w = wordAt(p, at(S::ID));
        const bool branch = field::op(w) == 0 && field::op2(w) == 2;
        const bool jump = field::op(w) == 1 || (field::op(w) == 2 && field::op3(w) == 0x38);
        if (branch) add(c.redirected() ? t.branchesTaken : t.branchesNotTaken, sign);
        if (jump) add(t.jumps, sign);
        // Counted whether or not the branch is taken, provided that fetch holds an instruction at
        // this edge.
        if ((branch || jump) && Cycle::holds(at(S::IF))) add(t.delaySlots, sign);
    }
    // An access that waits for the data cache stays in this stage over several edges; the return
    // for held edges above keeps it to one count.
    if (Cycle::holds(at(S::MEM))) {
        const Decoded d = decodeInstruction(wordAt(p, at(S::MEM)), false);
        if ((d.mem & control::kMemRead) != 0) add(t.memoryReads, sign);
        if ((d.mem & control::kMemWrite) != 0) add(t.memoryWrites, sign);
    }

    Forwarded& f = t.forwarded;
    // Credits the instruction that receives the value, not the one that made it. An instruction
    // with both ALU operands forwarded in one cycle gains 2.
    const auto forwardTo = [&](S stage, std::uint64_t& path) {
        add(path, sign);
        add(lineAt(at(stage)).forwarded, sign);
    };
    switch (c.aluA()) {
        case Source::Memory: forwardTo(S::EX, f.aluAFromMem); break;
        case Source::WriteBack: forwardTo(S::EX, f.aluAFromWb); break;
        default: break;
    }
    switch (c.aluB()) {
        case Source::Memory: forwardTo(S::EX, f.aluBFromMem); break;
        case Source::WriteBack: forwardTo(S::EX, f.aluBFromWb); break;
        default: break;
    }
    // Store data is taken in the memory stage, so write-back is the only stage ahead that can
    // supply it.
    if (c.storeData() == Source::WriteBack) forwardTo(S::MEM, f.storeDataFromWb);
    // The target is needed already in decode, so the value can come from execute or memory; a word
    // just loaded is counted on a path of its own.
    switch (c.jumpTarget()) {
        case Source::Execute: forwardTo(S::ID, f.jumpTargetFromEx); break;
        case Source::Memory: forwardTo(S::ID, f.jumpTargetFromMem); break;
        case Source::MemoryLoad: forwardTo(S::ID, f.jumpTargetFromMemLoad); break;
        default: break;
    }
}

}  // namespace velatrix
