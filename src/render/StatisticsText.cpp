/*
 * Puts recorded stalls, stale reads and forwarded operands into sentences, and the counts of a run
 * into a text report. The records carry addresses rather than instruction text, so the words are
 * read back from the processor's instruction memory and disassembled, and Cycle::holds() decides
 * whether there is an instruction to quote at all. writeStatistics() goes from totals to caches,
 * then to stalls and stale reads, and ends with the profile per address. It builds its two middle
 * lists from the same sentence functions that explain a single stall or read.
 */
#include "render/StatisticsText.h"

#include <iomanip>
#include <sstream>

#include "assembler/Disassembler.h"
#include "components/InstructionFields.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"
#include "render/PipelineChartText.h"

namespace velatrix {

namespace {

using Cycle = PipelineChart::Cycle;
using Source = PipelineChart::Source;

// Reads instruction memory at the time of the call, so a sentence about an earlier cycle quotes
// what the address holds now.
std::uint32_t wordAt(const Processor& p, std::uint16_t address) {
    return static_cast<std::uint32_t>(instructionMemory(p).readWord(address));
}

std::string quoted(const Processor& p, std::uint16_t address) {
    // Appended piece by piece: GCC 12 at -O3 warns (wrongly) of an
    // overlapping copy in "`" + std::string.
    std::string text(1, '`');
    text += disassemble(wordAt(p, address), address);
    text += '`';
    return text;
}

std::string reg(int r) { return "%r" + std::to_string(r); }

std::string fixed3(double v) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(3) << v;
    return s.str();
}

}  // namespace

// There is no default case: Unsettled, and a Cause added without a case of its own, both end at
// the last return.
const char* causeLabel(Statistics::Cause cause) {
    switch (cause) {
        case Statistics::Cause::LoadUse: return "load-use";
        case Statistics::Cause::ImmediateBits: return "load-use on immediate bits";
        case Statistics::Cause::CacheMiss: return "cache miss";
        case Statistics::Cause::ReadAfterWrite: return "read-after-write";
        case Statistics::Cause::Unsettled: break;
    }
    return "unsettled hazard unit";
}

const char* causeKey(Statistics::Cause cause) {
    switch (cause) {
        case Statistics::Cause::LoadUse: return "loadUse";
        case Statistics::Cause::ImmediateBits: return "immediateBits";
        case Statistics::Cause::CacheMiss: return "cacheMiss";
        case Statistics::Cause::ReadAfterWrite: return "readAfterWrite";
        case Statistics::Cause::Unsettled: break;
    }
    return "unsettled";
}

// Each form ends in a clause after a last semicolon that tells what waited or how many bubbles
// followed. writeStatistics() cuts the text at that semicolon, so a new form needs such a clause
// too, or it loses part of its reason.
std::string stallSentence(const Statistics::Stall& s, const Processor& p) {
    // Handled first because here `reg` can be the marker kDataCacheMiss instead of a register
    // number. The producer is the instruction that missed, and it may be absent.
    if (s.cause == Statistics::Cause::CacheMiss) {
        const std::string missed = Cycle::holds(s.producer) ? quoted(p, s.producer) : std::string("an access");
        if (s.reg == Statistics::kDataCacheMiss)
            return "cache miss: " + missed + " missed in the data cache; every stage waited";
        return "cache miss: the fetch of " + missed + " missed in the instruction cache" +
               (Cycle::holds(s.consumer) ? "; " + quoted(p, s.consumer) + " stayed in decode" : std::string()) +
               "; fetch waited";
    }
    // Both addresses are quoted without asking holds(), so a stall of this cause has to name a
    // producer and a consumer.
    if (s.cause == Statistics::Cause::ReadAfterWrite)
        return "read-after-write: " + quoted(p, s.consumer) + " needs " + reg(s.reg) + ", which " +
               quoted(p, s.producer) + " has not yet written back (no forwarding); held in decode";
    if (s.cause == Statistics::Cause::Unsettled)
        return std::string("unsettled hazard unit: no load was in EX, but the stall signal of the cycle before was "
                           "still there at the edge (the clock period is too short)") +
               (Cycle::holds(s.consumer) ? "; " + quoted(p, s.consumer) + " stayed in decode" : std::string()) +
               "; one bubble";
    const std::string load = quoted(p, s.producer);
    // With no instruction to quote in decode, the sentence speaks of the word there and keeps the
    // register and the load.
    if (!Cycle::holds(s.consumer))
        return std::string(causeLabel(s.cause)) + ": the word in decode matches " + reg(s.reg) + ", which " + load +
               " is still loading; one bubble";
    const std::string user = quoted(p, s.consumer);
    if (s.cause == Statistics::Cause::LoadUse)
        return "load-use: " + user + " needs " + reg(s.reg) + ", which " + load + " is still loading; one bubble";
    // Here the match is by bits and not by a real operand: for register 4 the text says that the
    // user reads no %r4, but that bits the hazard unit compares hold 4.
    return "load-use on immediate bits: " + user + " reads no " + reg(s.reg) +
           ", but bits the hazard unit compares hold " + std::to_string(s.reg) + ", the register " + load +
           " is still loading; one bubble";
}

