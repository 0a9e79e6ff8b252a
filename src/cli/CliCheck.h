#pragma once
// velatrix-cli check FILE --expect EXPECT.json [--json] [--ns-per-cycle K]
//                   [--max-cycles N] [--init-registers random:SEED]
//     assembles FILE, runs it until the instruction named by "until" has been
//     in write-back (or for the cycle budget) and checks the registers,
//     memory, PC, warnings and cycle count that EXPECT.json asks for (see
//     CheckExpectation.h). The flags win over the file's nsPerCycle and
//     maxCycles.
//
// Exit status (the command's own, for graders):
//   0 every expectation holds
//   1 at least one does not: one line each, "%r3: expected 18, got 17"
//   2 bad usage: an argument, an unreadable file, a bad expectation file
//   3 FILE does not assemble: "Error !!" and FILE:LINE on standard error
//   4 "until" was not reached within the cycle budget

#include <cstdint>
#include <memory>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/MachineOptions.h"

#include "datapath/Caches.h"

namespace CLI {
class App;
}

namespace velatrix {
class Assembler;
class Session;
struct LoadResult;
}

namespace velatrix::cli {

inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailed = 1;
inline constexpr int kCheckUsage = 2;
inline constexpr int kCheckAssemblyError = 3;
inline constexpr int kCheckUnfinished = 4;

struct CheckOptions {
    std::string file;
    std::string expect;
    bool json = false;
    std::optional<std::int32_t> nsPerCycle;  // given: wins over the file
    std::optional<std::int32_t> maxCycles;   // given: wins over the file
    std::string initRegisters;               // empty, or "random:SEED"
    std::string icache, dcache;              // given: win over the file's caches
    MachineChoice machine;                   // given: wins over the file's machine and delays
    bool lint = false;                       // lint the program, its warnings before the report
};

// Adds the subcommand to `app`; its arguments land in `options`.
CLI::App* addCheckCommand(CLI::App& app, CheckOptions& options);

// The SEED of "random:SEED" (decimal, 0 .. 2^64 - 1), or nothing.
std::optional<std::uint64_t> randomRegistersSeed(std::string_view spec);

// Writes seeded pseudo-random values into %r1..%r31 (the same seed gives the
// same values everywhere); the next settle sees them.
void randomizeRegisters(Session& session, std::uint64_t seed);

// The command on texts already in memory; `name` and `expectName` name them
// in messages.
int checkSource(std::string_view name, std::string_view text, std::string_view expectName,
                std::string_view expectText, const CheckOptions& options, std::ostream& out, std::ostream& err);

// The command on files.
int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err);

struct Expectation;
struct RunOutcome;
struct HarnessPlacement;

// One run of a case, shared by check and grade: loads `image` into
// `session`, sets the case's clock period (its nsPerCycle, else 5), "until"
// and starting state (seeded for `submission`), runs the case's budget (its
// maxCycles, else the default) and gives what happened, with the statistics'
// CPI and stall cycles when the session counts them. `e` has its labels
// resolved against `image`. With `harness` (where the graded file sits in
// a harnessed image), the calls and returns are followed (HarnessCalls.h)
// and the "preserved" registers taken at them.
RunOutcome runExpectation(Session& session, const Assembler& image, const Expectation& e,
                          std::string_view submission, LoadResult* loaded = nullptr,
                          const HarnessPlacement* harness = nullptr);
// A session that records what a case needs: "until"'s stages, and the
// statistics when asked.
std::unique_ptr<Session> caseSession(bool statistics, const CacheChoice& caches = {});

}  // namespace velatrix::cli
