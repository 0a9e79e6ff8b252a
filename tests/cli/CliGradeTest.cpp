// Graded cases and velatrix-cli grade: the starting state a case sets, the
// seeded inputs and the model answer that decides them, hidden cases that
// show nothing but their verdict, a folder of submissions with every way a
// submission can fail, and the four report formats.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/CheckExpectation.h"
#include "cli/CliCheck.h"
#include "cli/CliGrade.h"
#include "cli/CliRun.h"
#include "cli/GradeReport.h"
#include "GradeTestSupport.h"

namespace velatrix::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Sums `count` words from `values` into `total`: the exercise of
// examples/grading, with the data section given.
std::string sumProgram(std::string_view data) {
    // The code uses fixed addresses, not labels, so any data passed in must put count at 0, five
    // values from 4 to 20 and total at 24. The count is tested after the loop body, so it has to
    // be at least 1: a 0 would drop to -1 and keep looping. The add after bne sits in its delay
    // slot and moves the pointer on at each pass, and the subcc between the load and the use of
    // %r4 avoids a load-use stall.
    return std::string(".data\n") + std::string(data) +
           ".org\n"
           "        ld %r0, 0, %r1\n"
           "        add %r0, 4, %r2\n"
           "        add %r0, 0, %r3\n"
           "loop:   ld %r2, 0, %r4\n"
           "        subcc %r1, 1, %r1\n"
           "        add %r3, %r4, %r3\n"
           "        bne loop\n"
           "        add %r2, 4, %r2\n"
           "        st %r0, 24, %r3\n"
           "done:   ba done\n"
           "        add %r0, %r0, %r0\n";
}

// Keeps the layout sumProgram relies on, seven words with total at 24, but gives the program
// nothing to sum. A case has to fill in count and values through setWords before the loop can end
// after a sensible number of passes.
const std::string kZeroData =
    "count:  .word 0\nvalues: .word 0\n .word 0\n .word 0\n .word 0\n .word 0\ntotal:  .word 0\n";

// --- the starting state ---------------------------------------------------

TEST(GradeCases, SetWordsAndRegistersGiveTheStateOfAProgramThatHoldsThemItself) {
    // The same run, once with the values in the data section and once with
    // them set by the case: the same sum, the same cycles.
    const std::string held =
        sumProgram("count:  .word 3\nvalues: .word 3\n .word -7\n .word 12\n .word 0\n .word 0\ntotal:  .word 0\n");
    // The run sums 3 - 7 + 12 = 8. The two last value words are there only to keep total at
    // address 24.
    const Outcome direct = check(held, R"({"until": "done", "words": {"total": 8}})");
    // The list under values fills consecutive words from that label, here addresses 4, 8 and 12,
    // and leaves the words after them as the program declared them.
    const Outcome set = check(sumProgram(kZeroData), R"({"until": "done", "words": {"total": 8},
        "setWords": {"count": 3, "values": [3, -7, 12]}})");
    EXPECT_EQ(direct.status, kCheckPassed) << direct.out << direct.err;
    EXPECT_EQ(set.status, kCheckPassed) << set.out << set.err;
    // The output includes the cycle count, so equal text shows that setting state from the case
    // costs no cycles and does not disturb the run, beyond giving the same sum.
    EXPECT_EQ(set.out, direct.out);

    // Registers: %r5 is an input the program never sets; an address key and
    // a value above 2^31 - 1 written unsigned.
    const std::string doubler = ".org\n add %r5, %r5, %r6\n st %r0, 40, %r7\nend: ba end\n add %r0, %r0, %r0\n";
    // 4294967295 is 2^32 - 1, whose 32 bits read as -1 when signed, so the word stored at 40 is
    // expected as -1. The key "40" is a plain address, since this program has no data labels, and
    // %r6 becomes 21 + 21 = 42.
    const Outcome registers = check(doubler, R"({"until": "end", "setRegisters": {"%r5": 21, "%r7": 4294967295},
        "registers": {"%r6": 42}, "words": {"40": -1}})");
    EXPECT_EQ(registers.status, kCheckPassed) << registers.out << registers.err;
}

// The order matters because random:SEED fills registers that the case may also name. If the fill
// came second it would overwrite the 9 asked for in %r4.
TEST(GradeCases, SetRegistersComeAfterInitRegisters) {
    // The program writes to no register but %r0, so the values checked at the end are exactly
    // those of the starting state.
    const std::string program = ".org\nend: ba end\n add %r0, %r0, %r0\n";
    const Outcome r = check(program, R"({"until": "end", "initRegisters": "random:5", "setRegisters": {"%r4": 9},
        "registers": {"%r4": 9}})");
    EXPECT_EQ(r.status, kCheckPassed) << r.out << r.err;
    // And the file's seed fills the others: %r5 is not 0 under seed 5.
    const Outcome seeded = check(program, R"({"until": "end", "initRegisters": "random:5", "registers": {"%r5": 0}})");
    EXPECT_EQ(seeded.status, kCheckFailed) << seeded.out;
}

TEST(GradeCases, BadStartingStateAndCaseKeysAreRefused) {
    // The error is only a part of the message, looked for anywhere in the error output, so the
    // wording around it may change without touching this table.
    struct Case {
        const char* json;
        const char* error;
    };
    // Each row breaks one rule. Two words from 9996 would take bytes 9996 to 10003, and a list
    // under words names items without values, so it needs a reference to supply them. The last row
    // writes reference at the top level yet expects the error under cases[0], because top-level
    // keys apply to the cases below them.
    const Case cases[] = {
        {R"({"setRegisters": {"%r0": 1}})", "setRegisters: \"%r0\" is not a register (%r1 to %r31)"},
        {R"({"setWords": {"values": []}})", "setWords: \"values\": an empty list"},
        {R"({"setWords": {"9996": [1, 2]}})", "setWords: \"9996\": 2 words from 9996 run past the end"},
        {R"({"setWords": {"4": {"random": {"seed": 1, "min": 5, "max": 4}}}})", "min 5 is above max 4"},
        {R"({"setWords": {"4": {"random": {"seed": 1, "min": 0}}}})", "needs \"seed\", \"min\" and \"max\""},
        {R"({"setWords": {"4": {"random": {"seed": -1, "min": 0, "max": 1}}}})",
         "random.seed: -1 is not a whole number"},
        {R"({"initRegisters": "random:x"})", "initRegisters: expected \"random:SEED\""},
        {R"({"words": ["total"]})", "takes its values from \"reference\", which is missing"},
        {R"({"points": -1})", "points: -1 is not a whole number from 0 to 1000000"},
        {R"({"hidden": 1})", "hidden: must be true or false"},
        {R"({"feedback": "full"})", "feedback: must be \"detailed\" or \"plain\", not \"full\""},
        {R"({"cases": []})", "cases: must be a non-empty list of objects"},
        {R"({"cases": [{"name": "a"}, {"name": "a"}]})", "cases[1]: the name \"a\" is taken by an earlier case"},
        {R"({"cases": [{"regs": {}}]})", "cases[0]: unknown key \"regs\""},
        {R"({"name": "x", "cases": [{}]})", "name: names a case"},
        {R"({"reference": "no-such-model.s", "cases": [{}]})", "cases[0]: reference: "},
    };
    for (const Case& c : cases) {
        const Outcome r = check(sumProgram(kZeroData), c.json);
        // A bad expectation file must end in the usage status rather than in a failed check, or a
        // mistake in the teacher's file would look like a wrong submission.
        EXPECT_EQ(r.status, kCheckUsage) << c.json;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.json << "\n" << r.err;
        // Nothing may reach the normal output, so that a caller reading it cannot take a partial
        // result for a verdict.
        EXPECT_EQ(r.out, "") << c.json;
    }
}

