#pragma once
// velatrix-cli's logic, kept out of main() so that tests can call it without
// starting a process.
//
//   velatrix-cli assemble FILE [-o OUT]
//       writes what the Assemble command leaves in the editor: the source
//       exactly as read, then "\r\n\r\n" and "\r\n" + 32 binary digits per
//       instruction word.
//   velatrix-cli run FILE [--cycles N] [--ns-per-cycle K] [--nanoseconds] [--json | --jsonl]
//                         [--pipeline] [--vcd OUT.vcd [--gtkw OUT.gtkw]] [--critical-path]
//                         [--svg OUT [--at-ns T]] [--stats]
//                         [--machine M] [--delay NAME=NS ...] [--delay-file FILE]
//       assembles, loads, runs N cycles (default 5) at K ns per cycle
//       (default 5, 1..100) and prints the tool windows. --vcd writes a value
//       change dump of the run (and --gtkw a GTKWave save file for it);
//       --critical-path adds each cycle's settle time and critical path;
//       --svg writes the datapath schematic with the values after the run,
//       or after the settle of nanosecond T (1..K) of the last cycle
//       (docs/cli.md).
//       --stats adds the run statistics: cycles, CPI, stalls by cause,
//       forwarded operands and a profile per address (trace/Statistics.h).
//       --format bin|hex|dec|udec writes the text blocks' values in that
//       number format; --break and --watch (repeatable) end the run early at
//       a breakpoint or a watched change, and say why (session/StopSpecs.h).
//       --machine, --delay and --delay-file choose the machine and its
//       component delays (MachineOptions.h); without --ns-per-cycle the run
//       takes the machine's own default period.
//       --icache SPEC and --dcache SPEC add an instruction and a data cache
//       (datapath/Caches.h); --cache-trace FILE writes every cache access.
//   velatrix-cli disassemble FILE [-o OUT]
//       prints a source that assembles to the same image (CliDisassemble.h).
//   velatrix-cli check FILE --expect EXPECT.json [...]
//       runs a program and checks it against an expectation file, with exit
//       statuses of its own (CliCheck.h).
//   velatrix-cli grade SUBMISSIONS --expect EXPECT.json [...]
//       grades a folder of submissions into one report (CliGrade.h).
//
// Text and JSON Lines output stream: a run of any length takes the same
// memory. --json keeps at most kMaxJsonNotices notices and counts the rest.
//
// Exit status: 0 success; 1 the program did not assemble ("Error !!" and the
// line number on standard error, nothing on standard output); 2 a bad
// argument, an unreadable, missing or over-size file, or output that could
// not be written; 70 an unexpected internal failure (reported by main; the
// sysexits code for an internal software error, apart from every verdict).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/Assembler.h"
#include "display/NumberText.h"

#include "cli/CliOutput.h"
#include "cli/MachineOptions.h"
#include "cli/RunReport.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"

namespace velatrix {
class Assembler;
class Session;
}

namespace velatrix::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitAssemblyError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInternal = 70;

// How the program names itself in its messages.
inline constexpr std::string_view kToolName = "velatrix-cli";

// Source files larger than this are refused, as the editor refuses them.
inline constexpr std::uintmax_t kMaxSourceBytes = 1048575;

// The JSON document lists at most this many notices; a longer run adds
// "noticesDropped" with the number left out.
inline constexpr std::size_t kMaxJsonNotices = 10000;

struct AssembleOptions {
    std::string file;
    std::string output;  // empty: standard output (the command line refuses -o '')
};