std::string staleReadSentence(const Statistics::Stall& s, const Processor& p) {
    const std::uint32_t w = wordAt(p, s.producer);
    const bool load = field::op(w) == 3 && field::op3(w) == 8;
    std::string what = disassemble(w, s.producer);
    // A load is called "load" whatever its mnemonic; any other producer goes by the first word of
    // its disassembly, so `add %r1, 1, %r5` gives "before its add finished".
    what = load ? std::string("load") : what.substr(0, what.find(' '));
    return "read " + reg(s.reg) + " before its " + what + " finished: " + quoted(p, s.consumer) + " read " +
           reg(s.reg) + " while " + quoted(p, s.producer) + " had not " + (load ? "loaded" : "written") + " it yet";
}

// The source found in the cycle record fixes the producer's stage, and the destination fixes the
// consumer's stage. Both instructions are then looked up in that same cycle's stage array, so c
// must be the cycle in which the operand was forwarded.
std::string forwardingSentence(const Cycle& c, ForwardedInto into, const Processor& p) {
    using S = PipelineChart::Stage;
    Source source = Source::None;
    S consumerStage = S::EX;
    const char* target = "";
    // ALU operands are used in EX, which is the preset; store data is used in MEM and a jump
    // target in ID, so those two move the consumer's stage.
    switch (into) {
        case ForwardedInto::AluA: source = c.aluA(); target = "ALU a"; break;
        case ForwardedInto::AluB: source = c.aluB(); target = "ALU b"; break;
        case ForwardedInto::StoreData: source = c.storeData(); target = "the store data"; consumerStage = S::MEM; break;
        case ForwardedInto::JumpTarget: source = c.jumpTarget(); target = "the jump target"; consumerStage = S::ID; break;
    }
    if (source == Source::None) return {};
    // Sources other than Execute and WriteBack, MemoryLoad among them, have their producer in MEM.
    const S producerStage = source == Source::Execute ? S::EX : source == Source::WriteBack ? S::WB : S::MEM;
    const std::uint16_t producer = c.stage[static_cast<std::size_t>(producerStage)];
    const std::uint16_t consumer = c.stage[static_cast<std::size_t>(consumerStage)];
    std::ostringstream out;
    out << target << " took ";
    // The register named is the producer's destination field, not an operand of the consumer.
    if (Cycle::holds(producer)) out << reg(field::rd(wordAt(p, producer))) << ' ';
    out << "from " << sourceLabel(source);
    if (Cycle::holds(producer)) {
        out << ": " << (source == Source::MemoryLoad || (source == Source::WriteBack && into == ForwardedInto::StoreData)
                            ? "the word loaded by "
                            : "the result of ")
            << quoted(p, producer) << " (address " << producer << ")";
    }
    if (Cycle::holds(consumer)) out << ", for " << quoted(p, consumer);
    return out.str();
}