// --- seeded inputs and the model answer -------------------------------------

TEST(GradeCases, SeededValuesAreFixedBySeedAndRange) {
    WordSetting setting;
    // The fields are, in order, seed, smallest value, largest value, number of values, and whether
    // the submission's name takes part in the sequence.
    setting.random = RandomValues{7, -100, 100, 5, false};
    const std::vector<std::int32_t> first = settingValues(setting, "ana");
    EXPECT_EQ(first, settingValues(setting, "ben"));  // not per submission: one list for all
    // The generator's sequence is fixed by the C++ standard, so these are
    // the values on every machine; a change would change every student's
    // inputs and every recorded grade.
    EXPECT_EQ(first, (std::vector<std::int32_t>{11, -34, 5, 62, 36}));
    // Both ends of the range are allowed values, hence the inclusive comparisons.
    for (const std::int32_t v : first) {
        EXPECT_GE(v, -100);
        EXPECT_LE(v, 100);
    }
    // Only the seed changes here and only the per-submission flag in the next step, so each
    // difference in the lists can be put down to one setting.
    setting.random->seed = 8;
    EXPECT_NE(settingValues(setting, "ana"), first);
    setting.random->seed = 7;
    setting.random->perSubmission = true;
    // With the flag set the same seed gives ana and ben different inputs, while the check after
    // this one shows that ana gets her own list again on a second call. Grading a submission twice
    // therefore uses the same inputs.
    EXPECT_NE(settingValues(setting, "ana"), settingValues(setting, "ben"));
    EXPECT_EQ(settingValues(setting, "ana"), settingValues(setting, "ana"));

    // With min equal to max there is a single value to draw, and the count of 3 still has to be
    // met.
    setting.random = RandomValues{1, 5, 5, 3, false};  // a range of one value
    EXPECT_EQ(settingValues(setting, ""), (std::vector<std::int32_t>{5, 5, 5}));
    // This range holds 2^32 values, and neither that number nor max - min = 4294967295 fits a
    // signed 32-bit integer. The bounds are therefore 64-bit literals, and only the number of
    // results is checked since any 32-bit value is in range.
    setting.random = RandomValues{1, -2147483648LL, 2147483647LL, 2, false};  // the whole range
    EXPECT_EQ(settingValues(setting, "").size(), 2U);
}

TEST(GradeCases, TheModelAnswerDecidesSeededInputs) {
    // The words and registers are given as lists of names without values, which asks for the
    // expected values to be taken from a run of the reference on the same seeded inputs.
    const std::string expect = R"({"until": "done", "reference": "sum.s", "cases": [
        {"name": "random", "setWords": {"count": 4, "values": {"random": {"seed": 3, "min": -50, "max": 50, "count": 4}}},
         "words": ["total"], "registers": ["%r1"]}]})";
    // The model answer is itself the submission here, so it has to pass. The JSON form is used
    // because it gives the expected values that the reference run produced.
    const Outcome model = check(readFile(kGrading / "sum.s"), expect, jsonOutput());
    ASSERT_EQ(model.status, kCheckPassed) << model.out << model.err;
    const Json report = Json::parse(model.out);
    // Register checks come before word checks in the report, although the case writes words first,
    // so index 0 is %r1 and index 1 is total.
    const Json& checks = report["cases"][0]["checks"];
    ASSERT_EQ(checks.size(), 2U);
    EXPECT_EQ(checks[0]["item"], "%r1");
    EXPECT_EQ(checks[0]["expected"], 0);  // the model's counter ran out
    EXPECT_EQ(checks[1]["item"], "word at total (24)");

    // The expected total is the sum of the seeded values, by an independent
    // reckoning.
    WordSetting setting;
    // These settings must match the case's seed, range and count, or the sum below would be of
    // other values. The flag is false, so the name passed to settingValues has no effect.
    setting.random = RandomValues{3, -50, 50, 4, false};
    std::int64_t sum = 0;
    for (const std::int32_t v : settingValues(setting, "prog")) sum += v;
    EXPECT_EQ(checks[1]["expected"], sum);

    // A program that hard-codes the handout's answer fails; so does one that
    // adds a fixed number of values.
    const std::string hardCoded = ".data\n" + kZeroData +
                                  ".org\n add %r0, 50, %r3\n st %r0, 24, %r3\n"
                                  "done: ba done\n add %r0, %r0, %r0\n";
    // This program stores 50 at address 24 whatever the inputs are, so it could pass only if the
    // four seeded values happened to add up to 50.
    EXPECT_EQ(check(hardCoded, expect).status, kCheckFailed);
}

TEST(GradeCases, AModelAnswerThatFailsIsTheExpectationFilesFault) {
    // Nine instructions come before done, at address 36, so 5 cycles are too few for any run to
    // get there. The limit applies to the reference run as well, which is what makes the model
    // answer fail.
    const Outcome notReached = check(sumProgram(kZeroData), R"({"until": "done", "maxCycles": 5, "reference": "sum.s",
        "words": ["total"]})");
    // The usage status keeps the blame off the submission: without a finished model run there are
    // no expected values to compare it with.
    EXPECT_EQ(notReached.status, kCheckUsage);
    EXPECT_NE(notReached.err.find("the model answer does not reach until done (36) within 5 cycles"), std::string::npos)
        << notReached.err;
}

