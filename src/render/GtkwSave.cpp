/*
 * Writes a GTKWave save file that shows the clock and then one group of signals per pipeline
 * stage. A constant table picks the signals as processor id fields and output slots; the writer
 * resolves each to a component of the given machine, drops those it cannot show, and prints the
 * rest under a readable label.
 */
#include "render/GtkwSave.h"

#include "render/SchematicSvg.h"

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

// The member pointer lets a constexpr table name an id that is only known once a machine is built.
struct Trace {
    std::int32_t Processor::*id;  // nullptr: the main ALU
    int slot;
    std::string_view label;       // empty: the window label of the slot
};

struct Stage {
    std::string_view name;
    std::array<Trace, 9> traces;
    // Entries of traces in use. The rest are zeroed, and a null id means the ALU, so too large a
    // count would add stray ALU signals.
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

std::string windowLabel(const Processor& processor, std::int32_t id, int slot) {
    const std::string& name = processor.component(id).name;
    const std::string label = slotLabel(name, slot);
    // A slot without a label still gets a distinct name: slot 3 of a part named X becomes "X
    // out3".
    if (label.empty()) return name + " out" + std::to_string(slot);
    // The PC's label is its name already.
    return id == processor.pcId ? label : name + ' ' + label;
}

}  // namespace

void writeGtkwSave(std::ostream& out, const Processor& processor, const std::string& dumpPath) {
    const TraceNetlist netlist = TraceNetlist::of(processor);
    // The main ALU, by its name: the machines number their components apart.
    std::int32_t alu = -1;
    // With no such part alu stays -1, and both ALU traces are skipped below.
    for (int i = 0; i < netlist.count(); ++i)
        if (netlist.part(i).name == "ALU") alu = i;
    out << "[*] Velatrix: the clock, the PC, the pipeline registers and the ALU, by stage\n"
        << "[dumpfile] \"" << dumpPath << "\"\n"
        << "[timestart] 0\n"
        << "[signals_width] 260\n"
        << "[sst_expanded] 1\n"
        << kBinary << "\nvelatrix.clk\n";
    for (const Stage& stage : kStages) {
        // The group marker is itself a flag line, so the hexadecimal flag must be set again for
        // the signals that follow.
        out << kGroupBegin << "\n-" << stage.name << '\n' << kHex << '\n';
        for (int i = 0; i < stage.count; ++i) {
            const Trace& t = stage.traces[static_cast<std::size_t>(i)];
            const std::int32_t id = t.id != nullptr ? processor.*t.id : alu;
            // The id range is tested first because part(id) needs a valid index. A readSlots of
            // binary 101 keeps slots 0 and 2 and drops slot 1.
            if (id < 0 || id >= netlist.count() || ((netlist.part(id).readSlots >> t.slot) & 1u) == 0) continue;
            const std::string label = t.label.empty() ? windowLabel(processor, id, t.slot) : std::string(t.label);
            out << "+{" << label << "} velatrix." << vcdScopeName(netlist.part(id).name) << ".out" << t.slot << "[31:0]\n";
        }
        out << kGroupEnd << "\n-" << stage.name << '\n';
    }
}

}  // namespace velatrix::trace
