#pragma once
// One program measured on several machines: what `velatrix-cli compare`
// prints, the page's Compare Machines view and the desktop program's
// Compare Machines dialog show. Every front end runs the program through
// here and draws the same table (compareTable); the CLI pads it into its
// text (compareTableText), the page and the desktop program put its cells
// into a table of their own.
//
// A measured run: a Session with the critical paths and the statistics and
// nothing else (measuredRunOptions), the machine chosen and the program
// assembled by the caller (the CLI reports assembly its own way), then
// measureRun sets the period, loads, runs and reads the outcome.
//
// Standard library only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datapath/Machine.h"
#include "session/Session.h"

namespace velatrix {

// What one run on one machine gave.
struct MachineOutcome {
    const MachineDesign* machine = nullptr;
    CacheChoice caches;
    std::int32_t period = 0;
    std::int32_t minPeriod = 0;  // the slowest cycle's settle time
    bool missedEdges = false;    // some cycle did not settle: minPeriod is a lower bound
    std::uint64_t warnings = 0;
    std::uint64_t cycles = 0;
    std::uint64_t completed = 0;
    std::optional<double> cpi;
    std::uint64_t stallCycles = 0;
    std::uint64_t staleReads = 0;
    std::vector<std::pair<std::string, std::uint64_t>> stallsByCause;  // the causes that occurred
    bool untilReached = true;
    std::vector<std::int32_t> registers;
    std::vector<std::uint8_t> dataMemory;

    std::uint64_t runTimeNs() const { return cycles * static_cast<std::uint64_t>(period); }
};

// The stall causes as the compare table names them.
const char* compareCauseText(Statistics::Cause cause);

// The options of a measured run's Session.
Session::Options measuredRunOptions();

// With the program assembled into `session` (made with measuredRunOptions,
// its machine chosen): sets `period`, loads (`loaded` says what fitted), and
// runs until the instruction at `until` has been in write-back, at most
// `budget` cycles, or `budget` cycles without `until`; then reads the
// outcome. false with a one-line reason when the clock has no room for the
// budget (nothing run).
bool measureRun(Session& session, std::int32_t period, std::optional<std::int32_t> until, std::int32_t budget,
                MachineOutcome& outcome, LoadResult& loaded, std::string& reason);

// The differences of b's results from a's: "%r5", "data 8" (the word at
// byte 8), in order.
std::vector<std::string> resultDifferences(const MachineOutcome& a, const MachineOutcome& b);

// Outcomes against the first: each one's differences, and whether all agree
// (no differences, every `until` reached).
struct CompareVerdict {
    std::vector<std::vector<std::string>> differences;
    bool agree = true;
};
CompareVerdict judge(const std::vector<MachineOutcome>& outcomes);

// The table: a header row, then one row per outcome, each of
// kCompareColumns cells ("standard", "5 ns", "4 ns", ..., the stall cycles;
// with `withCaches` the last also names each run's caches).
inline constexpr int kCompareColumns = 10;
using CompareRow = std::vector<std::string>;
std::vector<CompareRow> compareTable(const std::vector<MachineOutcome>& outcomes, const CompareVerdict& verdict,
                                     bool withCaches = false);
// Whether column `c` holds numbers (right-aligned).
bool compareColumnIsNumber(int c);
// The table as velatrix-cli compare prints it, one line per row.
std::string compareTableText(const std::vector<CompareRow>& table);

// The whole comparison the page and the desktop program show: `source` run
// on each machine of `machines`, with the changes of `delays` that a machine
// has a component for, at each machine's default period (or `nsPerCycle`
// when not 0), for `cycles` cycles, or until the instruction at `until`
// (a label or address) has been in write-back, within `maxCycles`.
// `error` is empty, or the one-line reason nothing was compared.
struct ComparePlan {
    std::vector<std::string> machines;  // empty: every machine of the registry
    DelayChanges delays;
    std::string until;
    std::int32_t cycles = 100;
    std::int32_t maxCycles = 100000;
    std::int32_t nsPerCycle = 0;
};
struct Comparison {
    std::vector<MachineOutcome> outcomes;
    CompareVerdict verdict;
    std::vector<CompareRow> table;
    std::string error;
};
Comparison compareMachines(std::string_view source, const ComparePlan& plan);

}  // namespace velatrix