struct RunOptions {
    std::string file;
    std::int32_t cycles = 5;
    std::int32_t nsPerCycle = 5;
    bool nanoseconds = false;
    bool json = false;
    bool jsonLines = false;  // one JSON object per line: each notice as it occurs, then the state
    bool pipeline = false;   // also the pipeline chart of the run
    // Each cycle (with nanoseconds: each nanosecond) described in words, in
    // place of the windows: what a screen reader announces in the page and
    // the desktop program.
    bool narrate = false;
    std::string vcdPath;     // empty: no dump
    std::string gtkwPath;    // empty: no save file
    bool criticalPath = false;
    bool stats = false;     // also the run statistics
    std::string svg;       // empty: no schematic
    std::int32_t atNs = 0;  // 0: the values after the run
    NumberFormat format = NumberFormat::Binary;  // of the text blocks' values
    std::vector<std::string> breaks;   // --break values, read by the session
    std::vector<std::string> watches;  // --watch values
    MachineChoice machine;             // --machine, --delay, --delay-file
    // false: the machine's own default period instead of nsPerCycle (no
    // --ns-per-cycle on the command line).
    bool periodGiven = true;
    std::string icache;                // --icache SPEC; empty: no instruction cache
    std::string dcache;                // --dcache SPEC; empty: no data cache
    std::string cacheTrace;            // --cache-trace FILE; empty: none
};

// The caches --icache and --dcache describe (components/CacheConfig.h);
// false after saying on `err` which option is wrong and why.
bool parseCacheOptions(const std::string& icache, const std::string& dcache, CacheChoice& caches, std::ostream& err);

// Assembles `text` into `assembler` (Clear, then Assemble). Returns 0, or
// the failing line number after reporting it on `err`: "Error !!", then
// "NAME:LINE: this line could not be assembled" and "NAME:LINE: REASON"
// (for a full label table or image "NAME:LINE: REASON" in place of the
// second, naming the limit), each warning as "NAME:LINE: warning: TEXT"
// (before, when it assembled). Without `reasons`, no reason or warning, as
// the grade reports keep their text.
std::int32_t assembleInto(Assembler& assembler, std::string_view name, std::string_view text, std::ostream& err,
                          bool reasons = true);
// Where a line of the text came from, for messages: "NAME:LINE", or
// "NAME" for line 0 (the whole text). A harnessed program names the
// student's file and the driver by their own lines.
using LinePlace = std::function<std::string(std::int32_t line)>;
LinePlace linesOf(std::string_view name);
std::int32_t assembleInto(Assembler& assembler, const LinePlace& place, std::string_view text, std::ostream& err,
                          bool reasons);
// The same through a session's assembler.
std::int32_t assembleSession(Session& session, std::string_view name, std::string_view text, std::ostream& err);
// Reports an assembly as assembleInto does (a report names a full table's
// limit; `reasons` adds the warnings and the reason).
void reportAssembly(std::int32_t failedLine, bool messageShown, std::string_view name, std::ostream& err,
                    const AssemblyReport* report = nullptr, bool reasons = true);
void reportAssembly(std::int32_t failedLine, bool messageShown, const LinePlace& place, std::ostream& err,
                    const AssemblyReport* report, bool reasons);
// The warnings ("NAME:LINE: warning: TEXT") and the failing line's reason
// ("NAME:LINE: REASON") of an assembly, one a line; empty when there are none.
std::string assemblyReasons(std::string_view name, const AssemblyReport& report);
std::string assemblyReasons(const LinePlace& place, const AssemblyReport& report);
// "velatrix-cli: warning: WHAT does not fit the memories; loaded ..." for a
// load that left part of the image out.
void reportTruncatedLoad(const LoadResult& loaded, const Assembler& image, std::string_view what, std::ostream& err);

// The clock numbers every command that runs checks: cycles 0 or more, the
// period 1..100, and the run inside the simulated clock's range. false after
// saying why on `err`.
bool validClock(std::int64_t cycles, std::int32_t nsPerCycle, std::ostream& err,
                std::string_view cyclesOption = "--cycles");

// The two commands on source text already in memory; `name` names the
// source in messages. A failed write to `out` ends the command with
// kExitUsage and a message on `err`.
int assembleSource(std::string_view name, std::string_view text, std::string& listing, std::ostream& err);
int runSource(std::string_view name, std::string_view text, const RunOptions& options, std::ostream& out,
              std::ostream& err);

// The two commands on files.
int assembleCommand(const AssembleOptions& options, std::ostream& out, std::ostream& err);
int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err);

// Parses the command line (CLI11) and runs the chosen command (CliCommands.cpp).
// Help goes to `out` with status 0; argument errors go to `err` with status 2.
// Every command's status passes the one check of standard output
// (finishCommand in CliOutput.h).
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace velatrix::cli
