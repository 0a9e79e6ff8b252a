#pragma once
// The commands that measure machines against each other (docs/machines.md):
//
//   velatrix-cli compare FILE --machine A --machine B ... [--until LABEL]
//                       [--cycles N] [--max-cycles N] [--ns-per-cycle K]
//                       [--delay NAME=NS ...] [--delay-file FILE] [--json]
//       runs one program on each machine (standard when none is named) and
//       prints one row per machine: the clock period used and the shortest
//       period with which this run would have given no warning (its slowest
//       cycle's critical path; "6+" when cycles missed the edge, a lower
//       bound), instructions completed, cycles, CPI, stall cycles by cause,
//       the run time (cycles x period), the speed-up against the first
//       machine, and whether the final registers and data memory agree with
//       the first machine's. With --until the run ends on each machine after
//       the instruction at LABEL has been in write-back (at most --max-cycles,
//       default 100000), otherwise after --cycles (default 100). Without
//       --ns-per-cycle each machine runs at its own default period. The
//       delays apply on every machine that has the component.
//       Exit status: 0 all agree; 1 a machine's results differ from the
//       first's, or a machine did not reach --until; 2 bad usage (and 1 for
//       a program that does not assemble, as run).
//
//   velatrix-cli sweep FILE --ns-per-cycle LO..HI [--machine M] [--until LABEL]
//                     [--cycles N] [--max-cycles N] [--delay ...] [--json]
//       runs the program at every clock period from LO to HI (1..100, at most
//       100 periods) and prints, per period, the cycles that ended with the
//       clock-period warning, whether the final registers and data memory
//       equal those at HI, the cycles and the run time; then the shortest
//       period whose results are correct (equal to HI's) and the fastest
//       correct run. Exit status: 0; 1 when the run at HI did not reach
//       --until; 2 bad usage.
//
//   velatrix-cli machines [NAME]
//       lists the machines (name, default period, description), or NAME's
//       components with their delays, one "NAME<TAB>NS" line each.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/MachineOptions.h"

namespace CLI {
class App;
}

namespace velatrix::cli {

struct CompareOptions {
    std::string file;
    std::vector<std::string> machines;  // empty: standard alone
    std::vector<std::string> delaySpecs;
    std::string delayFile;
    std::string until;  // empty: a fixed number of cycles
    std::int32_t cycles = 100;
    std::int32_t maxCycles = 100000;
    std::int32_t nsPerCycle = 0;  // 0: each machine's default
    bool json = false;
    // --icache, --dcache: once for every column, or once per column ("none":
    // no cache there), in the order of --machine.
    std::vector<std::string> icache, dcache;
};

struct SweepOptions {
    std::string file;
    MachineChoice machine;
    std::string range;  // "LO..HI"
    std::string until;
    std::int32_t cycles = 100;
    std::int32_t maxCycles = 100000;
    bool json = false;
};

struct MachinesOptions {
    std::string machine;  // empty: the list of machines
};

CLI::App* addCompareCommand(CLI::App& app, CompareOptions& options);
CLI::App* addSweepCommand(CLI::App& app, SweepOptions& options);
CLI::App* addMachinesCommand(CLI::App& app, MachinesOptions& options);

int compareCommand(const CompareOptions& options, std::ostream& out, std::ostream& err);
int sweepCommand(const SweepOptions& options, std::ostream& out, std::ostream& err);
int machinesCommand(const MachinesOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velatrix::cli