// --- hidden cases -------------------------------------------------------------

// A case with distinctive expected and actual values, hidden.
const std::string kHiddenExpect = R"({"until": "end", "cases": [
    {"name": "shown", "registers": {"%r1": 5}},
    {"name": "secret", "hidden": true, "points": 3, "registers": {"%r2": 987654}, "words": {"0": 24680}}]})";
// The shown case passes with 5 in %r1. In the hidden case sethi puts 120 * 1024 in %r2 and the
// store copies it to word 0, so both of its checks fail and there are two expected values and an
// actual one that a report could give away.
const std::string kHiddenProgram =
    ".org\n add %r0, 5, %r1\n sethi 120, %r2\n st %r0, 0, %r2\nend: ba end\n add %r0, %r0, %r0\n";
// (sethi 120 leaves 122880 in %r2.)

void expectNoLeak(const std::string& text, std::string_view where) {
    // The first two numbers are the expected register and the expected word, and the third is the
    // actual value of both. The search covers the whole text, so a value inside a message or a
    // feedback field counts too.
    for (const char* secret : {"987654", "24680", "122880"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << where << " shows " << secret << ":\n" << text;
    }
}

TEST(GradeHidden, ChecksAndEveryReportShowOnlyTheVerdict) {
    const Outcome text = check(kHiddenProgram, kHiddenExpect);
    EXPECT_EQ(text.status, kCheckFailed);
    // The text is compared in full, so any extra line under the hidden case would show. A case
    // without points counts for 1, which gives 1 + 3 = 4 points in total.
    EXPECT_EQ(text.out,
              "shown (1 of 1 point)\n  passed: 1 of 1 checks hold, 8 cycles\n"
              "secret (0 of 3 points, hidden)\n  failed\n"
              "score: 1 of 4 points, 1 of 2 cases passed\n");
    expectNoLeak(check(kHiddenProgram, kHiddenExpect, jsonOutput()).out, "check --json");

    TempDir dir;
    // The folder holds a single submission, so the same setup serves every format in the loop,
    // gradescope included.
    writeFile(dir.path() / "subs" / "x.s", kHiddenProgram);
    writeFile(dir.path() / "hidden.json", kHiddenExpect);
    for (const char* format : {"csv", "json", "junit", "gradescope"}) {
        GradeOptions options;
        options.submissions = (dir.path() / "subs").string();
        options.expect = (dir.path() / "hidden.json").string();
        options.report = format;
        const Outcome r = grade(options);
        // A failed submission is a normal result of grading, so grade still exits with success,
        // unlike check, whose status gives the verdict.
        EXPECT_EQ(r.status, kExitOk) << r.err;
        expectNoLeak(r.out, format);
        EXPECT_NE(r.out.find("secret"), std::string::npos) << format;  // the case itself is listed
    }
}

// --- a folder of submissions ----------------------------------------------------

TEST(GradeFolder, EveryWayASubmissionFailsIsReportedAndTheOthersAreGraded) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    const std::string model = readFile(kGrading / "sum.s");
    writeFile(subs / "ana.s", model);
    // The source is the correct model, so the crash can only come from the hook set below and not
    // from the program's own behaviour.
    writeFile(subs / "crash.s", model);
    writeFile(subs / "dan.s", readFile(kGrading / "submissions" / "dan.s"));
    // One byte above the limit, the smallest size that must be refused.
    writeFile(subs / "huge.s", std::string(kMaxSourceBytes + 1, ' '));
    // A link whose target does not exist: the folder lists ghost.s, but opening it fails.
    fs::create_symlink(dir.path() / "nowhere.s", subs / "ghost.s");
    writeFile(subs / "loop.s", readFile(kGrading / "submissions" / "eve.s"));  // never reaches done
    // A correct submission last in name order, to show that grading goes on after the failures
    // before it.
    writeFile(subs / "zoe.s", model);
    // This file and the dot file after it must be left out of the report altogether, which the
    // count of seven below confirms.
    writeFile(subs / "notes.txt", "not a submission");
    writeFile(subs / ".hidden.s", model);

    GradeOptions options;
    options.submissions = subs.string();
    options.expect = (kGrading / "sum.expect.json").string();
    options.report = "json";
    // Two at a time, so a crash or a timeout happens while another submission may be in progress
    // and must not affect it.
    options.jobs = 2;
    // The limit is on processor time. It has to be reached before the cycle limit set next, or
    // loop.s would be reported as an unfinished run instead of a timed-out one.
    options.timeLimitSeconds = 1;
    options.maxCycles = 400000000;  // far more than a second of simulation
    // The hook runs in the process that grades one submission, so the abort ends that process
    // alone, and the test goes on to read the report.
    options.beforeGrading = [](const std::string& path) {
        // (abort rather than a fault, which a sanitizer build would report
        // and turn into an exit status of its own)
        if (path.ends_with("crash.s")) std::abort();
    };
    const Outcome r = grade(options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // Failed submissions belong in the report, so the error output stays empty even with five of
    // them.
    EXPECT_EQ(r.err, "");
    const Json report = Json::parse(r.out);
    std::map<std::string, Json> by;
    // Keyed by name so that the checks do not depend on the order of the submissions in the
    // report.
    for (const Json& s : report["submissions"]) by[s["name"]] = s;
    ASSERT_EQ(by.size(), 7U) << r.out;

    EXPECT_EQ(by["ana"]["state"], "graded");
    EXPECT_EQ(by["ana"]["score"], 1);
    EXPECT_EQ(by["zoe"]["score"], 1);
    EXPECT_EQ(by["crash"]["state"], "crashed");
    // Signal 6 is SIGABRT, the one raised by the hook's abort.
    EXPECT_NE(by["crash"]["message"].get<std::string>().find("signal 6"), std::string::npos) << by["crash"];
    EXPECT_EQ(by["dan"]["state"], "does not assemble");
    EXPECT_NE(by["dan"]["message"].get<std::string>().find("dan.s:15: this line could not be assembled"),
              std::string::npos);
    EXPECT_EQ(by["huge"]["state"], "unreadable");
    EXPECT_NE(by["huge"]["message"].get<std::string>().find("file too large"), std::string::npos);
    EXPECT_EQ(by["ghost"]["state"], "unreadable");
    EXPECT_EQ(by["loop"]["state"], "timed out");
    EXPECT_EQ(by["loop"]["message"], "no result within the processor time limit of 1 s");
    // A submission that could not be graded still gets its list of cases, with no points and a
    // reason, so readers of the report need no special path for it.
    for (const char* name : {"crash", "dan", "huge", "ghost", "loop"}) {
        EXPECT_EQ(by[name]["score"], 0) << name;
        EXPECT_EQ(by[name]["cases"][0]["feedback"].get<std::string>().empty(), false) << name;
    }
}

// A submission whose grading process goes past --memory-limit is reported as
// crashed, with the limit named, and the next one is graded as usual.
TEST(GradeFolder, ASubmissionPastTheMemoryLimitIsReportedAndTheOthersAreGraded) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves a very large range of addresses at start, so the situation tested
    // here cannot arise in such a build.
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit a grader sets, so grade sets none";
#else
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    const std::string model = readFile(kGrading / "sum.s");
    writeFile(subs / "ana.s", model);
    // Same source as ana.s: only the hook's allocation for this name makes the two differ.
    writeFile(subs / "greedy.s", model);
    GradeOptions options;
    options.submissions = subs.string();
    options.expect = (kGrading / "sum.expect.json").string();
    options.report = "json";
    // One job at a time, so greedy.s is not graded alongside another submission.
    options.jobs = 1;
    options.memoryLimitMb = 64;
    options.beforeGrading = [](const std::string& path) {
        // Four times the limit, kept where the compiler cannot drop it.
        [[maybe_unused]] static void* volatile kept = nullptr;
        // 256 shifted left by 20 is 268435456 bytes, or 256 MB, against a limit of 64 MB, so the
        // allocation cannot be met. The volatile static pointer makes the request an effect the
        // compiler has to keep.
        if (path.ends_with("greedy.s")) kept = ::operator new(std::size_t{256} << 20);
    };
    const Outcome r = grade(options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Json report = Json::parse(r.out);
    ASSERT_EQ(report["submissions"].size(), 2U) << r.out;
    // Submissions are reported in name order, which puts ana at index 0 and greedy at index 1.
    const Json& ana = report["submissions"][0];
    const Json& greedy = report["submissions"][1];
    EXPECT_EQ(ana["state"], "graded");
    EXPECT_EQ(ana["score"], 1);
    EXPECT_EQ(greedy["name"], "greedy");
    EXPECT_EQ(greedy["state"], "crashed");
    EXPECT_EQ(greedy["score"], 0);
    EXPECT_EQ(greedy["message"], "went past the memory limit of 64 MB");
    EXPECT_NE(greedy["cases"][0]["feedback"].get<std::string>().find("memory limit"), std::string::npos) << greedy;

    // The same submission within a limit that holds it is graded.
    options.memoryLimitMb = 1024;
    // The hook is still set, so greedy.s asks for its 256 MB again, this time under a limit of
    // 1024 MB. This shows that the earlier failure came from the limit and not from the request.
    const Json roomy = Json::parse(grade(options).out);
    EXPECT_EQ(roomy["submissions"][1]["state"], "graded") << roomy.dump();
#endif
}

TEST(GradeFolder, StudentFoldersHoldOneProgramOrTheOneNamed) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    const std::string model = readFile(kGrading / "sum.s");
    writeFile(subs / "ana" / "sum.s", model);
    writeFile(subs / "ben" / "sum.s", model);
    // With two .s files and no name given there is no telling which one is meant, so ben gets no
    // program rather than a guess. The content would not assemble, but it is not what decides his
    // state.
    writeFile(subs / "ben" / "draft.s", "broken");
    writeFile(subs / "cleo" / "readme.txt", "");

    GradeOptions options;
    options.submissions = subs.string();
    options.expect = (kGrading / "sum.expect.json").string();
    // No report is chosen, so this also fixes CSV as the default format: one column for each case,
    // here sum, then the total and the state.
    Outcome r = grade(options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "submission,sum,total,state\nana,1,1,graded\nben,0,0,no program\ncleo,0,0,no program\n");

    // Naming the file settles ben's folder, where sum.s is now picked over draft.s, but cannot
    // help cleo, whose folder has no such file.
    options.file = "sum.s";
    options.report = "json";
    r = grade(options);
    const Json report = Json::parse(r.out);
    EXPECT_EQ(report["submissions"][1]["score"], 1);
    EXPECT_EQ(report["submissions"][2]["state"], "no program");
    EXPECT_EQ(
        report["submissions"][2]["cases"][0]["feedback"].get<std::string>().find("no file named sum.s") != std::string::npos,
        true)
        << r.out;
}

