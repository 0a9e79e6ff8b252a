// Grades a course can trust: bounds against the model answer that padding
// cannot meet, data labels from the model answer, hidden cases that name
// nothing, inputs set at any address, and expectation files that cannot
// crash or overflow the grader.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>

#include "cli/CheckExpectation.h"
#include "cli/CliRun.h"
#include "cli/Lint.h"
#include "GradeTestSupport.h"

namespace velatrix::cli {
namespace {

using Json = nlohmann::ordered_json;

const fs::path kExamples = fs::path(VELATRIX_SOURCE_DIR) / "examples";

// sumstall.s with a no-op between the load and its use: no stall, a better
// CPI than the model answer's, and five cycles slower than it.
std::string paddedSumstall() {
    std::string text = readFile(kExamples / "sumstall.s");
    // The whole line has to match examples/sumstall.s, its comment and spacing included, so
    // editing that line in the example makes the check below fail.
    const std::string load = "loop:   ld %r2, 0, %r4          # r4 = next value\n";
    const auto at = text.find(load);
    // An ASSERT cannot be used here because it returns without a value, which GoogleTest allows
    // only in functions returning void.
    EXPECT_NE(at, std::string::npos);
    text.insert(at + load.size(), "        add %r0, %r0, %r0\n");
    return text;
}

TEST(GradeTrust, PaddingWithNoOpsCannotMeetTheModelAnswersCounts) {
    const std::string padded = paddedSumstall();
    // The old checks hold for the padded program ...
    EXPECT_EQ(check(padded, readFile(kExamples / "check" / "sumfast.json")).status, kCheckPassed);

    // ... the model answer's counts do not.
    const std::string expect = R"({"until": "done", "reference": "sum.s", "words": {"total": 50},
        "maxCyclesToFinish": "reference", "maxInstructions": "reference+1"})";
    // The model answer has to meet bounds taken from itself: its 34 cycles are at most 34. The
    // bounds are inclusive, which the margin test further down uses as well.
    const Outcome model = check(readFile(kGrading / "sum.s"), expect);
    EXPECT_EQ(model.status, kCheckPassed) << model.out << model.err;
    // Both bounds fail for the padded program: 39 cycles against 34, and 35 instructions against
    // 30 + 1. The total of 50 is still right, so only the counts can reject it.
    const Outcome r = check(padded, expect);
    EXPECT_EQ(r.status, kCheckFailed) << r.out << r.err;
    EXPECT_NE(r.out.find("cycles to finish: expected at most 34 (the model answer's 34), got 39"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("instructions completed: expected at most 31 (the model answer's 30 + 1), got 35"),
              std::string::npos)
        << r.out;

    // A margin lets the slow loop pass on time alone.
    const Outcome slow = check(padded, R"({"until": "done", "reference": "sum.s", "maxCyclesToFinish": "reference+5"})");
    // 34 + 5 is 39, exactly what the padded program takes, so a margin is inclusive too and the
    // check passes with nothing to spare.
    EXPECT_EQ(slow.status, kCheckPassed) << slow.out << slow.err;

    // The statistics' other counts, as numbers.
    const Outcome counts = check(readFile(kGrading / "sum.s"),
                                 R"({"until": "done", "maxJumps": 0, "maxMemoryWrites": 1, "maxInstructions": 29})");
    EXPECT_EQ(counts.status, kCheckFailed);
    EXPECT_NE(counts.out.find("instructions completed: expected at most 29, got 30"), std::string::npos) << counts.out;
    // Only bounds that are broken appear in the output. The jumps and memory writes stay within
    // their limits, so neither may be mentioned.
    EXPECT_EQ(counts.out.find("jumps"), std::string::npos) << counts.out;
    EXPECT_EQ(counts.out.find("memory writes"), std::string::npos) << counts.out;
}

TEST(GradeTrust, BoundsFromTheModelAnswerNeedOneAndTheRightSpelling) {
    // The program is the model answer in each row, so the expectation alone is at fault. A bound
    // accepts a whole number, "reference" or "reference+N"; a minus or another word is refused,
    // and the message names the key that holds it.
    const struct {
        const char* expect;
        const char* error;
    } cases[] = {
        {R"({"until": "done", "maxCyclesToFinish": "reference"})", "\"reference\" is missing"},
        {R"({"until": "done", "reference": "sum.s", "maxCyclesToFinish": "reference-2"})",
         "maxCyclesToFinish: must be a whole number"},
        {R"({"until": "done", "reference": "sum.s", "maxJumps": "model"})", "maxJumps: must be a whole number"},
        {R"({"maxInstructions": 3})", "maxInstructions: needs \"until\""},
        {R"({"labelsFrom": "reference"})", "labelsFrom: \"reference\" takes the model answer's labels"},
        {R"({"labelsFrom": "handout"})", "labelsFrom: must be \"reference\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        const Outcome r = check(readFile(kGrading / "sum.s"), c.expect);
        EXPECT_EQ(r.status, kCheckUsage);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// A student who renames the data label `values:` (code cannot name data
// labels, so nothing else changes) keeps the points of a case that takes
// its labels from the model answer; without that, a hidden case fails and
// its feedback names nothing of what it sets.
TEST(GradeTrust, DataLabelsFromTheModelAnswerAndHiddenCasesThatNameNothing) {
    std::string renamed = readFile(kGrading / "sum.s");
    // Must come before the replacement, since replace throws when given npos. The new label is
    // padded to the same seven characters, so the columns of the source line stay as they were.
    ASSERT_NE(renamed.find("values:"), std::string::npos);
    renamed.replace(renamed.find("values:"), 7, "vals:  ");
    // Holds members without the enclosing braces, so that the same settings can be used at the top
    // level of one expectation and inside a case of another.
    const std::string setUp = R"("until": "done", "reference": "sum.s", "hidden": true,
        "setWords": {"values": {"random": {"seed": 3, "min": -50, "max": 50, "count": 5}}}, "words": ["total"])";

    const Outcome fromModel = check(renamed, "{" + setUp + R"(, "labelsFrom": "reference"})");
    EXPECT_EQ(fromModel.status, kCheckPassed) << fromModel.out << fromModel.err;

    TempDir dir;
    writeFile(dir.path() / "subs" / "ren.s", renamed);
    // Cutting the text at "hidden" drops "until" and "reference". The reference moves to the top
    // level and "until" is added again at the end, so this case equals the one above except that
    // labelsFrom is absent.
    writeFile(dir.path() / "case.json", R"({"reference": ")" + (kGrading / "sum.s").string() + R"(", "cases": [
        {"name": "secret", )" + setUp.substr(setUp.find("\"hidden\"")) + R"(, "until": "done"}]})");
    GradeOptions options;
    options.submissions = (dir.path() / "subs").string();
    options.expect = (dir.path() / "case.json").string();
    for (const char* format : {"json", "junit", "gradescope"}) {
        options.report = format;
        const Outcome r = grade(options);
        ASSERT_EQ(r.status, kExitOk) << r.err;
        // The failure comes from the label values that the program no longer has, so the natural
        // message would name it. Neither that label nor the word label may reach the student in
        // these three formats.
        EXPECT_EQ(r.out.find("values"), std::string::npos) << format << ": " << r.out;
        EXPECT_EQ(r.out.find("label"), std::string::npos) << format << ": " << r.out;
    }
    options.report = "csv";
    EXPECT_EQ(grade(options).out, "submission,secret,total,state\nren,0,0,graded\n");
}

TEST(GradeTrust, WordsAreSetAtAnyAddressWhoseWordLiesInMemory) {
    // `x` is at 2: the case's value reaches the program.
    const std::string program =
        ".data\npad: .ascii \"ab\"\nx: .word 0\n.org\n ld %r0, 2, %r1\nend: ba end\n add %r0, %r0, %r0\n";
    // The two bytes of "ab" fill addresses 0 and 1, which puts x at 2, off a word boundary. The
    // program loads from that address, so %r1 shows whether the value was written where the
    // program reads it.
    const Outcome r = check(program, R"({"until": "end", "setWords": {"x": 1234}, "registers": {"%r1": 1234}})");
    EXPECT_EQ(r.status, kCheckPassed) << r.out << r.err;
    const Outcome address = check(program, R"({"until": "end", "setWords": {"9994": [7]}, "words": {"9994": 7}})");
    EXPECT_EQ(address.status, kCheckPassed) << address.out << address.err;
    // A word takes four bytes: the one at 9994 ends at 9997 and is accepted, while one at 9997
    // would reach address 10000 and is refused. The check must therefore look at the last byte,
    // not just the first.
    const Outcome past = check(program, R"({"setWords": {"9997": 1}})");
    EXPECT_EQ(past.status, kCheckUsage);
    EXPECT_NE(past.err.find("address 9997 is outside data memory"), std::string::npos) << past.err;
}

// With min equal to max the draw has one possible result, so the test does not depend on the
// generator. 4294967295 and -1 have the same 32 bits, and the two expected words use one spelling
// each to show that both are accepted.
TEST(GradeTrust, SeededWordsReachTheUnsignedTop) {
    const Outcome r = check(".org\nend: ba end\n add %r0, %r0, %r0\n", R"({"until": "end",
        "setWords": {"0": {"random": {"seed": 1, "min": 4294967295, "max": 4294967295, "count": 2}}},
        "words": {"0": 4294967295, "4": -1}})");
    EXPECT_EQ(r.status, kCheckPassed) << r.out << r.err;
}