void writeStatistics(std::ostream& out, const Statistics& stats, const Processor& p) {
    const Statistics::Totals& t = stats.totals();
    const Statistics::Forwarded& f = t.forwarded;
    // setw() holds for one output only, but left and right stay in force, so the row switches back
    // to right for the numeric columns printed later. A label shorter than 26 characters is padded
    // to 26.
    const auto row = [&out](const char* label, const std::string& value) {
        out << std::left << std::setw(26) << label << std::right << value << '\n';
    };
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    if (stats.countedFrom() > 0) out << "Counted from the end of cycle " << stats.countedFrom() << ".\n";
    row("Cycles", n(t.cycles));
    row("Instructions completed", n(t.completed));
    // CPI and IPC are optional values; a dash stands for one that is not there, as for a cache's
    // miss rate further down.
    row("CPI", t.cpi() ? fixed3(*t.cpi()) : "-");
    row("IPC", t.ipc() ? fixed3(*t.ipc()) : "-");
    const bool caches = instructionCache(p) != nullptr || dataCache(p) != nullptr;
    // The indices 0 to 4 are tied by hand to the labels beside them, so reordering the causes
    // means changing this row. Cache misses are listed when the machine has a cache, even at 0,
    // but read-after-write only when it is not 0.
    row("Stall cycles", n(t.stallCycles) + " (load-use " + n(t.stallsByCause[0]) + ", on immediate bits " +
                            n(t.stallsByCause[1]) + ", unsettled " + n(t.stallsByCause[2]) +
                            (caches ? ", cache miss " + n(t.stallsByCause[3]) : std::string()) +
                            (t.stallsByCause[4] != 0 ? ", read-after-write " + n(t.stallsByCause[4]) : std::string()) +
                            ")");
    if (t.staleReads != 0) row("Stale reads", n(t.staleReads) + " (no hazard unit: values read too early)");
    row("Bubbles", n(t.bubbles));
    row("Branches", n(t.branchesTaken + t.branchesNotTaken) + " (taken " + n(t.branchesTaken) + ", not taken " +
                        n(t.branchesNotTaken) + ")");
    row("Jumps", n(t.jumps));
    row("Delay-slot instructions", n(t.delaySlots));
    row("Forwarded operands", n(f.total()));
    row("  into ALU a", "from MEM " + n(f.aluAFromMem) + ", from WB " + n(f.aluAFromWb));
    row("  into ALU b", "from MEM " + n(f.aluBFromMem) + ", from WB " + n(f.aluBFromWb));
    row("  into store data", "from WB " + n(f.storeDataFromWb));
    row("  into a jump target", "from EX " + n(f.jumpTargetFromEx) + ", from MEM " + n(f.jumpTargetFromMem) +
                                    ", from MEM (load) " + n(f.jumpTargetFromMemLoad));
    row("Data memory reads", n(t.memoryReads));
    row("Data memory writes", n(t.memoryWrites));
    row("Clock-period warnings", n(t.warnings));
    // Either pointer may be null, since a machine can have one cache without the other.
    for (const Cache* c : {instructionCache(p), dataCache(p)}) {
        if (c == nullptr) continue;
        const Cache::Counters& k = c->counters();
        const auto rate = k.missRate();
        out << (c->role() == Cache::Role::Instruction ? "Instruction cache" : "Data cache") << " ("
            << c->config().text() << "):\n";
        row("  accesses", n(k.accesses) + " (hits " + n(k.hits) + ", misses " + n(k.misses) + ")");
        row("  miss rate", rate ? fixed3(*rate) : "-");
        row("  write-backs", n(k.writeBacks) + " (words written through " + n(k.writeThroughs) + ")");
        row("  stall cycles", n(k.stallCycles));
    }

    const auto stalls = stats.stalls();
    if (!stalls.empty()) {
        out << "Stalls (cycles, why):\n";
        for (const Statistics::StallCount& s : stalls) {
            std::string why = stallSentence(s.stall, p);
            // Cutting at the last semicolon rather than the first keeps a middle clause:
            // "...missed in the instruction cache; `x` stayed in decode; fetch waited" loses only
            // "; fetch waited".
            why = why.substr(0, why.rfind(';'));  // the count says how many bubbles
            out << std::setw(7) << s.cycles << "  " << why << '\n';
        }
    }

    const auto stale = stats.staleReads();
    if (!stale.empty()) {
        out << "Stale reads (times, what):\n";
        for (const Statistics::StallCount& s : stale)
            out << std::setw(7) << s.cycles << "  " << staleReadSentence(s.stall, p) << '\n';
    }

    // The headings are spaced to match the widths set in the loop below: 7 and 2 blanks for the
    // address, 25 for the instruction, then 6, 9, 8 and 11, and 8 more for misses. Change the two
    // together.
    if (caches)
        out << "Profile (per address: completed, stall cycles suffered, stall cycles caused, operands forwarded,\n"
               "cache misses):\n"
            << "Address  Instruction                Done  Stalled  Caused  Forwarded  Misses\n";
    else
        out << "Profile (per address: completed, stall cycles suffered, stall cycles caused, operands forwarded):\n"
            << "Address  Instruction                Done  Stalled  Caused  Forwarded\n";
    // The counter is wider than the 16-bit addresses it is cast to, so a limit of 65536 would
    // still end the loop instead of wrapping to 0.
    for (std::uint32_t a = 0; a < stats.addressLimit(); a += 4) {
        const Statistics::Line l = stats.line(static_cast<std::uint16_t>(a));
        // Addresses with nothing counted get no line, which keeps the profile to the code that
        // took part in the run.
        if (!l.any()) continue;
        std::string text = disassemble(wordAt(p, static_cast<std::uint16_t>(a)), static_cast<std::int32_t>(a));
        // A text of 25 characters still fits whole; one of 30 keeps its first 24 and gets "~", so
        // the columns after it stay in line.
        if (text.size() > 25) text = text.substr(0, 24) + "~";
        out << std::setw(7) << a << "  " << std::left << std::setw(25) << text << std::right << std::setw(6)
            << l.completed << std::setw(9) << l.stallCycles << std::setw(8) << l.stallsCaused << std::setw(11)
            << l.forwarded;
        if (caches) out << std::setw(8) << l.cacheMisses;
        out << '\n';
    }
}

}  // namespace velatrix