// grade reads the statistics' keys as check does: the program with a
// load-use stall per pass fails maxStallCycles, the reordered one passes.
TEST(GradeFolder, StatisticsKeysAreGradedAsCheckGradesThem) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    const fs::path examples = fs::path(VELATRIX_SOURCE_DIR) / "examples";
    writeFile(subs / "stall.s", readFile(examples / "sumstall.s"));
    writeFile(subs / "fast.s", readFile(kGrading / "sum.s"));
    GradeOptions options;
    options.submissions = subs.string();
    options.expect = (examples / "check" / "sumfast.json").string();
    const Outcome r = grade(options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // Rows are in name order, so fast comes before stall although stall.s was written first. In
    // the JSON below, index 1 is therefore stall.
    EXPECT_EQ(r.out, "submission,sumfast,total,state\nfast,1,1,graded\nstall,0,0,graded\n");
    // The CPI crosses from the grading process to the report as a decimal.
    options.report = "json";
    const Json report = Json::parse(grade(options).out);
    // The failing submission is used because its expected and actual CPI differ, 1.2 against 1.3,
    // so a mix-up of the two fields would show.
    const Json& checks = report["submissions"][1]["cases"][0]["checks"];
    ASSERT_EQ(checks.size(), 3u) << report.dump();
    EXPECT_EQ(checks[1]["item"], "cpi");
    // Compared as doubles, nearly to the last digit, so a value cut to a whole number or rounded
    // on its way between the processes would be caught.
    EXPECT_DOUBLE_EQ(checks[1]["expected"].get<double>(), 1.2);
    EXPECT_DOUBLE_EQ(checks[1]["actual"].get<double>(), 1.3);
}

