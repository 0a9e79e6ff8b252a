/*
 * Grades programs against an expectation file: assembles a program once, runs it on a simulated
 * machine for each case and compares the state it ends in with what the case expects.
 * prepareGrading must come first. It reads the cases, applies the overrides, loads the driver and
 * the model answers into a Grading, and checks what later steps take for granted, such as the
 * driver's marker and the model answer's labels. gradeSource then only reads that Grading and
 * returns one CaseResult per case, in the same order. Set-up problems come back as text, where
 * empty means none; a problem with a submission becomes its state.
 */
#include "cli/GradeRun.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "assembler/Assembler.h"
#include "cli/CliCheck.h"
#include "cli/CliOutput.h"
#include "cli/CliRun.h"
#include "cli/Lint.h"
#include "cli/StatisticsJson.h"
#include "kernel/Processor.h"
#include "session/Session.h"

namespace velatrix::cli {

namespace {

// An empty name and a name that is not found both give the standard machine.
const MachineDesign& machineOf(const Expectation& e) {
    const MachineDesign* m = e.machine.empty() ? nullptr : findMachine(e.machine);
    return m != nullptr ? *m : standardMachine();
}
// The fallback depends on the machine, so an override of the machine has to be in place before
// this is asked.
std::int32_t nsPerCycleOf(const Expectation& e) { return e.nsPerCycle.value_or(machineOf(e).defaultNsPerCycle); }
std::int32_t maxCyclesOf(const Expectation& e) { return e.maxCycles.value_or(kDefaultMaxCycles); }

// Keeps the session next to the outcome because the checks and the model answer's values are read
// from its processor after the run; the session has to outlive both uses.
struct MachineRun {
    RunOutcome outcome;
    std::unique_ptr<Session> session;  // the machine after the run
};

// Loads the image, sets the case's starting state, runs up to "until" or the
// budget. `e` has its labels resolved against `image`.
MachineRun runCase(const Assembler& image, const Expectation& e, std::string_view submission,
                   const HarnessPlacement* harness, bool statistics = false, LoadResult* loaded = nullptr) {
    // Each call gets a session of its own, so one case's registers and memory do not carry over
    // into the next.
    MachineRun run;
    // (With until, the statistics say where a run that does not get there went.)
    run.session = caseSession(statistics || e.needsStatistics() || e.until.has_value(), e.caches);
    // loaded and harness may be null: model answers pass no loaded, and a program without a driver
    // has no harness.
    run.outcome = runExpectation(*run.session, image, e, submission, loaded, harness);
    return run;
}

// Call this after resolveLabels, which supplies the address. A label reads as "done (64)",
// anything else as the key alone.
std::string untilText(const Expectation& e) {
    if (!e.until) return {};
    return e.until->isLabel ? e.until->key + " (" + std::to_string(e.until->address) + ")" : e.until->key;
}

std::string oneLine(std::string lines) {
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    // The final line ends are gone by now, so they leave no trailing spaces: "a\nb\n" becomes "a
    // b".
    for (char& c : lines) c = c == '\n' ? ' ' : c;
    return lines;
}

std::vector<std::string> labelNames(const Assembler& image) {
    // Only the first m_labelCount entries are in use.
    return {image.m_labelNames.begin(), image.m_labelNames.begin() + image.m_labelCount};
}

// Reads and assembles the driver of "harness" (with nothing at its marker):
// empty text, or the problem.
std::string readHarness(const std::string& path, Grading& grading) {
    std::string text;
    std::string error;
    if (!readRegularFile(path, text, error)) return "harness: " + error;
    // The combined text is thrown away; the call only proves that the marker is there. Later calls
    // on this driver dereference the result without a test.
    if (!combineHarness(text, "")) {
        return "harness " + path + ": the driver has no line \"" + std::string(kHarnessMarker) +
               "\" to place the graded program after";
    }
    Assembler image;
    std::ostringstream messages;
    // The driver has to assemble on its own, with no program in it. That also yields the labels
    // that belong to it alone, which gradeSource needs to find clashes.
    if (assembleInto(image, path, text, messages, false) != 0)
        return "harness: the driver does not assemble: " + oneLine(messages.str());
    // Stored only after every check has passed: elsewhere a harnessPath that is not empty means
    // that there is a usable driver.
    grading.harnessPath = path;
    grading.harnessText = std::move(text);
    grading.harnessLabels = labelNames(image);
    return {};
}

}  // namespace

// Options that were not given leave their override unset, so the file's own values stand. On false
// the reason has been written to err, or left to readDelays, and overrides may already hold the
// machine.
bool machineOverrides(const MachineChoice& choice, GradingOverrides& overrides, std::ostream& err) {
    if (!choice.machine.empty()) {
        if (findMachine(choice.machine) == nullptr) {
            err << kToolName << ": --machine " << choice.machine << ": no such machine (the machines: "
                << machineNames() << ")\n";
            return false;
        }
        overrides.machine = choice.machine;
    }
    if (!choice.delaySpecs.empty() || !choice.delayFile.empty()) {
        // Read into a local first, so that a failed read leaves overrides.delays as it was.
        DelayChanges delays;
        if (!readDelays(choice, delays, err)) return false;
        overrides.delays = std::move(delays);
    }
    return true;
}

// Stops at the first problem and returns it, with the case's position in front. By then grading
// may be partly filled, so it must not be used unless the text is empty.
std::string prepareGrading(const std::string& expectPath, std::string_view expectText,
                           const GradingOverrides& overrides, Grading& grading, bool runReferences) {
    ExpectationFileParse parsed = parseExpectationFile(expectText);
    if (!parsed.file) return parsed.error;
    // Cleared only once the file has parsed; a parse error leaves the caller's grading untouched.
    grading = {};
    grading.hasCases = parsed.file->hasCases;

    // Driver and model answer are looked up from the expectation file's folder, not from the
    // working directory. An absolute path in the file replaces the folder.
    const std::filesystem::path folder = std::filesystem::path(expectPath).parent_path();
    // Both maps are keyed by path, so cases that name the same model answer share one assembled
    // image and one placement.
    std::map<std::string, std::shared_ptr<const Assembler>> references;
    std::map<std::string, std::shared_ptr<const HarnessPlacement>> placements;
    for (std::size_t i = 0; i < parsed.file->cases.size(); ++i) {
        GradingCase graded;
        graded.expectation = std::move(parsed.file->cases[i]);
        Expectation& e = graded.expectation;
        // Positions count from 0. A file without a list of cases gets no prefix.
        const std::string where = grading.hasCases ? "cases[" + std::to_string(i) + "]: " : "";
        // The overrides go in before the checks below, so that these judge the machine, delays,
        // caches and cycle budget that will really run.
        if (overrides.nsPerCycle) e.nsPerCycle = overrides.nsPerCycle;
        if (overrides.maxCycles) e.maxCycles = overrides.maxCycles;
        if (overrides.initRegistersSeed) e.initRegistersSeed = overrides.initRegistersSeed;
        if (overrides.caches.instruction) e.caches.instruction = overrides.caches.instruction;
        if (overrides.caches.data) e.caches.data = overrides.caches.data;
        if (overrides.machine) e.machine = *overrides.machine;
        if (overrides.delays) e.delays = *overrides.delays;
        if (const std::string reason = checkDelays(machineOf(e), e.delays); !reason.empty())
            return where + (e.delays.empty() ? std::string() : "delays: ") + reason;
        // A limit on the miss rate means nothing without a cache to measure, so it is refused here
        // and not at each submission.
        if (e.maxInstructionMissRate && !e.caches.instruction)
            return where + "maxMissRate: instruction: the machine has no instruction cache (give \"icache\" or --icache)";
        if (e.maxDataMissRate && !e.caches.data)
            return where + "maxMissRate: data: the machine has no data cache (give \"dcache\" or --dcache)";
        // The simulated time counts nanoseconds in a signed 32-bit number.
        if (static_cast<std::int64_t>(maxCyclesOf(e)) * nsPerCycleOf(e) > std::numeric_limits<std::int32_t>::max()) {
            // The product is taken in 64 bits, as a 32-bit one could overflow before the
            // comparison. 2,000,000 cycles of 1000 ns fit under 2,147,483,647; 3,000,000 do not.
            return where + std::to_string(maxCyclesOf(e)) + " cycles of " + std::to_string(nsPerCycleOf(e)) +
                   " ns would run past the simulated clock's range of " +
                   std::to_string(std::numeric_limits<std::int32_t>::max()) + " ns";
        }

        if (!e.harness.empty()) {
            const std::string path = (folder / e.harness).string();
            // The first case that names a driver loads it; later ones are only compared with its
            // path.
            if (grading.harnessPath.empty()) {
                if (std::string error = readHarness(path, grading); !error.empty()) return where + error;
            } else if (path != grading.harnessPath) {
                return where + "harness: every case must use the same driver (" + grading.harnessPath + ")";
            }
        } else if (!grading.harnessPath.empty()) {
            return where + "harness: every case must use the same driver (" + grading.harnessPath + ")";
        }
        if (!e.reference.empty()) {
            const std::string path = (folder / e.reference).string();
            // A reference to the map's slot, filled at the end of the block, once the model answer
            // has been read and assembled.
            auto& cached = references[path];
            if (!cached) {
                std::string text;
                std::string error;
                if (!readRegularFile(path, text, error)) return where + "reference: " + error;
                auto image = std::make_shared<Assembler>();
                std::ostringstream messages;
                // Kept apart because text is about to become the driver and model answer combined,
                // while placeHarness needs the model answer alone.
                const std::string studentText = text;
                // Dereferenced without a test: readHarness has already found the marker in this
                // driver.
                if (!grading.harnessPath.empty()) text = *combineHarness(grading.harnessText, text);
                if (assembleInto(*image, path, text, messages, false) != 0)
                    return where + "reference: the model answer does not assemble: " + oneLine(messages.str());
                if (!grading.harnessPath.empty()) {
                    auto placement =
                        std::make_shared<HarnessPlacement>(placeHarness(*image, grading.harnessText, studentText));
                    placement->studentName = path;
                    placement->driverName = grading.harnessPath;
                    placements[path] = std::move(placement);
                }
                cached = std::move(image);
            }
            graded.reference = cached;
            // With no driver this lookup adds a null entry, and runCase then gets a null
            // placement.
            graded.referencePlacement = placements[path];
            // Labels are resolved on a copy. The stored expectation must keep them by name,
            // because each submission puts them at other addresses.
            Expectation check = e;
            if (std::string error = resolveLabels(check, *graded.reference, graded.reference.get()); !error.empty()) {
                return where + "reference " + path + ": " + error;
            }
            graded.referencePath = path;
        }
        grading.maxPoints += e.points;
        // One case or one override that asks for lint turns it on for the whole grading; detailed
        // feedback works the same way.
        grading.lint = grading.lint || e.lint || overrides.lint;
        grading.detailed = grading.detailed || e.detailedFeedback || overrides.detailed;
        grading.cases.push_back(std::move(graded));
    }
    return runReferences ? checkReferences(grading) : std::string();
}

// Runs each case's model answer once, before any submission is graded, so that a broken set-up is
// reported as one problem and not once per student.
std::string checkReferences(const Grading& grading) {
    for (std::size_t i = 0; i < grading.cases.size(); ++i) {
        const GradingCase& graded = grading.cases[i];
        if (!graded.reference) continue;
        const std::string where = grading.hasCases ? "cases[" + std::to_string(i) + "]: " : "";
        Expectation check = graded.expectation;
        resolveLabels(check, *graded.reference, graded.reference.get());  // checked by prepareGrading
        // (labels and until, for every name alike)
        const MachineRun run = runCase(*graded.reference, check, "", graded.referencePlacement.get());
        if (!run.outcome.setupError.empty()) return where + "reference " + graded.referencePath + ": " + run.outcome.setupError;
        // A driver that never calls the program would let its checks say nothing about it, so no
        // calls counts as a failure, just like a call that went wrong.
        if (run.outcome.harnessed && (run.outcome.calls == 0 || run.outcome.wrongWays > 0)) {
            return where + "reference " + graded.referencePath + ": the model answer in the driver: " +
                   (run.outcome.calls == 0 ? std::string("the driver never called student") : run.outcome.wrongWay);
        }
        // The run above had an empty submission name. gradeSource runs the model answer under the
        // submission's own name and therefore tests until again.
        if (check.until && !run.outcome.untilReached) {
            return where + "reference " + graded.referencePath + ": the model answer does not reach until " +
                   untilText(check) + " within " + std::to_string(maxCyclesOf(check)) + " cycles";
        }
    }
    return {};
}

SubmissionResult ungraded(const Grading& grading, std::string name, std::string file, SubmissionState state,
                          std::string message) {
    SubmissionResult result;
    result.name = std::move(name);
    result.file = std::move(file);
    result.state = state;
    result.message = std::move(message);
    // Mirrors the cases of the grading, so that reports keep their full set of columns and tests
    // for a program that never ran.
    for (const GradingCase& c : grading.cases) {
        CaseResult r;
        r.name = c.expectation.name;
        r.points = c.expectation.points;
        r.hidden = c.expectation.hidden;
        r.status = CaseStatus::Failed;
        result.cases.push_back(std::move(r));
    }
    return result;
}

// Called twice by gradeSource: without an image before assembling, then with it, as the
// instruction count is known only afterwards.
std::string noProgram(std::string_view text, const Assembler* image) {
    if (text.empty()) return "the file is empty: there is no program to grade";
    // Looks for a byte order mark of either byte order, or for a zero byte, which plain English
    // text in UTF-16 holds in each character even without a mark.
    const bool utf16 = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
                       text.find('\0') != std::string_view::npos;
    if (utf16) return "the file is not plain text (UTF-16, or a binary file); save the program as UTF-8 text";
    if (image != nullptr && image->m_instructionCount == 0)
        return "the file holds no instructions: a program's code follows a .org line";
    return {};
}

// Passes the program through a row of gates: not empty and plain text, assembles, holds
// instructions, shares no label with the driver. The first one that fails returns an ungraded
// result. After that the cases are independent, and an invalid one does not stop the rest.
SubmissionResult gradeSource(const Grading& grading, std::string_view name, std::string_view file,
                             std::string_view text) {
    if (std::string none = noProgram(text, nullptr); !none.empty()) {
        return ungraded(grading, std::string(name), std::string(file), SubmissionState::Missing, std::move(none));
    }
    // Keeps the student's own text, since text is pointed at the combined program below. combined
    // owns those characters and has to live as long as text is used.
    const std::string_view studentText = text;
    std::string combined;
    std::optional<HarnessPlacement> harness;
    LinePlace place = linesOf(file);
    if (!grading.harnessPath.empty()) {
        combined = *combineHarness(grading.harnessText, text);  // the marker was checked by prepareGrading
        text = combined;
        // Messages count the student's own lines, and name the driver's.
        harness = harnessLines(grading.harnessText, studentText);
        harness->studentName = file;
        harness->driverName = grading.harnessPath;
        place = [&harness, &grading, student = std::string(file)](std::int32_t line) {
            if (line <= 0) return student;
            const HarnessPlacement::Place at = harness->place(line);
            return (at.student ? student : grading.harnessPath) + ':' + std::to_string(at.line);
        };
    }
    auto image = std::make_unique<Assembler>();
    std::ostringstream messages;
    if (assembleInto(*image, place, text, messages, false) != 0) {
        std::string lines = messages.str();
        while (!lines.empty() && lines.back() == '\n') lines.pop_back();
        SubmissionResult failed =
            ungraded(grading, std::string(name), std::string(file), SubmissionState::NotAssembled, lines);
        // Kept beside the message: submissionFeedback shows these reasons in its place when there
        // are some.
        failed.reasons = assemblyReasons(place, image->report());
        return failed;
    }
    if (std::string none = noProgram(text, image.get()); !none.empty()) {
        return ungraded(grading, std::string(name), std::string(file), SubmissionState::Missing, std::move(none));
    }
    if (harness) {
        // The lines could be placed before assembling, but the words exist only now. studentWords
        // needs both steps.
        placeWords(*harness, *image);
        // The instruction count tested above includes the driver's own code, so it cannot tell
        // that the student's part is empty; this can.
        if (harness->studentWords() == 0) {
            return ungraded(grading, std::string(name), std::string(file), SubmissionState::Missing,
                            "the file holds no instructions");
        }
    }
    if (!grading.harnessPath.empty()) {
        // A label of the graded file that the driver defines too would be
        // taken for the driver's: refused.
        std::map<std::string, int> count;
        // Counts the labels of the combined program and takes away the driver's, which leaves
        // those of the graded file. If both define main, 2 - 1 leaves 1 and main is in the
        // driver's list: a clash. A label loop that only the student has also leaves 1, but is not
        // in the list and passes.
        for (const std::string& label : labelNames(*image)) ++count[label];
        for (const std::string& label : grading.harnessLabels) --count[label];
        for (const auto& [label, extra] : count) {
            if (extra > 0 && std::find(grading.harnessLabels.begin(), grading.harnessLabels.end(), label) !=
                                 grading.harnessLabels.end()) {
                // No reasons are set here, so the detailed feedback falls back to this message.
                return ungraded(grading, std::string(name), std::string(file), SubmissionState::NotAssembled,
                                "the label " + label + " is the driver's (" + grading.harnessPath +
                                "); rename it in the graded program");
            }
        }
    }
    SubmissionResult result;
    result.name = name;
    result.file = file;
    // (A harnessed file is linted in its driver, where its code is assembled.)
    if (grading.lint) result.lint = lintLines(place, lintSource(text));
    result.reasons = assemblyReasons(place, image->report());  // its warnings
    for (const GradingCase& c : grading.cases) {
        CaseResult r;
        r.name = c.expectation.name;
        r.points = c.expectation.points;
        r.hidden = c.expectation.hidden;
        // A copy for this submission: its labels get the addresses of this image, and the model
        // answer's values may be put into it below.
        Expectation e = c.expectation;
        r.maxCycles = maxCyclesOf(e);
        if (std::string error = resolveLabels(e, *image, c.reference.get()); !error.empty()) {
            // Marks this case alone as invalid and goes on. The result is still pushed, as the
            // reports count on one entry per case.
            r.status = CaseStatus::Invalid;
            r.problem = std::move(error);
            result.cases.push_back(std::move(r));
            continue;
        }
        r.until = untilText(e);
        if (c.reference && e.runsReference()) {
            // A second copy, resolved against the model answer's image: the same label can stand
            // at another address there than in the student's program.
            Expectation reference = c.expectation;
            resolveLabels(reference, *c.reference, c.reference.get());  // checked by prepareGrading
            // Runs under the submission's name, as the student's program does below, so that
            // whatever the run derives from the name is the same for both.
            const MachineRun model = runCase(*c.reference, reference, name, c.referencePlacement.get());
            std::string problem = model.outcome.setupError;
            if (problem.empty() && reference.until && !model.outcome.untilReached) {
                problem = "the model answer does not reach until " + untilText(reference) + " within " +
                          std::to_string(maxCyclesOf(reference)) + " cycles on this case's inputs";
            }
            if (!problem.empty()) {
                r.status = CaseStatus::Invalid;
                r.problem = "reference " + c.referencePath + ": " + problem;
                result.cases.push_back(std::move(r));
                continue;
            }
            // Both calls bring the model run's results into e, so they must come while model is
            // alive and before e is evaluated.
            takeReferenceValues(e, reference, model.session->processor());
            takeReferenceBounds(e, model.outcome);
        }
        LoadResult loaded;
        // Turns the optional into the pointer runCase takes, null when there is no driver.
        const MachineRun run =
            runCase(*image, e, name, harness ? &*harness : nullptr, grading.statistics, &loaded);
        // Each case loads the same image, so the warning is kept from the first case that meets it
        // and not repeated.
        if (loaded.truncated && result.loadWarning.empty()) {
            std::ostringstream warning;
            reportTruncatedLoad(loaded, *image, file, warning);
            result.loadWarning = warning.str();
        }
        if (grading.statistics) {
            // Taken while the session is alive; run and its session are gone at the end of this
            // pass through the loop.
            if (const Statistics* stats = run.session->statistics())
                r.statistics = statisticsJson(*stats, run.session->processor()).dump();
        }
        r.outcome = run.outcome;
        // The case could not be set up, so there is no end state to check, and the problem is
        // reported in place of failed checks.
        if (!run.outcome.setupError.empty()) {
            r.status = CaseStatus::Invalid;
            r.problem = run.outcome.setupError;
            result.cases.push_back(std::move(r));
            continue;
        }
        // Evaluated even when until was not reached, so that the feedback of an unfinished case
        // can still list what failed.
        r.checks = evaluateExpectation(e, run.session->processor(), run.outcome);
        if (e.until && !run.outcome.untilReached) {
            r.status = CaseStatus::Unfinished;
        } else {
            // Passed until a check says otherwise, so a case without checks passes once it has met
            // its until, if it has one.
            r.status = CaseStatus::Passed;
            for (const CheckResult& check : r.checks) {
                if (!check.ok) r.status = CaseStatus::Failed;
            }
        }
        // All or nothing: a case worth 5 points with 3 of 4 checks holding scores 0.
        r.score = r.status == CaseStatus::Passed ? r.points : 0;
        result.score += r.score;
        result.cases.push_back(std::move(r));
    }
    return result;
}

}  // namespace velatrix::cli