TEST(GradeTrust, RicherSeededInputs) {
    // A drawn count, written where the program reads it; the values drawn
    // are those a fixed count would begin with.
    WordSetting counted;
    counted.random = RandomValues{8, -50, 50, 1, false};
    // The draw now ranges from count to countMax, here 1 to 9, and the number drawn is handed back
    // through the third argument of settingValues.
    counted.random->countMax = 9;
    std::set<std::int32_t> counts;
    for (const char* student : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        counted.random->perSubmission = true;
        std::int32_t drawn = 0;
        const std::vector<std::int32_t> values = settingValues(counted, student, &drawn);
        EXPECT_GE(drawn, 1);
        EXPECT_LE(drawn, 9);
        EXPECT_EQ(values.size(), static_cast<std::size_t>(drawn));
        counts.insert(drawn);
        // Repeats the draw with a fixed count of 9. The shorter list must be a prefix of this one,
        // so drawing the count may not shift the sequence of values that follows it.
        WordSetting fixed = counted;
        fixed.random->countMax.reset();
        fixed.random->count = 9;
        const std::vector<std::int32_t> nine = settingValues(fixed, student);
        EXPECT_TRUE(std::equal(values.begin(), values.end(), nine.begin()));
    }
    // Eight students must yield at least three different counts. Otherwise the student's name
    // would hardly influence the count, and the range checks above would still hold.
    EXPECT_GT(counts.size(), 2U);

    // Text and bytes end with their terminator, which never comes earlier.
    const auto unpacked = [](const std::vector<std::int32_t>& words) {
        // Takes the bytes from the highest to the lowest, the order in which the machine stores a
        // word: 0x61622E00 gives "a", "b", "." and a zero byte. Converting to unsigned first keeps
        // negative words from filling with sign bits as they are shifted.
        std::string bytes;
        for (const std::int32_t w : words)
            for (int k = 3; k >= 0; --k) bytes += static_cast<char>(static_cast<std::uint32_t>(w) >> (8 * k));
        return bytes;
    };
    WordSetting text;
    text.random = RandomValues{4, 0, 0, 5, false};
    text.random->countMax = 40;
    text.random->text = "ab.";
    text.random->terminator = '.';
    // Twenty seeds vary the length between 5 and 40, so the rounding to whole words is met at
    // different remainders.
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        text.random->seed = seed;
        std::int32_t length = 0;
        const std::string bytes = unpacked(settingValues(text, "", &length));
        // The terminator is also one of the letters to draw from, "ab.". Finding the first one
        // exactly at the drawn length shows that it is left out of the text, so a program that
        // reads up to it sees the whole input.
        EXPECT_EQ(bytes.find('.'), static_cast<std::size_t>(length)) << bytes;
        EXPECT_EQ(bytes.find_first_not_of("ab"), static_cast<std::size_t>(length)) << bytes;
        // The text and its one terminator are rounded up to whole words: length 5 needs 6 bytes
        // and gets (5 + 4) / 4 * 4 = 8, length 8 needs 9 and gets 12.
        EXPECT_EQ(bytes.size(), static_cast<std::size_t>((length + 4) / 4 * 4));
    }
    WordSetting bytes;
    bytes.random = RandomValues{5, 254, 255, 30, false};
    bytes.random->bytes = true;
    bytes.random->terminator = 255;
    const std::string drawn = unpacked(settingValues(bytes, ""));
    // From the range 254 to 255 the terminator takes 255, so just 254 is left to draw: 30 bytes FE
    // and then FF. These are 31 bytes, and the substr drops the one that fills the last word.
    EXPECT_EQ(drawn.substr(0, 31), std::string(30, '\xFE') + '\xFF');

    // Junk past the program's data; a visible case shows its inputs, a
    // hidden one does not.
    const std::string reader = ".data\nown: .word 77\n.org\n ld %r0, 0, %r1\n ld %r0, 400, %r2\nend: ba end\n"
                               " add %r0, %r0, %r0\n";
    // The program's data is one word at 0, so the filling starts at 4: %r1 still reads 77, while
    // %r2 reads a filled word at 400. Expecting 0 there is meant to fail, which makes the filled
    // memory visible in the output.
    const char* junk = R"({"until": "end", "fillMemory": "random:5", "registers": {"%r1": 77, "%r2": 0}})";
    const Outcome r = check(reader, junk);
    EXPECT_EQ(r.status, kCheckFailed) << r.out << r.err;
    EXPECT_NE(r.out.find("%r2: expected 0, got "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("%r1:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("input: data memory from 4 on filled with random words"), std::string::npos) << r.out;
    // The same seed must give the same junk, so a student can repeat a failure exactly.
    EXPECT_EQ(check(reader, junk).out, r.out);

    const std::string shown = check(reader, R"({"until": "end", "cases": [
        {"name": "seen", "setWords": {"8": {"random": {"seed": 1, "min": 1, "max": 9, "count": 3}}}},
        {"name": "unseen", "hidden": true, "setWords": {"8": {"random": {"seed": 1, "min": 1, "max": 9, "count": 3}}}}]})")
                                  .out;
    // Both cases set the same words, so only "hidden" separates them. The one input line must
    // stand before the name of the hidden case, and no second one may follow it.
    const auto at = shown.find("input: 8 = ");
    EXPECT_NE(at, std::string::npos) << shown;
    EXPECT_LT(at, shown.find("unseen")) << shown;
    EXPECT_EQ(shown.find("input:", at + 1), std::string::npos) << shown;
}