TEST(GradeFolder, UsageErrorsExit2) {
    TempDir dir;
    writeFile(dir.path() / "a.s", readFile(kGrading / "sum.s"));
    writeFile(dir.path() / "b.s", readFile(kGrading / "sum.s"));
    // The JSON is well formed but 5 is not a multiple of 4, so it cannot be the address of an
    // instruction.
    writeFile(dir.path() / "bad.json", R"({"until": 5})");
    struct Case {
        std::string submissions;
        std::string expect;
        std::string report;
        std::string error;
        std::string output = {};
    };
    const std::string folder = dir.path().string();
    const std::string sum = (kGrading / "sum.expect.json").string();
    // Each row leaves the other paths valid, so the error can only come from the one named. The
    // output row adds a suffix to the temporary folder's own path, which names a sibling folder
    // that does not exist.
    const Case cases[] = {
        {folder + "/none", sum, "csv", "none: no such file or folder"},
        {folder, folder + "/missing.json", "csv", "missing.json: no such file"},
        {folder, folder + "/bad.json", "csv", "bad.json: until: 5 is not an instruction address"},
        // Before any grading, not after it.
        {folder, sum, "csv", "-no-such-folder/grades.csv: cannot be written", folder + "-no-such-folder/grades.csv"},
    };
    for (const Case& c : cases) {
        GradeOptions options;
        options.submissions = c.submissions;
        options.expect = c.expect;
        options.report = c.report;
        options.output = c.output;
        // If a submission were graded after all, this would end its process with 99 and the
        // expected usage error would not be the result. It turns the rule that paths are checked
        // first into something the test can see.
        options.beforeGrading = [](const std::string&) { std::_Exit(99); };  // never called
        const Outcome r = grade(options);
        EXPECT_EQ(r.status, kExitUsage) << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// --- report formats ---------------------------------------------------------------

// The examples' five submissions against the exercise with hidden cases,
// in every format, against the files under golden/.
TEST(GradeReports, MatchTheirGoldenFiles) {
    for (const char* format : {"csv", "json", "junit"}) {
        GradeOptions options;
        options.submissions = (kGrading / "submissions").string();
        options.expect = (kGrading / "sum.cases.json").string();
        options.report = format;
        options.jobs = 2;
        Outcome r = grade(options);
        ASSERT_EQ(r.status, kExitOk) << r.err;
        // Paths as the examples write them, wherever the source tree is.
        for (std::size_t at; (at = r.out.find(kGrading.string())) != std::string::npos;) {
            // Each pass searches from the start again, so the loop ends only as long as the
            // replacement does not itself contain the path being replaced. Without this step the
            // golden files would match on one machine only.
            r.out.replace(at, kGrading.string().size(), "examples/grading");
        }
        // The extension is the format's name except for junit, which writes XML: csv gives
        // grade-sum-cases.csv and junit gives grade-sum-cases.xml.
        const fs::path golden = fs::path(VELATRIX_GOLDEN_DIR) /
                                ("grade-sum-cases." + std::string(format == std::string("junit") ? "xml" : format));
        // With the variable set, the output is written over the golden file just before the
        // comparison, which then holds by itself. Such a run tests nothing, and the changed files
        // have to be read before they are kept.
        if (std::getenv("VELATRIX_UPDATE_GOLDEN") != nullptr) writeFile(golden, r.out);
        EXPECT_EQ(r.out, readFile(golden)) << format;
    }
}

// The same, with detailed feedback: dan's reasons once, each of his cases
// "not run", and where eve's unfinished cases spent their cycles. The
// expectation file's "feedback": "detailed" gives what --feedback does.
TEST(GradeReports, DetailedFeedbackMatchesItsGoldenFiles) {
    TempDir dir;
    Json expect = Json::parse(readFile(kGrading / "sum.cases.json"));
    // The changed expectation file goes into a temporary folder, where the reference's relative
    // name would no longer lead to the model answer, so it is replaced with a full path.
    expect["reference"] = (kGrading / "sum.s").string();
    expect["feedback"] = "detailed";
    writeFile(dir.path() / "detailed.json", expect.dump());
    for (const char* format : {"json", "junit", "moodle", "gradescope"}) {
        GradeOptions options;
        // A Gradescope result describes a single submission, so that format gets one file while
        // the others get the whole folder. dan.s is the choice because it does not assemble and so
        // has detailed reasons to show.
        const bool one = format == std::string("gradescope");
        // Joining an empty name leaves the path at the submissions folder itself.
        options.submissions = (kGrading / "submissions" / (one ? "dan.s" : "")).string();
        options.expect = (kGrading / "sum.cases.json").string();
        options.report = format;
        options.feedback = "detailed";
        options.assignment = "sum";
        options.jobs = 2;
        Outcome r = grade(options);
        ASSERT_EQ(r.status, kExitOk) << r.err;
        // For the second run the option goes back to plain and the request for detail comes from
        // the file's own key, so equal output shows that the key alone is enough.
        options.feedback = "plain";
        options.expect = (dir.path() / "detailed.json").string();
        const Outcome byKey = grade(options);
        // Both outputs still hold full paths here. The comparison has to come before the
        // replacement below, which rewrites only the first one. The expectation files have
        // different names, so a report that printed that name would fail here.
        EXPECT_EQ(byKey.out, r.out) << format;
        for (std::size_t at; (at = r.out.find(kGrading.string())) != std::string::npos;) {
            r.out.replace(at, kGrading.string().size(), "examples/grading");
        }
        // The plain format name is used for json only. gradescope and moodle get a longer ending,
        // because they are JSON and CSV too and would otherwise be hard to tell from the other
        // golden files.
        const std::string ending = format == std::string("junit") ? "xml" : one ? "gradescope.json" :
                                   format == std::string("moodle") ? "moodle.csv" : format;
        const fs::path golden = fs::path(VELATRIX_GOLDEN_DIR) / ("grade-sum-cases-detailed." + ending);
        if (std::getenv("VELATRIX_UPDATE_GOLDEN") != nullptr) writeFile(golden, r.out);
        EXPECT_EQ(r.out, readFile(golden)) << format;
    }
}

TEST(GradeReports, GradescopeResultsHaveTheAutogradersKeysAndTypes) {
    GradeOptions options;
    options.submissions = (kGrading / "submissions" / "cleo.s").string();
    options.expect = (kGrading / "sum.cases.json").string();
    options.report = "gradescope";
    const Outcome r = grade(options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Json results = Json::parse(r.out);
    ASSERT_TRUE(results["score"].is_number());
    ASSERT_TRUE(results["tests"].is_array());
    std::int64_t sum = 0;
    // The types matter as much as the keys, because the service reads scores as numbers and
    // accepts only the four visibility words listed below.
    for (const Json& test : results["tests"]) {
        EXPECT_TRUE(test["name"].is_string());
        EXPECT_TRUE(test["score"].is_number());
        EXPECT_TRUE(test["max_score"].is_number());
        EXPECT_TRUE(test["output"].is_string());
        EXPECT_TRUE(test["visibility"] == "visible" || test["visibility"] == "hidden" ||
                    test["visibility"] == "after_due_date" || test["visibility"] == "after_published");
        // No test gives more than its maximum, and the scores are added up to be compared with the
        // overall score afterwards.
        EXPECT_LE(test["score"].get<std::int64_t>(), test["max_score"].get<std::int64_t>());
        sum += test["score"].get<std::int64_t>();
    }
    EXPECT_EQ(results["score"].get<std::int64_t>(), sum);
    // One entry for each case, hidden ones included, so the sum above covers the whole score.
    EXPECT_EQ(results["tests"].size(), 5U);

    // No submission at all: a score of 0 and the reason, for the student.
    TempDir empty;
    // The empty folder must still end in success with a result: an exit with an error would leave
    // the student with no score and no reason.
    options.submissions = empty.path().string();
    const Outcome none = grade(options);
    ASSERT_EQ(none.status, kExitOk) << none.err;
    const Json nothing = Json::parse(none.out);
    EXPECT_EQ(nothing["score"], 0);
    EXPECT_NE(nothing["output"].get<std::string>().find("no .s file"), std::string::npos);
}

// The byte ff is invalid in UTF-8 and becomes one replacement character, while c3 a9 is a valid
// letter and stays. The bytes ed a0 80 would encode a surrogate, which UTF-8 forbids, so each of
// the three is replaced separately. The literals are split because b is a hex digit and would
// otherwise be read as part of the escape before it.
TEST(GradeReports, CsvAndXmlTextIsEscaped) {
    EXPECT_EQ(validUtf8("a\xff"
                        "b\xc3\xa9\xed\xa0\x80"),
              "a\xEF\xBF\xBD"
              "b\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");

    TempDir dir;
    const std::string model = readFile(kGrading / "sum.s");
    // The name tests three CSV rules at once: a spreadsheet would take the leading = for a
    // formula, and the comma and the quotes would break the row.
    writeFile(dir.path() / "subs" / "=cmd,\"x\".s", model);
    // Four characters that have a meaning in XML, then two bytes that cannot appear in it at all:
    // the control character 01, which has no allowed escape in XML 1.0, and ff, which is not
    // UTF-8.
    writeFile(dir.path() / "subs" / "a&b<c>'d\x01\xff.s", model);
    GradeOptions options;
    options.submissions = (dir.path() / "subs").string();
    options.expect = (kGrading / "sum.expect.json").string();
    const Outcome csv = grade(options);
    // The apostrophe in front makes a spreadsheet read the cell as text. The field is put in
    // quotes and each quote inside is doubled. The newline at the front of the pattern ties the
    // match to the start of a row.
    EXPECT_NE(csv.out.find("\n\"'=cmd,\"\"x\"\"\",1,1,graded\n"), std::string::npos) << csv.out;
    options.report = "junit";
    const Outcome junit = grade(options);
    // The markup characters come out as entities, and each of the two forbidden bytes as one
    // replacement character.
    EXPECT_NE(junit.out.find("name=\"a&amp;b&lt;c&gt;&apos;d\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos)
        << junit.out;
}

}  // namespace
}  // namespace velatrix::cli

// --- a harness --------------------------------------------------------------

namespace velatrix::cli {
namespace {

// The teacher's driver: %r1 = 7 (set by the case), call the student's
// subroutine, stop at done. The graded file goes after "student:".
const std::string kDriver =
    ".org\n"
    "        call student\n"
    "        add %r0, %r0, %r0\n"
    "done:   ba done\n"
    "        add %r0, %r0, %r0\n"
    "student:\n";

// The subroutine has to triple %r1, so 7 gives 21 in %r2. The seeded fill gives the preserved
// registers values of their own, so that a subroutine that overwrites them is likely to be
// noticed.
const std::string kHarnessExpect = R"({"harness": "driver.s", "until": "done", "initRegisters": "random:3",
    "setRegisters": {"%r1": 7}, "registers": {"%r2": 21}, "preserved": ["%r16", "%r17"]})";

// Writes the driver afresh on each call, so one temporary folder can serve cases with different
// drivers. The expectation goes in as text and its file is not written: the path only says which
// folder the name driver.s is looked up in.
Outcome checkWithDriver(const TempDir& dir, std::string_view program, std::string_view expect,
                        std::string_view driver = kDriver) {
    writeFile(dir.path() / "driver.s", driver);
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        checkSource("triple.s", program, (dir.path() / "expect.json").string(), expect, {}, out, err);
    return {status, out.str(), err.str()};
}

TEST(GradeHarness, TheDriverCallsTheGradedSubroutine) {
    TempDir dir;
    // The call at 0 leaves 4, the address of its delay slot, in %r15. Adding 4 gives 8, where done
    // is, and the jump goes there. The last add fills the delay slot of the jmpl.
    const std::string ret = "        add %r15, 4, %r15\n        jmpl %r15, %r0\n        add %r0, %r0, %r0\n";
    // Three rows assemble and differ in one thing each. The third leaves the right 21 in %r2 but
    // 14 in %r16, so only the preserved check can fail it. The fourth defines done a second time,
    // which counts as an error in the student's code, not in the driver.
    const struct {
        const char* what;
        std::string program;
        int status;
        const char* shows;
    } cases[] = {
        {"correct", "triple: add %r1, %r1, %r2\n        add %r2, %r1, %r2\n" + ret, kCheckPassed, "passed"},
        {"result in %r3", "triple: add %r1, %r1, %r3\n        add %r3, %r1, %r3\n" + ret, kCheckFailed,
         "%r2: expected 21"},
        {"clobbers %r16", "triple: add %r1, %r1, %r16\n        add %r16, %r1, %r2\n" + ret, kCheckFailed,
         "%r16 preserved: expected "},
        {"a label of the driver", "done:   add %r1, %r1, %r2\n        add %r2, %r1, %r2\n" + ret,
         kCheckAssemblyError, "the label done is the driver's"},
    };
    for (const auto& c : cases) {
        const Outcome r = checkWithDriver(dir, c.program, kHarnessExpect);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
        // Both streams are searched, since a failed check and an assembly error need not be
        // printed to the same one.
        EXPECT_NE((r.out + r.err).find(c.shows), std::string::npos) << c.what << "\n" << r.out << r.err;
    }
}

TEST(GradeHarness, TheCodeIsEnteredByCallAndLeftByJmpl) {
    // The result is right every time; only the way in or out is wrong.
    TempDir dir;
    const std::string body = "triple: add %r1, %r1, %r2\n        add %r2, %r1, %r2\n";
    const std::string ret = "        add %r15, 4, %r15\n        jmpl %r15, %r0\n        add %r0, %r0, %r0\n";
    // The branch reaches the subroutine at 16 just as the call would, but it leaves no return
    // address in %r15. The return then goes wherever the seeded value points.
    const std::string jumpIn = ".org\n        ba student\n        add %r0, %r0, %r0\ndone:   ba done\n"
                               "        add %r0, %r0, %r0\nstudent:\n";
    // No jump at all: the add at 0 runs straight on into the subroutine at 4. This driver has no
    // done, so the program for it has to bring that label itself.
    const std::string fallIn = ".org\n        add %r0, %r0, %r0\nstudent:\n";
    // The cycle limit keeps short the runs that do not find their way back to done.
    const std::string expect = R"({"harness": "driver.s", "until": "done", "initRegisters": "random:3",
        "maxCycles": 300, "setRegisters": {"%r1": 7}, "registers": {"%r2": 21}, "preserved": ["%r16", "%r17"]})";
    const std::string fallInExpect = R"({"harness": "driver.s", "until": "done", "setRegisters": {"%r1": 7},
        "maxCycles": 300, "registers": {"%r2": 21}})";
    // Several wrong returns still arrive at done with 21 in %r2. A plain branch goes to 8, exactly
    // where a proper return would, and a jmpl without the add goes to 4, runs the delay slot again
    // and then reaches 8. Checking the result alone would pass both, so the way out has to be
    // checked too.
    const struct {
        const char* what;
        std::string program;
        std::string driver;
        std::string expect;
        const char* shows;  // empty: passes
    } cases[] = {
        {"call and jmpl", body + ret, kDriver, expect, ""},
        {"the jmpl last, its delay slot the driver's", body + "        add %r15, 4, %r15\n        jmpl %r15, %r0\n",
         ".org\n        call student\n        add %r0, %r0, %r0\ndone:   ba done\n        add %r0, %r0, %r0\n"
         "student:\n        add %r0, %r0, %r0\n",
         expect, ""},
        {"returns with a branch", body + "        ba done\n        add %r0, %r0, %r0\n", kDriver, expect,
         "call and return: the subroutine was left by a branch (line 3: ba done) to 8, not by a jmpl return"},
        {"falls out", body + "        add %r0, %r0, %r0\n", kDriver + "", expect,
         "call and return: the subroutine was left by running on past its last instruction (line 3: "},
        {"returns to the delay slot", body + "        jmpl %r15, %r0\n        add %r0, %r0, %r0\n", kDriver,
         expect, "call and return: returned by a jmpl (line 3: jmpl %r15, %r0) to 4, not to 8"},
        {"jumped into with ba", body + ret, jumpIn, expect,
         "call and return: the subroutine was entered at 16 by a branch (the driver's line 2: ba student), not by call "
         "student"},
        {"fallen into", body + "        ba done\n        add %r0, %r0, %r0\ndone:   ba done\n        add %r0, %r0, %r0\n",
         fallIn, fallInExpect, "call and return: the subroutine was entered at 4 from 0 without a call"},
    };
    for (const auto& c : cases) {
        const Outcome r = checkWithDriver(dir, c.program, c.expect, c.driver);
        const std::string shows = c.shows;
        // (Those that never get back to done fail as unfinished.)
        EXPECT_EQ(r.status == kCheckPassed, shows.empty()) << c.what << "\n" << r.out << r.err;
        if (!shows.empty()) {
            EXPECT_NE(r.out.find(shows), std::string::npos) << c.what << "\n" << r.out << r.err;
        }
    }
}

