#pragma once
// velatrix-cli grade SUBMISSIONS --expect EXPECT.json [--jobs N]
//                    [--report csv|json|junit|gradescope|moodle|canvas] [-o OUT] [--file NAME]
//                    [--time-limit S] [--memory-limit MB]
//                    [--ns-per-cycle K] [--max-cycles N] [--init-registers random:SEED]
//     grades every submission in SUBMISSIONS against every case of
//     EXPECT.json (CheckExpectation.h) and writes one report
//     (GradeReport.h). SUBMISSIONS is a folder of .s files (the name of a
//     submission is the file's name without .s), a folder of folders, one
//     per student (the folder's name; it must hold one .s file, or the one
//     named by --file), or one .s file. Names starting with "." are
//     skipped.
//
// Each submission is graded in a child process of its own, at most N at a
// time (default: the number of processors), with a limit on its processor
// time, its wall-clock time and its address space. A submission that cannot
// be read, does not assemble, crashes or runs out of time is reported as
// such, scores 0, and the others go on.
//
// Exit status:
//   0  every submission is in the report, whatever its score
//   2  bad usage: an argument, SUBMISSIONS missing, an unreadable or invalid
//      expectation file or model answer, a report that cannot be written,
//      --report gradescope with more than one submission
//   70 an internal failure (the grader itself could not go on)

#include "cli/MachineOptions.h"
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace velatrix::cli {

inline constexpr std::int32_t kDefaultTimeLimitSeconds = 10;
inline constexpr std::int32_t kDefaultMemoryLimitMb = 1024;

struct GradeOptions {
    std::string submissions;
    std::string expect;
    std::int32_t jobs = 0;  // 0: the number of processors
    std::string report = "csv";
    std::string output;  // empty: standard output
    std::string file;    // in a student's folder, the file to grade
    std::int32_t timeLimitSeconds = kDefaultTimeLimitSeconds;  // processor time
    std::int32_t wallLimitSeconds = 0;  // 0: 10 times the time limit, at least 60
    std::int32_t memoryLimitMb = kDefaultMemoryLimitMb;
    std::optional<std::int32_t> nsPerCycle;
    std::optional<std::int32_t> maxCycles;
    std::string initRegisters;
    std::string assignment;  // the gradebook column (moodle, canvas)
    bool lint = false;        // lint every program, its warnings in the reports
    std::string feedback = "plain";  // "detailed": the assembler's reasons once, where unfinished cases went
    bool similarity = false;  // list the pairs of nearly the same programs on standard error
    std::string metadata;  // Gradescope's submission_metadata.json: the student
    std::string icache, dcache;  // given: every case's machine gets these caches
    MachineChoice machine;       // given: every case runs on this machine, with these delays
    // Called in the child process before it grades the submission at this
    // path: a seam for tests that make a submission crash the grader.
    std::function<void(const std::string& path)> beforeGrading;
};

CLI::App* addGradeCommand(CLI::App& app, GradeOptions& options);

int gradeCommand(const GradeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velatrix::cli
