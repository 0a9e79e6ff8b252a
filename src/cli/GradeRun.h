#pragma once
// Grading one program against every case of an expectation file, in
// process. `velatrix-cli check` uses it for files with "cases" or a
// "reference"; `velatrix-cli grade` runs it in a child process per
// submission (CliGrade.h).
//
//   prepareGrading   reads the expectation file and each case's model
//                    answer (assembled once, and run once from the case's
//                    starting state to prove it reaches "until")
//   gradeSource      assembles a program and runs every case on a fresh
//                    machine: starting state, run, checks, points
//
// A case scores all its points when "until" (if any) was reached and every
// check holds, and none otherwise.

#include "cli/MachineOptions.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CheckExpectation.h"
#include "cli/HarnessCalls.h"

namespace velatrix {
class Assembler;
}

namespace velatrix::cli {

struct GradingCase {
    Expectation expectation;                     // labels unresolved
    std::shared_ptr<const Assembler> reference;  // the model answer, when the case names one
    std::string referencePath;                   // its path, for messages
    // With a harness, the model answer is a graded file too: where it sits
    // in the driver.
    std::shared_ptr<const HarnessPlacement> referencePlacement;
};

struct Grading {
    bool hasCases = false;
    std::vector<GradingCase> cases;
    std::int32_t maxPoints = 0;
    bool statistics = false;  // keep each case's run statistics (check --json)
    bool lint = false;        // lint every program (--lint, or a case's "lint": true)
    bool detailed = false;    // detailed feedback (--feedback detailed, or a case's "feedback": "detailed")
    // "harness": the driver's text (every case names the same one), the
    // graded file placed after its marker line; empty path: none.
    std::string harnessPath;
    std::string harnessText;
    std::vector<std::string> harnessLabels;  // the driver's own label names, each once per definition
};

// Command-line settings that win over every case's keys.
struct GradingOverrides {
    bool lint = false;
    bool detailed = false;  // --feedback detailed
    std::optional<std::int32_t> nsPerCycle;
    std::optional<std::int32_t> maxCycles;
    std::optional<std::uint64_t> initRegistersSeed;
    CacheChoice caches;  // --icache, --dcache: win over the file's
    std::optional<std::string> machine;   // --machine
    std::optional<DelayChanges> delays;   // --delay, --delay-file
};

// --machine, --delay and --delay-file as overrides (the delays are checked
// against each case's machine when the grading is prepared); false after
// saying why on `err`.
bool machineOverrides(const MachineChoice& choice, GradingOverrides& overrides, std::ostream& err);

// Reads the expectation text; `expectPath` names it in messages and its
// folder is where "reference" paths start. Returns empty text, or the
// problem (without the file's name in front). With runReferences, each
// case's model answer is also run once (checkReferences).
std::string prepareGrading(const std::string& expectPath, std::string_view expectText,
                           const GradingOverrides& overrides, Grading& grading, bool runReferences = true);

// Runs each case's model answer from the case's starting state: empty text,
// or the problem (it does not reach "until", a word it cannot set). grade
// calls it in a process under the submissions' limits.
std::string checkReferences(const Grading& grading);

enum class CaseStatus { Passed, Failed, Unfinished, Invalid };

struct CaseResult {
    std::string name;
    std::int32_t points = 0;  // what the case is worth
    std::int32_t score = 0;   // what it gave: points or 0
    bool hidden = false;
    CaseStatus status = CaseStatus::Failed;
    RunOutcome outcome;
    std::int32_t maxCycles = 0;
    std::string until;    // "done (40)": how the report names "until"; empty without it
    std::string problem;  // Invalid: a label the program lacks, ...
    std::vector<CheckResult> checks;
    std::string statistics;  // with Grading::statistics: the run statistics as JSON text
};

enum class SubmissionState {
    Graded,        // every case ran
    NotAssembled,  // the source does not assemble
    Unreadable,    // the file could not be read
    Missing,       // a student folder without a program to grade
    Crashed,       // the grading process ended on a signal or an error
    TimedOut,      // the grading process ran out of time
    Outside,       // a link that leads out of the submissions folder: not graded
};

struct SubmissionResult {
    std::string name;  // the student: file name without .s, or the folder's name
    std::string file;  // the path graded
    SubmissionState state = SubmissionState::Graded;
    std::string message;            // why it was not graded: the assembler's lines, the signal, ...
    std::string reasons;            // the assembler's warnings and reason (assemblyReasons), for check
    std::vector<CaseResult> cases;  // every case, in the file's order (not run: score 0)
    std::int32_t score = 0;
    std::string loadWarning;  // the program does not fit the memories: what was loaded
    std::string lint;         // with Grading::lint: the lint warnings, "FILE:LINE: warning: ..." lines
};

// Grades `text`: `name` is the submission's name (for per-submission
// seeds), `file` the path shown in messages.
SubmissionResult gradeSource(const Grading& grading, std::string_view name, std::string_view file,
                             std::string_view text);

// A submission that was not run: every case with score 0.
SubmissionResult ungraded(const Grading& grading, std::string name, std::string file, SubmissionState state,
                          std::string message);

}  // namespace velatrix::cli