TEST(GradeHarness, PreservedRegistersAreComparedAtEveryCallAndReturn) {
    // The driver sets %r16 before its calls and changes %r17 between them:
    // only what the subroutine does counts.
    TempDir dir;
    // Comparing the registers at the start and at the end of the run would blame the student for
    // the driver's own changes: 5 put into %r16 and 1 added to %r17 between the calls. The values
    // have to be taken at each entry and compared at the matching return.
    const std::string driver =
        ".org\n"
        "        add %r0, 5, %r16\n"
        "        call student\n"
        "        add %r0, %r0, %r0\n"
        "        add %r17, 1, %r17\n"
        "        call student\n"
        "        add %r0, %r0, %r0\n"
        "done:   ba done\n"
        "        add %r0, %r0, %r0\n"
        "student:\n";
    const std::string expect = R"({"harness": "driver.s", "until": "done", "initRegisters": "random:3",
        "setRegisters": {"%r1": 7}, "registers": {"%r2": 21}, "preserved": ["%r16", "%r17"]})";
    const std::string ret = "        add %r15, 4, %r15\n        jmpl %r15, %r0\n        add %r0, %r0, %r0\n";
    // The second program uses %r16 while it works, 7 + 7 = 14 and then 14 + 7 = 21, but puts the
    // old value back from %r18 before it returns. That is allowed, since only the values at the
    // call and at the return are compared. The third adds 2 to %r17 and leaves it changed.
    const struct {
        const char* what;
        std::string program;
        const char* shows;  // empty: passes
    } cases[] = {
        {"keeps them", "add %r1, %r1, %r2\n        add %r2, %r1, %r2\n" + ret, ""},
        {"saves and restores %r16", "add %r16, 0, %r18\n add %r1, %r1, %r16\n add %r16, %r1, %r2\n"
                                    " add %r18, 0, %r16\n" + ret, ""},
        {"changes %r17 at each call", "add %r1, %r1, %r2\n        add %r2, %r1, %r2\n add %r17, 2, %r17\n" + ret,
         "%r17 preserved: expected "},
    };
    for (const auto& c : cases) {
        const Outcome r = checkWithDriver(dir, c.program, expect, driver);
        const std::string shows = c.shows;
        // (Those that never get back to done fail as unfinished.)
        EXPECT_EQ(r.status == kCheckPassed, shows.empty()) << c.what << "\n" << r.out << r.err;
        if (!shows.empty()) {
            // Both calls break the rule, and the message must point to the first of them.
            EXPECT_NE(r.out.find(shows), std::string::npos) << c.what << "\n" << r.out;
            // The first call's: the value at the call, 2 more at its return.
            EXPECT_NE(r.out.find("(at call 1 of 2), got "), std::string::npos) << r.out;
        }
    }
}

