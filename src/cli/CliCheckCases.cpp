/*
 * Grades one program against an expectation file and turns the result into a report and an exit
 * status. The options become overrides, prepareGrading combines them with the file's text, and
 * gradeSource runs the cases. The results are scanned once for the status before any case is
 * printed; then one of four layouts is written: JSON or text, for a single case or for several.
 * Problems go to err and the report to out, so with --json out holds one document and nothing
 * else.
 */
#include "cli/CliCheckCases.h"
#include "cli/RunReport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>

#include "cli/CliRun.h"
#include "cli/GradeReport.h"
#include "cli/GradeRun.h"

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string pointsText(std::int32_t points) { return std::to_string(points) + (points == 1 ? " point" : " points"); }

}  // namespace

int checkCases(std::string_view name, std::string_view text, std::string_view expectName, std::string_view expectText,
               const CheckOptions& options, std::ostream& out, std::ostream& err) {
    GradingOverrides overrides;
    overrides.nsPerCycle = options.nsPerCycle;
    overrides.maxCycles = options.maxCycles;
    overrides.lint = options.lint;
    if (!options.initRegisters.empty()) overrides.initRegistersSeed = randomRegistersSeed(options.initRegisters);
    // Both helpers are handed err for their messages, so only the status is left to return here.
    if (!parseCacheOptions(options.icache, options.dcache, overrides.caches, err)) return kCheckUsage;
    if (!machineOverrides(options.machine, overrides, err)) return kCheckUsage;
    Grading grading;
    // An empty string means success; otherwise the text is the problem found in the expectation
    // file or the overrides.
    if (std::string problem = prepareGrading(std::string(expectName), expectText, overrides, grading);
        !problem.empty()) {
        err << kToolName << ": " << expectName << ": " << problem << '\n';
        return kCheckUsage;
    }
    // The statistics object appears only in the JSON reports below, so it is requested only for
    // them.
    grading.statistics = options.json;
    // The submission is named by the file's stem, so dir/lab1.s is graded as lab1, while name is
    // passed on whole.
    const SubmissionResult result = gradeSource(grading, std::filesystem::path(name).stem().string(), name, text);
    if (result.state == SubmissionState::NotAssembled) {
        err << result.message << '\n' << result.reasons;
        return kCheckAssemblyError;
    }
    if (result.state == SubmissionState::Missing) {
        err << kToolName << ": " << name << ": no program: " << result.message << '\n';
        return kCheckAssemblyError;
    }
    err << result.reasons << result.loadWarning;
    // Lint lines on out would spoil the single JSON document, so they are printed for text reports
    // only.
    if (!options.json) out << result.lint;
    int status = kCheckPassed;
    std::size_t passed = 0;
    for (const CaseResult& c : result.cases) {
        // An invalid case is a fault of the expectation file, not of the program, so it ends the
        // command with the usage status even when earlier cases passed.
        if (c.status == CaseStatus::Invalid) {
            err << kToolName << ": " << expectName << ": " << (grading.hasCases ? c.name + ": " : "") << c.problem
                << '\n';
            return kCheckUsage;
        }
        passed += c.status == CaseStatus::Passed ? 1 : 0;
        // The first case that does not pass fixes the status: passed, unfinished, failed gives 4,
        // and passed, failed, unfinished gives 1. The loop goes on so that passed counts every
        // case.
        if (status == kCheckPassed && c.status != CaseStatus::Passed) {
            status = c.status == CaseStatus::Unfinished ? kCheckUnfinished : kCheckFailed;
        }
    }

    // One case, as a file of the checks alone: its own report.
    const GradingCase& first = grading.cases.front();
    // A file without "cases" that has a reference or is hidden still takes the cases layout in
    // JSON. The front() calls here and below need at least one case.
    const bool single = !grading.hasCases && first.expectation.reference.empty() && !first.expectation.hidden;
    if (options.json && single) {
        const CaseResult& c = result.cases.front();
        Json report{{"passed", status == kCheckPassed},
                    {"cycles", c.outcome.cycles},
                    {"stopReason", c.outcome.untilReached ? "until" : "maxCycles"},
                    {"checks", checksJson(c.checks)},
                    {"warnings", c.outcome.warnings}};
        // statistics holds JSON text, parsed here so that it nests as an object instead of
        // appearing as a quoted string.
        if (!c.statistics.empty()) report["statistics"] = Json::parse(c.statistics);
        // With the replace handler, invalid UTF-8 in a string becomes a replacement character; the
        // default handler would throw.
        out << report.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        return status;
    }
    if (options.json) {
        Json cases = Json::array();
        for (const CaseResult& c : result.cases) {
            Json entry{
                {"name", c.name}, {"points", c.points}, {"score", c.score}, {"passed", c.status == CaseStatus::Passed}};
            // A hidden case gives away its name, points, score and verdict, nothing about the run.
            if (!c.hidden) {
                entry["cycles"] = c.outcome.cycles;
                entry["stopReason"] = c.outcome.untilReached ? "until" : "maxCycles";
                entry["checks"] = checksJson(c.checks);
                entry["warnings"] = c.outcome.warnings;
                if (!c.statistics.empty()) entry["statistics"] = Json::parse(c.statistics);
            }
            cases.push_back(std::move(entry));
        }
        Json report{{"passed", status == kCheckPassed},
                    {"score", result.score},
                    {"maxScore", grading.maxPoints},
                    {"cases", std::move(cases)}};
        out << report.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        return status;
    }
    if (!grading.hasCases) {
        out << caseFeedback(result, result.cases.front()) << '\n';
        if (const std::string hint = caseHint(result, result.cases.front()); !hint.empty()) out << hint << '\n';
        return status;
    }
    for (const CaseResult& c : result.cases) {
        out << c.name << " (" << c.score << " of " << pointsText(c.points) << (c.hidden ? ", hidden" : "") << ")\n";
        std::string feedback = caseFeedback(result, c);
        if (const std::string hint = caseHint(result, c); !hint.empty()) feedback += "\n" + hint;
        std::size_t at = 0;
        // Indents each line by two spaces. For "a\nb", size 3, end is 1 and then 3, and at becomes
        // 2 and then 4, which stops the loop. Comparing with <= lets empty feedback still print
        // one line.
        while (at <= feedback.size()) {
            const std::size_t end = std::min(feedback.find('\n', at), feedback.size());
            out << "  " << feedback.substr(at, end - at) << '\n';
            at = end + 1;
        }
    }
    out << "score: " << result.score << " of " << pointsText(grading.maxPoints) << ", " << passed << " of "
        << result.cases.size() << " cases passed\n";
    return status;
}

}  // namespace velatrix::cli