TEST(GradeLint, WarnsAboutWhatTheLanguageAcceptsSilently) {
    // Each source assembles, which is why the slip would go unnoticed without the warning. Lines
    // count from 1 with .org as the first; 0 stands for a warning about the whole file, such as
    // one without instructions.
    const struct {
        const char* source;
        std::int32_t line;
        const char* warning;
    } cases[] = {
        {".org\n add %r0, 0x10, %r1\n", 2, "\"0x10\" reads as 0"},
        {".org\n ld %r1+8, 0, %r2\n", 2, "\"%r1+8\" reads as %r1: the \"+8\" is dropped"},
        {".org\n ldub %r1, 0, %r3\n", 2, "\"ldub\" neither loads nor stores on this machine"},
        {".org\nx: stb %r1, 0, %r3\n", 2, "\"stb\" neither loads nor stores"},
        {".org\n save %r1, 0, %r3\n", 2, "\"save\" does nothing on this machine"},
        {".org\n add %r32, 1, %r4\n", 2, "\"%r32\" is not a register"},
        {".org\n ba nowhere\n add %r0, %r0, %r0\n", 2, "no label \"nowhere\" is defined"},
        {".data\nx: .word 1\n", 0, "no instructions"},
        {".org\n add %r0, 1, %r1\n.end\n add %r0, 2, %r2\n", 4, "comes after \".end\" and is not assembled"},
        {".org\n add %r0, 1, %r1\n\n00000000000000000000000000000001\n", 4, "an assembler listing is appended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const LintResult r = lintSource(c.source);
        EXPECT_TRUE(r.assembled) << r.failure;
        // Requires exactly one warning, so a single slip is not reported twice, and the accesses
        // to the first entry below are valid.
        ASSERT_EQ(r.warnings.size(), 1U) << lintLines("prog.s", r);
        EXPECT_EQ(r.warnings[0].line, c.line);
        EXPECT_NE(r.warnings[0].text.find(c.warning), std::string::npos) << r.warnings[0].text;
    }
    // The model answer must give no warning at all, or students would learn to ignore them.
    EXPECT_TRUE(lintSource(readFile(kGrading / "sum.s")).warnings.empty());
    EXPECT_EQ(lintLines("p.s", lintSource(".org\n add %r0, 0x10, %r1\n")),
              "p.s:2: warning: \"0x10\" reads as 0: numbers are decimal here\n");

    // In check and grade: with --lint, or an expectation file's "lint": true.
    const std::string program = ".org\n add %r0, 0x10, %r1\nend: ba end\n add %r0, %r0, %r0\n";
    CheckOptions withLint;
    withLint.lint = true;
    // A warning is printed ahead of the result and changes neither the verdict nor the count of
    // checks, which is 0 of 0 here.
    EXPECT_EQ(check(program, R"({"until": "end"})", withLint).out,
              "prog.s:2: warning: \"0x10\" reads as 0: numbers are decimal here\npassed: 0 of 0 checks hold, 6 cycles\n");
    EXPECT_EQ(check(program, R"({"until": "end"})").out.find("warning"), std::string::npos);
    TempDir dir;
    writeFile(dir.path() / "subs" / "hex.s", program);
    writeFile(dir.path() / "case.json", R"({"until": "end", "lint": true})");
    GradeOptions options;
    options.submissions = (dir.path() / "subs").string();
    options.expect = (dir.path() / "case.json").string();
    options.report = "json";
    const Json report = Json::parse(grade(options).out);
    EXPECT_NE(report["submissions"][0]["lint"].get<std::string>().find("hex.s:2: warning: \"0x10\""),
              std::string::npos)
        << report.dump();
}

TEST(GradeTrust, PointTotalsStayInRange) {
    const std::string program = ".org\nend: ba end\n add %r0, %r0, %r0\n";
    std::string two = R"({"until": "end", "cases": [{"points": 1000000}, {"points": 1000000}]})";
    const Outcome r = check(program, two);
    EXPECT_EQ(r.status, kCheckPassed) << r.err;
    EXPECT_NE(r.out.find("score: 2000000 of 2000000 points"), std::string::npos) << r.out;

    std::string many = R"({"until": "end", "cases": [)";
    // 2200 cases of 1000000 points pass the largest 32-bit number, 2147483647. The cases 0 to 2146
    // add up to 2147000000, which still fits, and case 2147 would make it 2148000000, so the error
    // must name that index.
    for (int i = 0; i < 2200; ++i) many += std::string(i ? "," : "") + R"({"points": 1000000})";
    many += "]}";
    const Outcome over = check(program, many);
    EXPECT_EQ(over.status, kCheckUsage);
    EXPECT_NE(over.err.find("cases[2147]: the points of the cases add up to more than 2147483647"), std::string::npos)
        << over.err;
}

TEST(GradeTrust, DecimalsShowTheDifference) {
    CheckResult cpi{"cpi", 0, 0, false, true};
    cpi.decimal = true;
    cpi.expectedDecimal = 1.1736;
    cpi.actualDecimal = 1.17391304347826;
    // With three decimals both numbers would read 1.174 and the message would contradict itself,
    // so a fourth is shown. The pair 1.5 and 1.618 below already differs at three and stays there.
    EXPECT_EQ(describeFailure(cpi), "cpi: expected at most 1.1736, got 1.1739");
    cpi.expectedDecimal = 1.5;
    cpi.actualDecimal = 1.6180339;
    EXPECT_EQ(describeFailure(cpi), "cpi: expected at most 1.500, got 1.618");
    // An empty actual value means that no instruction completed, so there is no ratio to show. It
    // must read as "none" and not as 0, which would look like a value within the bound.
    cpi.actualDecimal.reset();
    EXPECT_EQ(describeFailure(cpi), "cpi: expected at most 1.500, got none (nothing completed)");
}

// 400,000 arrays inside one another, under the size limit: refused while
// reading, where building and copying the document used to overflow the
// stack.
TEST(GradeTrust, DeepNestingIsRefusedWhileReading) {
    const std::string deep = R"({"registers": )" + std::string(400000, '[') + std::string(400000, ']') + "}";
    const Outcome r = check(readFile(kGrading / "sum.s"), deep);
    EXPECT_EQ(r.status, kCheckUsage);
    EXPECT_NE(r.err.find("nests arrays and objects more than 32 deep"), std::string::npos) << r.err;
    // 40 levels are also more than the 32 allowed, but shallow enough that no stack would
    // overflow. The limit therefore has to hold as a rule, also for a value inside a case.
    const Outcome cases = check(readFile(kGrading / "sum.s"),
                                R"({"cases": [{"setWords": {"values": )" + std::string(40, '[') + "1" +
                                    std::string(40, ']') + "}}]}");
    EXPECT_EQ(cases.status, kCheckUsage);
}

}  // namespace
}  // namespace velatrix::cli