TEST(GradeHarness, MessagesCountTheStudentsOwnLinesAndNameTheDriver) {
    // The student's line 2 is line 7 of the combined program.
    TempDir dir;
    const std::string ret = "        add %r15, 4, %r15\n        jmpl %r15, %r0\n        add %r0, %r0, %r0\n";
    const std::string callsTriple = ".org\n        call triple\n        add %r0, %r0, %r0\ndone:   ba done\n"
                                    "        add %r0, %r0, %r0\nstudent:\n";
    const std::string lint = R"({"harness": "driver.s", "lint": true})";
    // Both drivers put six lines in front of the student's first, so a line number that was not
    // converted back would be six too high. In the hints, L20 is the loop at address 20, the
    // second instruction after student at 16, and L16 is the target of the driver's call, which
    // the branch to 0 runs again and again.
    const struct {
        const char* what;
        std::string program;
        std::string driver;
        std::string expect;
        const char* shows;
    } cases[] = {
        {"an error", "triple: add %r1, %r1, %r2\n        bogus %r1\n" + ret, kDriver, kHarnessExpect,
         "triple.s:2: this line could not be assembled"},
        {"a lint warning", "triple: add %r1, %r1, %r2\n        add %r2, 0x10, %r2\n" + ret, kDriver, lint,
         "triple.s:2: warning: "},
        {"the driver's line", "tripel: add %r1, %r1, %r2\n" + ret, callsTriple, lint, "driver.s:2: warning: "},
        // An unfinished run's hint: the student's loop, on line 2, and the
        // driver's instruction it never returns to (the call's).
        {"a hint's student line", "triple: add %r1, %r1, %r2\nloop:   ba loop\n        add %r0, %r0, %r0\n",
         kDriver, kHarnessExpect, "\n  triple.s:2 ba L20: "},
        {"a hint's driver line", "triple: ba 0\n        add %r0, %r0, %r0\n", kDriver, kHarnessExpect,
         "driver.s:2 call L16: "},
    };
    for (const auto& c : cases) {
        const Outcome r = checkWithDriver(dir, c.program, c.expect, c.driver);
        // Warnings, assembly errors and hints are all covered by one search because the two
        // streams are joined first.
        EXPECT_NE((r.out + r.err).find(c.shows), std::string::npos) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find("triple.s:7"), std::string::npos) << c.what << "\n" << r.out << r.err;
    }
}

