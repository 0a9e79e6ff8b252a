/*
 * Writes a GTKWave save file that opens a VCD dump with the clock on top and one named group of
 * signals per pipeline stage. A constant table lists the output slots to show in each stage, and
 * the writer resolves them against the processor it is given, so one table serves machines with
 * different components. Slots the netlist does not have or does not read are left out. Labels come
 * from the table or, where it gives none, from the pipeline register layout.
 */
#include "trace/GtkwSave.h"

#include <array>
#include <ostream>
#include <string_view>

#include "datapath/Datapath.h"
#include "display/StateText.h"
#include "trace/TraceNetlist.h"
#include "trace/Vcd.h"

namespace velatrix::trace {

namespace {

// GTKWave names a 32-bit VCD wire "scope.name[31:0]".
// GTKWave trace flags: hexadecimal, binary, right-justified names; group
// begin and end markers.
constexpr std::string_view kHex = "@22";
constexpr std::string_view kBinary = "@28";
constexpr std::string_view kGroupBegin = "@800200";
constexpr std::string_view kGroupEnd = "@1000200";

// Holds a pointer to member, not a component id, so the table can be constexpr while the id is
// read from each processor.
struct Trace {
    std::int32_t Processor::*id;  // nullptr: the main ALU
    int slot;
    std::string_view label;       // empty: the window label of the slot
};

// Only the first count traces are real. The unused rest have a null id, which would read as ALU
// slot 0, so loops must stop at count.
struct Stage {
    std::string_view name;
    std::array<Trace, 9> traces;
    int count;
};

// clang-format off
constexpr Stage kStages[] = {
    {"IF",  {{{&Processor::pcId, 0, {}}}}, 1},
    {"ID",  {{{&Processor::ifidId, 0, {}}, {&Processor::ifidId, 1, {}}}}, 2},
    {"EX",  {{{&Processor::idexId, 0, {}}, {&Processor::idexId, 1, {}}, {&Processor::idexId, 2, {}},
              {&Processor::idexId, 4, {}}, {&Processor::idexId, 5, {}}, {&Processor::idexId, 9, {}},
              {&Processor::idexId, 10, {}}, {nullptr, 0, "ALU result"}, {nullptr, 1, "ALU icc"}}}, 9},
    {"MEM", {{{&Processor::exmemId, 1, {}}, {&Processor::exmemId, 2, {}}, {&Processor::exmemId, 3, {}},
              {&Processor::exmemId, 5, {}}}}, 4},
    {"WB",  {{{&Processor::memwbId, 0, {}}, {&Processor::memwbId, 1, {}}, {&Processor::memwbId, 2, {}},
              {&Processor::memwbId, 4, {}}}}, 4},
};
// clang-format on

// "PC + 4 : " -> "PC + 4", "Memdataout: " -> "Memdataout".
std::string_view trimmed(std::string_view label) {
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.remove_suffix(1);
    return label;
}

std::string windowLabel(const Processor& processor, std::int32_t id, int slot) {
    for (const PipelineRegisterLayout& reg : pipelineRegisterLayout()) {
        if (processor.*reg.id != id) continue;
        for (const PipelineSlotLabel& s : reg.slots) {
            if (s.slot != slot) continue;
            // The PC's label is its name already.
            if (reg.heading.empty()) return std::string(trimmed(s.label));
            return std::string(reg.name) + ' ' + std::string(trimmed(s.label));
        }
    }
    // Reached when no register layout has this id and slot; slot 3 of a component then reads as
    // its name followed by " out3".
    return processor.component(id).name + " out" + std::to_string(slot);
}

}  // namespace

void writeGtkwSave(std::ostream& out, const Processor& processor, const std::string& dumpPath) {
    const TraceNetlist netlist = TraceNetlist::of(processor);
    out << "[*] Velatrix: the clock, the PC, the pipeline registers and the ALU, by stage\n"
        << "[dumpfile] \"" << dumpPath << "\"\n"
        << "[timestart] 0\n"
        << "[signals_width] 260\n"
        << "[sst_expanded] 1\n"
        << kBinary << "\nvelatrix.clk\n";
    for (const Stage& stage : kStages) {
        out << kGroupBegin << "\n-" << stage.name << '\n' << kHex << '\n';
        for (int i = 0; i < stage.count; ++i) {
            const Trace& t = stage.traces[static_cast<std::size_t>(i)];
            const std::int32_t id = t.id != nullptr ? processor.*t.id : dp::ALU;
            // The range tests must come before part(id). A negative id means the processor lacks
            // that register; bit k of readSlots stands for slot k, so slot 9 tests bit 9. A stage
            // whose traces are all skipped still gets its begin and end markers.
            if (id < 0 || id >= netlist.count() || ((netlist.part(id).readSlots >> t.slot) & 1u) == 0) continue;
            const std::string label = t.label.empty() ? windowLabel(processor, id, t.slot) : std::string(t.label);
            // The braces hold the displayed alias; the path after them has to match the wire's
            // name in the dump, hence the shared vcdScopeName.
            out << "+{" << label << "} velatrix." << vcdScopeName(netlist.part(id).name) << ".out" << t.slot << "[31:0]\n";
        }
        out << kGroupEnd << "\n-" << stage.name << '\n';
    }
}

}  // namespace velatrix::trace