TEST(GradeHarness, GradeReportsTheWrongWayAndTheLintOfEachSubmission) {
    // Through the grading processes: the sentence and the lines arrive.
    TempDir dir;
    writeFile(dir.path() / "driver.s", kDriver);
    writeFile(dir.path() / "expect.json", kHarnessExpect);
    writeFile(dir.path() / "subs" / "branch.s",
              "triple: add %r1, %r1, %r2\n        add %r2, %r1, %r2\n        ba done\n        add %r0, %r0, %r0\n");
    GradeOptions options;
    options.submissions = (dir.path() / "subs").string();
    options.expect = (dir.path() / "expect.json").string();
    options.report = "json";
    options.lint = true;
    writeFile(dir.path() / "subs" / "lint.s", "triple: add %r1, 0x10, %r2\n");
    const Outcome r = grade(options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Json report = Json::parse(r.out);
    EXPECT_NE(report["submissions"][0]["cases"][0]["feedback"].get<std::string>().find(
                  "call and return: the subroutine was left by a branch (line 3: ba "),
              std::string::npos)
        << r.out;
    // The warnings belong to the submission and not to one of its cases, so they are read from the
    // submission's own lint field.
    EXPECT_NE(report["submissions"][1]["lint"].get<std::string>().find("lint.s:1: warning: \"0x10\""),
              std::string::npos)
        << r.out;
}

TEST(GradeHarness, TheDriverAndTheKeysAreChecked) {
    TempDir dir;
    const std::string program = "add %r1, %r1, %r2\n";
    // Each row has one mistake in the expectation or in the driver: registers end at %r31, the
    // driver needs its marker line, and it has to assemble by itself. In the last row the second
    // case has no harness, so the two cases do not agree on a driver.
    const struct {
        std::string expect;
        std::string driver;
        const char* error;
    } cases[] = {
        {R"({"preserved": ["%r16"]})", kDriver, "\"harness\" is missing"},
        {R"({"harness": "driver.s", "preserved": ["%r32"]})", kDriver, "preserved: must name registers"},
        {R"({"harness": "driver.s"})", ".org\n add %r0, %r0, %r0\n", "the driver has no line \"student:\""},
        {R"({"harness": "driver.s"})", kDriver + " bogus %r1\n", "harness: the driver does not assemble"},
        {R"({"harness": "none.s"})", kDriver, "harness: "},
        {R"({"cases": [{"harness": "driver.s"}, {}]})", kDriver, "every case must use the same driver"},
    };
    for (const auto& c : cases) {
        const Outcome r = checkWithDriver(dir, program, c.expect, c.driver);
        // These are the teacher's mistakes, so the usage status is expected, even for a driver
        // that does not assemble. The student's assembly-error status would be the wrong one
        // there.
        EXPECT_EQ(r.status, kCheckUsage) << c.expect << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.expect << "\n" << r.err;
    }
    // The driver's text with the graded file after the marker line.
    EXPECT_EQ(combineHarness("a\n  student: \nb\n", "x"), "a\n  student: \nx\nb\n");
    // A marker line that ends the driver without a newline gets one, or the graded code would run
    // on in the same line.
    EXPECT_EQ(combineHarness("a\nstudent:", "x\n"), "a\nstudent:\nx\n");
    // The marker has to be the whole line apart from the spaces around it, so students: does not
    // count. The empty result is what lets the caller report that the line is missing.
    EXPECT_EQ(combineHarness("a\nstudents:\n", "x"), std::nullopt);
}

}  // namespace
}  // namespace velatrix::cli
