// velatrix-cli check: the exit statuses, the stop cycle against the
// pipeline chart, label and address keys, the JSON report, the expectation
// file's rules, and --init-registers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "cli/CheckExpectation.h"
#include "cli/CliCheck.h"
#include "session/Session.h"
#include "cli/CliRun.h"
#include "datapath/Machine.h"
#include "trace/PipelineChart.h"

namespace velatrix::cli {
namespace {

using testing::kForwardingProgram;
using Json = nlohmann::ordered_json;

// These tests run velatrix-cli check on programs and expectations held in memory and compare the
// exit status, both output streams and the JSON report. The stop cycle is confirmed by a second
// path: the program is assembled and simulated directly, and a pipeline chart is searched for the
// first write-back of the awaited instruction. Further tests feed the expectation parser alone,
// with accepted keys and with a long table of bad inputs. The last ones cover seeded registers,
// the real command line with the graded example, and the bounds on CPI and stall cycles. Many
// expected figures rest on the forwarding program, which brings "end" to write-back in cycle 12.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// "prog.s" and "expect.json" are names for messages only. No file is opened, and the expected
// error texts below repeat these names.
Outcome check(std::string_view program, std::string_view expect, const CheckOptions& options = {}) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = checkSource("prog.s", program, "expect.json", expect, options, out, err);
    return {status, out.str(), err.str()};
}

// Takes the options by value because it switches JSON on in its own copy. Only the three statuses
// that come with a report are accepted. After a usage or assembly error the output is empty, and
// parsing it throws, which ends the test.
Json report(std::string_view program, std::string_view expect, CheckOptions options = {}) {
    options.json = true;
    const Outcome r = check(program, expect, options);
    EXPECT_TRUE(r.status == kCheckPassed || r.status == kCheckFailed || r.status == kCheckUnfinished) << r.err;
    return Json::parse(r.out);
}

// Reads the bytes unchanged, without line-ending translation. A missing file gives an empty
// program here, not an error.
std::string example(const std::string& name) {
    std::ifstream in(std::filesystem::path(VELATRIX_SOURCE_DIR) / "examples" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line source is a temporary that is gone after the call, so callers rely only on what the
// assembler itself holds. The check is not a fatal one because gtest's fatal assertions need a
// function that returns void.
std::unique_ptr<Assembler> assembled(std::string_view program) {
    auto assembler = std::make_unique<Assembler>();
    EXPECT_EQ(assembler->Assemble(TextLineSource(program)), 0);
    return assembler;
}

// Independently of the command: the first cycle whose WB stage holds
// `address` by the pipeline chart of a plain run, and the warned cycles up to
// it.
struct ChartStop {
    // Cycles are numbered from 1, so 0 is free to mean that the address was not seen in
    // write-back.
    std::uint64_t cycle = 0;
    // Includes the stop cycle itself.
    int warnings = 0;
};

// Deliberately avoids checkSource, so that a mistake in the command's stop rule cannot hide in the
// expected value as well.
ChartStop chartStop(std::string_view program, std::int32_t address, std::int32_t nsPerCycle) {
    // Kept in a local variable until the function returns, because the loader is handed pointers
    // into its code and data.
    const auto assembler = assembled(program);
    auto processor = buildProcessor(standardMachine());
    processor->nsPerCycle = nsPerCycle;
    PipelineChart chart;
    // The observer has to be attached before the run, or the chart would lack the early cycles and
    // the count from 1 would be off.
    processor->setObserver(&chart);
    loadProgram(*processor, assembler->m_code.data(), assembler->m_instructionCount, assembler->m_data.data(),
                assembler->m_dataSize);
    processor->run(400, 0);
    ChartStop stop;
    // The upper bound is inclusive because the last recorded cycle has the number cycles(). The
    // entry is dereferenced without a test, so k must stay within this range.
    for (std::uint64_t k = 1; k <= chart.cycles(); ++k) {
        const PipelineChart::Cycle c = *chart.at(k);
        // Counted before the stage is looked at, so a warning in the stop cycle is part of the
        // total.
        stop.warnings += c.warned() ? 1 : 0;
        // The first match ends the search. For an instruction inside a loop that is its first
        // pass, even if later passes are recorded too.
        if (c.stage[PipelineChart::WB] == address) {
            stop.cycle = k;
            return stop;
        }
    }
    // A fresh value is returned, so the warnings gathered so far are dropped along with the
    // missing cycle.
    return {};
}

TEST(CliCheck, EveryExitStatus) {
    struct Case {
        std::string_view name;
        std::string_view program;
        std::string_view expect;
        int status;
        std::string out;
        std::string err;
    };
    // In the first case one register and one word make 2 checks; "until" is not counted as a
    // check. The last case allows 11 cycles, one fewer than the 12 needed. Its register check is
    // still evaluated and holds, yet the outcome is "failed" with a status of its own.
    const Case cases[] = {
        {"passed", kForwardingProgram, R"({"until": "end", "registers": {"%r5": 13}, "words": {"8": 12}})",
         kCheckPassed, "passed: 2 of 2 checks hold, 12 cycles\n", ""},
        {"failed", kForwardingProgram, R"({"until": "end", "registers": {"%r3": 18, "%r5": 13}})", kCheckFailed,
         "%r3: expected 18, got 12\nfailed: 1 of 2 checks hold, 12 cycles\n", ""},
        {"bad expectation", kForwardingProgram, R"({"registers": {"%r32": 1}})", kCheckUsage, "",
         "velatrix-cli: expect.json: registers: \"%r32\" is not a register (%r0 to %r31)\n"},
        {"does not assemble", ".org\r\nadd %r0, 1, %r1\r\nmov %r1, %r2\r\n", R"({"until": "end"})",
         kCheckAssemblyError, "",
         "Error !!\nprog.s:3: this line could not be assembled\n"
         "prog.s:3: \"mov\" is not an instruction of this processor: write add %r0, %r1, %r2\n"},
        {"until not reached", kForwardingProgram, R"({"until": "end", "maxCycles": 11, "registers": {"%r5": 13}})",
         kCheckUnfinished,
         "until: end (24) did not reach write-back within 11 cycles\n"
         "failed: until not reached; 1 of 1 checks hold, 11 cycles\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = check(c.program, c.expect);
        // Both streams are compared whole, so a pass or a failed check must also leave the error
        // stream empty, and a usage or assembly error must leave the output empty.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(CliCheck, StopsWithTheCycleWhoseWriteBackHoldsTheUntilInstruction) {
    struct Case {
        std::string program;
        // Kept as JSON text, with its quotes if it is a string, so it can be pasted into the
        // expectation unchanged.
        std::string until;  // a JSON value
        std::int32_t nsPerCycle;
    };
    const Case cases[] = {
        {std::string(kForwardingProgram), "\"end\"", 5},  // after a load-use stall
        {std::string(kForwardingProgram), "16", 5},       // the load itself
        {example("countdown.s"), "\"loop\"", 5},          // the first pass of a loop
        {example("countdown.s"), "\"end\"", 5},
        {example("countdown.s"), "\"end\"", 4},  // warned cycles on the way
        {example("subroutine.s"), "\"triple\"", 5},
        {example("subroutine.s"), "\"end\"", 5},
        {example("strcopy.s"), "\"end\"", 5},
        {example("loaduse.s"), "\"end\"", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.substr(0, 20) + " until " + c.until + " at " + std::to_string(c.nsPerCycle) + " ns");
        const Json until = Json::parse(c.until);
        // A string is looked up as a label in a separately assembled copy, and a number is already
        // the address. Either way the chart is searched by address.
        const std::int32_t address =
            until.is_string() ? assembled(c.program)->LabelAddress(until.get<std::string>()) : until.get<std::int32_t>();
        const ChartStop expected = chartStop(c.program, address, c.nsPerCycle);
        // A zero would mean that the chart did not see the instruction, and there would be no stop
        // cycle to compare with.
        ASSERT_GT(expected.cycle, 0u);

        CheckOptions options;
        options.nsPerCycle = c.nsPerCycle;
        // The pasted text gives {"until": "end"} for a label and {"until": 16} for an address.
        const Json r = report(c.program, R"({"until": )" + c.until + "}", options);
        EXPECT_EQ(r["cycles"], expected.cycle);
        EXPECT_EQ(r["stopReason"], "until");
        // At 4 ns the countdown warns on its way, so this also checks that the command counts the
        // warnings up to the stop and no further.
        EXPECT_EQ(r["warnings"], expected.warnings);
    }
}

// The two stops are one instruction apart and bracket the moment of writing. Stopping a cycle late
// would already show %r5 in the first check, and stopping early would miss %r4 there or %r5 in the
// second.
TEST(CliCheck, TheUntilInstructionHasCompletedAndNothingAfterIt) {
    // ld %r0, 8, %r4 at 16 has written %r4; the add at 20 has not written %r5.
    EXPECT_EQ(check(kForwardingProgram, R"({"until": 16, "registers": {"%r4": 12, "%r5": 0}})").status,
              kCheckPassed);
    // The digits are given as a string here and still mean address 20, not a label. By then the
    // add has written 12 + 1 = 13.
    EXPECT_EQ(check(kForwardingProgram, R"({"until": "20", "registers": {"%r5": 13}})").status, kCheckPassed);
}

TEST(CliCheck, LabelAndAddressKeys) {
    // "w" names a data word and, further down, an instruction: each key
    // takes the label of its own section.
    const std::string_view program =
        ".data\r\nx: .word -1\r\nw: .word 9\r\n"
        ".org\r\nadd %r0, -1, %r1\r\nw: add %r0, 2, %r2\r\nend: ba end\r\nadd %r0, %r0, %r0\r\n";
    // The pairs show one memory content under two spellings: 4294967295 and -1 are the same 32
    // bits, as 255 and -1 are the same 8 bits. Byte 7 is 9 because the word 9 at address 4 has its
    // lowest byte at the highest address, 4 + 3.
    const Json byLabel = report(program, R"({"until": "w", "words": {"w": 9, "x": 4294967295, "0": -1},
                                              "bytes": {"x": 255, "3": -1, "7": 9},
                                              "registers": {"%r1": -1, "%r2": 2}})");
    EXPECT_EQ(byLabel["passed"], true) << byLabel.dump();
    const Json byAddress = report(program, R"({"until": 4})");
    // The code label "w" marks the second instruction, at address 4, so label and address must
    // stop the run in the same cycle.
    EXPECT_EQ(byLabel["cycles"], byAddress["cycles"]);
    // 5 ns is the period the command uses when neither the file nor a flag sets one, so the chart
    // has to use it too.
    EXPECT_EQ(byLabel["cycles"], chartStop(program, 4, 5).cycle);
    // The checks are listed by kind, registers before words before bytes, although the file gives
    // the registers last. The two registers take indexes 0 and 1, the three words 2 to 4, and the
    // first byte 5.
    EXPECT_EQ(byLabel["checks"][2]["item"], "word at w (4)");
    // A label key is shown with the address it stands for; a key that was an address is shown
    // alone.
    EXPECT_EQ(byLabel["checks"][4]["item"], "word at 0");
    EXPECT_EQ(byLabel["checks"][5]["item"], "byte at x (0)");

    struct Case {
        std::string_view expect;
        std::string_view err;
    };
    // The first two keys name labels that do exist, but in the other section, and get a message of
    // their own. It differs from the one for a name the program does not have.
    const Case wrong[] = {
        {R"({"until": "x"})", "until: \"x\" is a data label; until takes a code label or an instruction address"},
        {R"({"words": {"end": 0}})", "words: \"end\" is a code label; words and bytes take data labels"},
        {R"({"bytes": {"nowhere": 0}})", "bytes: \"nowhere\" is not a label of the program"},
        {R"({"until": "nowhere"})", "until: \"nowhere\" is not a label of the program"},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.expect);
        const Outcome r = check(program, c.expect);
        EXPECT_EQ(r.status, kCheckUsage);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliCheck, FailuresNameTheItemAndShowValuesAsWritten) {
    // Seven checks: three registers, a word, a byte, the pc and the cycle bound. Only %r2 holds.
    const Outcome r = check(kForwardingProgram, R"({"until": "end", "maxCyclesToFinish": 11,
        "registers": {"%r1": 4294967295, "%r3": -1, "%r2": 7}, "words": {"8": 4294967284},
        "bytes": {"11": 255}, "pc": 0})");
    EXPECT_EQ(r.status, kCheckFailed);
    // The lines follow the kind of check, not the file, where the cycle bound comes before the
    // registers. Expected values keep their spelling: %r1 shows 4294967295 and not -1. Byte 11 is
    // the lowest byte of the word at 8, hence 12 again.
    EXPECT_EQ(r.out,
              "%r1: expected 4294967295, got 5\n"
              "%r3: expected -1, got 12\n"
              "word at 8: expected 4294967284, got 12\n"
              "byte at 11: expected 255, got 12\n"
              "pc: expected 0, got 28\n"
              "cycles to finish: expected at most 11, got 12\n"
              "failed: 1 of 7 checks hold, 12 cycles\n");
}

TEST(CliCheck, WarningsAndTheClockPeriodFromFileOrFlag) {
    // At 4 ns the loop misses the branch decision and runs once too often.
    const std::string countdown = example("countdown.s");
    // The period is part of the file, so both calls below run at 4 ns without any flag.
    const std::string_view expect = R"({"until": "end", "nsPerCycle": 4, "noWarnings": true, "registers": {"%r3": 5}})";
    const Outcome slow = check(countdown, expect);
    EXPECT_EQ(slow.status, kCheckFailed);
    const Json slowReport = report(countdown, expect);
    // The number of warnings is taken from the report instead of being written down here. The test
    // then needs only that there are some and that the text shows the same number.
    const int warnings = slowReport["warnings"];
    EXPECT_GT(warnings, 0);
    EXPECT_NE(slow.out.find("%r3: expected 5, got 6\nwarnings: expected 0, got " + std::to_string(warnings) + "\n"),
              std::string::npos)
        << slow.out;

    CheckOptions flag;
    flag.nsPerCycle = 5;  // wins over the file
    // The same expectation, "noWarnings" included, holds at 5 ns, so the slower clock alone
    // removes both failures.
    EXPECT_EQ(check(countdown, expect, flag).status, kCheckPassed);
}

TEST(CliCheck, JsonReportShape) {
    const Json reached = report(kForwardingProgram, R"({"until": "end", "registers": {"%r3": 18}, "noWarnings": true})");
    // The ordered JSON type keeps the keys as they were written, so comparing the vectors tests
    // their order as well as their names.
    std::vector<std::string> keys;
    for (const auto& item : reached.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"passed", "cycles", "stopReason", "checks", "warnings", "statistics"}));
    EXPECT_EQ(reached["passed"], false);
    EXPECT_EQ(reached["cycles"], 12);
    EXPECT_EQ(reached["stopReason"], "until");
    EXPECT_EQ(reached["warnings"], 0);
    // The array is compared whole: a further check, another order or an extra field would fail.
    // "noWarnings" appears as an expected count of 0, not as true.
    EXPECT_EQ(reached["checks"], Json::parse(R"([
        {"item": "%r3", "expected": 18, "actual": 12, "ok": false},
        {"item": "warnings", "expected": 0, "actual": 0, "ok": true}])"));

    // Without until the run lasts the budget; the flag wins over the file.
    CheckOptions budget;
    // The file asks for 3 cycles and the flag for 7, so the 7 reported below shows which one was
    // used.
    budget.maxCycles = 7;
    const Json timed = report(kForwardingProgram, R"({"maxCycles": 3, "registers": {"%r1": 5}})", budget);
    EXPECT_EQ(timed["passed"], true);
    EXPECT_EQ(timed["cycles"], 7);
    // Using up the budget is the normal end of a run without "until", so this stop reason goes
    // together with a pass.
    EXPECT_EQ(timed["stopReason"], "maxCycles");

    // No values are checked here, so the false result comes from the missed "until" alone.
    const Json unfinished = report(kForwardingProgram, R"({"until": "end", "maxCycles": 11})");
    EXPECT_EQ(unfinished["passed"], false);
    EXPECT_EQ(unfinished["cycles"], 11);
    EXPECT_EQ(unfinished["stopReason"], "maxCycles");

    // No report when there is nothing to report on.
    CheckOptions json;
    json.json = true;
    // The first text is a bad expectation and the second program does not assemble. Both leave the
    // output empty even though JSON was asked for.
    EXPECT_EQ(check(kForwardingProgram, "{\"pc\": []}", json).out, "");
    EXPECT_EQ(check(".org\r\nADD\r\n", "{}", json).out, "");
}

TEST(ParseExpectation, ReadsEveryKey) {
    const ExpectationParse parsed = parseExpectation(R"({
        "until": "done", "maxCycles": 500, "nsPerCycle": 7,
        "registers": {"%r31": -2147483648, "%r0": 0, "%r3": 4294967295},
        "words": {"20": 17, "total": -5}, "bytes": {"9999": -128},
        "pc": 44, "noWarnings": true, "maxCyclesToFinish": 90})");
    // Fatal, because the optional result is dereferenced on the next line.
    ASSERT_TRUE(parsed.expectation) << parsed.error;
    const Expectation& e = *parsed.expectation;
    ASSERT_TRUE(e.until);
    EXPECT_TRUE(e.until->isLabel);
    EXPECT_EQ(e.until->key, "done");
    EXPECT_EQ(e.maxCycles, 500);
    EXPECT_EQ(e.nsPerCycle, 7);
    ASSERT_EQ(e.registers.size(), 3u);  // in the file's order
    EXPECT_EQ(e.registers[0].number, 31);
    // The parsed value is wider than a register: it holds -2147483648 and 4294967295 as different
    // numbers. That is what lets a failure repeat the value as the file wrote it.
    EXPECT_EQ(e.registers[0].value, -2147483648LL);
    EXPECT_EQ(e.registers[1].number, 0);
    EXPECT_EQ(e.registers[2].value, 4294967295LL);
    ASSERT_EQ(e.words.size(), 2u);
    // A key made of digits is taken as an address, any other as a label. The two words cover both.
    EXPECT_FALSE(e.words[0].place.isLabel);
    EXPECT_EQ(e.words[0].place.address, 20);
    EXPECT_TRUE(e.words[1].place.isLabel);
    EXPECT_EQ(e.words[1].value, -5);
    ASSERT_EQ(e.bytes.size(), 1u);
    // 9999 is the last byte of data memory, so the highest address must be accepted.
    EXPECT_EQ(e.bytes[0].place.address, 9999);
    EXPECT_EQ(e.pc, 44);
    EXPECT_TRUE(e.noWarnings);
    EXPECT_EQ(e.maxCyclesToFinish, 90);

    // An empty object is a valid expectation. Keys that are not given stay absent instead of
    // taking a default here.
    const ExpectationParse empty = parseExpectation("{}");
    ASSERT_TRUE(empty.expectation);
    EXPECT_FALSE(empty.expectation->until || empty.expectation->maxCycles || empty.expectation->pc);
    EXPECT_TRUE(empty.expectation->registers.empty());
    EXPECT_FALSE(empty.expectation->noWarnings);
}

TEST(ParseExpectation, BadInputsNameTheProblem) {
    struct Case {
        // An owning string, because several inputs are assembled from long runs of one character.
        // The expected error is a literal, so a view is enough.
        std::string text;
        std::string_view error;
    };
    // Many rows sit just past a limit. 4294967296 is one above the largest 32-bit value, and a
    // word at 9997 would need bytes up to 10000, one past the last. The 100000 brackets must be
    // refused for their depth, while 31 nested arrays are within the limit of 32 and fail only
    // because they are not an object. Whole values written as 2.0 or 1e3 are refused too.
    const Case cases[] = {
        {"", "malformed JSON: parse error at line 1, column 1"},
        {"{\"pc\": 1", "malformed JSON"},
        {"{\"pc\": 1} x", "malformed JSON"},
        {"{\"pc\": \"\xff\"}", "malformed JSON"},
        {std::string(100000, '['), "nests arrays and objects more than 32 deep"},
        {std::string(31, '[') + std::string(31, ']'), "must be one JSON object"},
        {"{\"pc\": 1" + std::string(400, '0') + "}", "malformed JSON: number overflow parsing '1000"},
        {"{\"pc\": \"" + std::string(400, 'x') + "\n\"}", "last read: '\"xxxxxxxxxx"},
        {"[1]", "the expectation must be one JSON object, not an array"},
        {R"({"regs": {}})", "unknown key \"regs\" (the keys are until, maxCycles"},
        {R"({"Until": 0})", "unknown key \"Until\""},
        {R"({"pc": 1, "pc": 2})", "the key \"pc\" appears twice in one object"},
        {R"({"registers": {"%r3": 1, "%r3": 2}})", "the key \"%r3\" appears twice"},
        {R"({"registers": [1]})", "registers: must be an object such as {\"%r3\": 17}, not an array"},
        {R"({"registers": {"%r32": 1}})", "registers: \"%r32\" is not a register (%r0 to %r31)"},
        {R"({"registers": {"%r03": 1}})", "\"%r03\" is not a register"},
        {R"({"registers": {"r3": 1}})", "\"r3\" is not a register"},
        {R"({"registers": {"%R3": 1}})", "\"%R3\" is not a register"},
        {R"({"registers": {"%r3": "17"}})",
         "registers: \"%r3\": \"17\" is not a whole number from -2147483648 to 4294967295"},
        {R"({"registers": {"%r3": 1.5}})", "\"%r3\": 1.5 is not a whole number"},
        {R"({"registers": {"%r3": 2.0}})", "\"%r3\": 2.0 is not a whole number"},
        {R"({"registers": {"%r3": 1e3}})", "is not a whole number"},
        {R"({"registers": {"%r3": 4294967296}})", "4294967296 is not a whole number"},
        {R"({"registers": {"%r3": -2147483649}})", "-2147483649 is not a whole number"},
        {R"({"registers": {"%r3": true}})", "true is not a whole number"},
        {R"({"registers": {"%r3": null}})", "null is not a whole number"},
        {R"({"pc": 99999999999999999999999})", "is not a whole number from -2147483648"},
        {R"({"pc": [[[[1]]]]})", "pc: an array is not a whole number"},
        {R"({"bytes": {"0": 256}})", "bytes: \"0\": 256 is not a whole number from -128 to 255"},
        {R"({"bytes": {"0": -129}})", "-129 is not a whole number from -128 to 255"},
        {R"({"words": {"9997": 0}})", "words: address 9997 is outside data memory (0 to 9996)"},
        {R"({"bytes": {"10000": 0}})", "bytes: address 10000 is outside data memory (0 to 9999)"},
        {R"({"words": {"123456789012345678901234567890": 0}})", "is outside data memory"},
        {R"({"words": {"": 0}})", "words: an empty key"},
        {R"({"words": 5})", "words: must be an object"},
        {R"({"until": 6})", "until: 6 is not an instruction address (a multiple of 4 from 0 to 9996)"},
        {R"({"until": "6"})", "until: \"6\" is not an instruction address"},
        {R"({"until": -4})", "until: -4 is not an instruction address"},
        {R"({"until": 10000})", "until: 10000 is not an instruction address"},
        {R"({"until": ""})", "until: an empty label"},
        {R"({"until": true})", "until: must be a label or a decimal byte address, not true"},
        {R"({"until": 4.0})", "until: must be a label or a decimal byte address, not 4.0"},
        {R"({"maxCycles": -1})", "maxCycles: -1 is not a whole number from 0 to 2147483647"},
        {R"({"nsPerCycle": 0})", "nsPerCycle: 0 is not a whole number from 1 to 100"},
        {R"({"nsPerCycle": 101})", "nsPerCycle: 101 is not a whole number from 1 to 100"},
        {R"({"noWarnings": 1})", "noWarnings: must be true or false, not 1"},
        {R"({"maxCyclesToFinish": 10})", "maxCyclesToFinish: needs \"until\""},
        {"{\"registers\": {\"%r3\": \"" + std::string(500, 'x') + "\"}}", "\"xxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters, as one of the inputs is 100000 long.
        SCOPED_TRACE(c.text.substr(0, 80));
        const ExpectationParse parsed = parseExpectation(c.text);
        EXPECT_FALSE(parsed.expectation);
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        // Some inputs carry 400 or 500 characters of one kind, so an error that quoted them in
        // full would break this bound.
        EXPECT_LT(parsed.error.size(), 400u) << "one line of bounded length (the longest lists every key)";
    }
}

TEST(CliCheck, BadOptionsAreUsageErrors) {
    struct Case {
        // Empty means that the option is not given, as in the last case, where the expectation
        // alone is at fault.
        std::string initRegisters;
        std::string_view expect;
        std::string_view err;
    };
    // 18446744073709551616 is 2^64, one more than the largest seed a 64-bit number can hold. In
    // the last case 2147483647 cycles x 5 ns = 10737418235 ns, more than the clock can count,
    // although the cycle number alone is within its own range.
    const Case cases[] = {
        {"random:", "{}", "--init-registers: expected random:SEED"},
        {"random:x1", "{}", "--init-registers: expected random:SEED"},
        {"seed:1", "{}", "--init-registers: expected random:SEED"},
        {"random:18446744073709551616", "{}", "--init-registers: expected random:SEED"},
        {"", R"({"maxCycles": 2147483647})", "2147483647 cycles of 5 ns would run past the simulated clock's range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initRegisters + " " + std::string(c.expect));
        CheckOptions options;
        options.initRegisters = c.initRegisters;
        const Outcome r = check(kForwardingProgram, c.expect, options);
        EXPECT_EQ(r.status, kCheckUsage);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(CliCheck, InitRegistersRandomIsSeededAndReachesTheProgram) {
    // Starts a new session on each call, so the seed is the only thing that can make two results
    // differ.
    const auto registersAfter = [](std::uint64_t seed) {
        Session session;
        randomizeRegisters(session, seed);
        // This is a reference into the session, which ends with the lambda. The vector returned on
        // the next line is a copy and outlives it.
        const auto& storage = registerFile(session.processor()).storage;
        return std::vector<std::int32_t>(storage.begin(), storage.begin() + 32);
    };
    const std::vector<std::int32_t> seven = registersAfter(7);
    EXPECT_EQ(seven, registersAfter(7));
    EXPECT_NE(seven, registersAfter(8));
    // %r0 must read as zero on this processor, so the random fill has to leave it alone.
    EXPECT_EQ(seven[0], 0);
    // Exactly one zero, the one in %r0. With seed 7, therefore, %r3 starts at something other than
    // zero, and the last check of this test depends on that.
    EXPECT_EQ(std::count(seven.begin(), seven.end(), 0), 1);
    // 2^64 - 1 is the largest seed and must come through unchanged.
    EXPECT_EQ(randomRegistersSeed("random:18446744073709551615"), 18446744073709551615ULL);

    // The program computes with the random values...
    const std::string_view adds = ".org\r\nadd %r1, %r2, %r3\r\nend: ba end\r\nadd %r0, %r0, %r0\r\n";
    // Added as unsigned numbers, which wrap at 2^32 as the register does; overflow of a signed sum
    // would be undefined. The result can exceed 2147483647, which an expectation accepts up to
    // 4294967295.
    const auto sum = static_cast<std::uint32_t>(seven[1]) + static_cast<std::uint32_t>(seven[2]);
    CheckOptions random;
    random.initRegisters = "random:7";
    EXPECT_EQ(check(adds, R"({"until": "end", "registers": {"%r3": )" + std::to_string(sum) + "}}", random).status,
              kCheckPassed);
    // ...and one that counts on registers starting at zero fails.
    const std::string_view zeroBased = ".org\r\nadd %r3, 5, %r3\r\nend: ba end\r\nadd %r0, %r0, %r0\r\n";
    const std::string_view five = R"({"until": "end", "registers": {"%r3": 5}})";
    EXPECT_EQ(check(zeroBased, five).status, kCheckPassed);
    // %r3 + 5 gives 5 only if %r3 began at zero, which seed 7 rules out.
    EXPECT_EQ(check(zeroBased, five, random).status, kCheckFailed);
}

TEST(CliCheck, CommandLineAndTheGradedExample) {
    // The path is joined by placing two literals side by side, so the macro has to expand to a
    // string literal.
    const std::string dir = VELATRIX_SOURCE_DIR "/examples/grading/";
    // Goes through runCli, so that parsing the arguments and opening the files are tested too.
    const auto cli = [](std::vector<std::string> args) {
        // The program name must be inserted before the pointers are taken, because inserting moves
        // the strings and would leave earlier pointers dangling.
        args.insert(args.begin(), "velatrix-cli");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out;
        std::ostringstream err;
        const int status = runCli(static_cast<int>(argv.size()), argv.data(), out, err);
        return Outcome{status, out.str(), err.str()};
    };
    const Outcome graded = cli({"check", dir + "sum.s", "--expect", dir + "sum.expect.json"});
    EXPECT_EQ(graded.status, kCheckPassed) << graded.out << graded.err;
    // The graded program must set up the registers it uses, since it has to pass with random
    // starting values as well.
    EXPECT_EQ(cli({"check", dir + "sum.s", "--expect", dir + "sum.expect.json", "--init-registers", "random:1"}).status,
              kCheckPassed);
    // The budget of 20 cycles is too small for this program, and the flag turns a pass into
    // "unfinished", not into a failed check.
    EXPECT_EQ(cli({"check", dir + "sum.s", "--expect", dir + "sum.expect.json", "--max-cycles", "20"}).status,
              kCheckUnfinished);
    // Numbers are decimal, as in run: a leading zero is no octal, 0x no hexadecimal.
    const Outcome budget = cli({"check", dir + "sum.s", "--expect", dir + "sum.expect.json", "--max-cycles", "010"});
    // Read as octal, "010" would be 8. The status alone could not tell the two apart, so the
    // message is searched for the 10.
    EXPECT_EQ(budget.status, kCheckUnfinished);
    EXPECT_NE(budget.out.find("within 10 cycles"), std::string::npos) << budget.out;
    EXPECT_EQ(cli({"check", dir + "sum.s", "--expect", dir + "sum.expect.json", "--max-cycles", "0x30"}).status,
              kCheckUsage);
    // "05" is read as 5 and leaves the result as it was without the flag.
    EXPECT_EQ(cli({"check", dir + "sum.s", "--expect", dir + "sum.expect.json", "--ns-per-cycle", "05"}).status,
              kCheckPassed);

    const Outcome noFile = cli({"check", dir + "missing.s", "--expect", dir + "sum.expect.json"});
    EXPECT_EQ(noFile.status, kCheckUsage);
    EXPECT_NE(noFile.err.find("missing.s: no such file"), std::string::npos) << noFile.err;
    // The program exists this time, so the message has to name the expectation file as the one
    // that is missing.
    const Outcome noExpect = cli({"check", dir + "sum.s", "--expect", dir + "missing.json"});
    EXPECT_EQ(noExpect.status, kCheckUsage);
    EXPECT_NE(noExpect.err.find("missing.json: no such file"), std::string::npos) << noExpect.err;
    EXPECT_EQ(cli({"check", dir + "sum.s"}).status, kCheckUsage);  // --expect is required
    // Flags have limits as well: 0 lies below the smallest period, 1 ns.
    EXPECT_EQ(cli({"check", dir + "sum.s", "--expect", dir + "sum.expect.json", "--ns-per-cycle", "0"}).status,
              kCheckUsage);
}

TEST(CliCheck, CpiAndStallCyclesBoundTheRunUpToUntil) {
    // The forwarding program reaches "end" in write-back in cycle 12, with 7
    // instructions completed (CPI 12/7 = 1.714) and one load-use stall.
    struct Case {
        // Holds a piece of a JSON object without braces, to be pasted in after "until".
        std::string bounds;
        int status;
        std::string out;
    };
    // 1.75 is above 12/7 = 1.714, and a bound of 1 admits exactly one stall cycle. In the last
    // case 1.7 is just too low and 0 allows no stall. The line that explains the stall is printed
    // only there, not when the bounds hold.
    const Case cases[] = {
        {R"("maxCpi": 1.75, "maxStallCycles": 1)", kCheckPassed, "passed: 2 of 2 checks hold, 12 cycles\n"},
        {R"("maxCpi": 2)", kCheckPassed, "passed: 1 of 1 checks hold, 12 cycles\n"},
        {R"("maxCpi": 1.7, "maxStallCycles": 0)", kCheckFailed,
         "cpi: expected at most 1.700, got 1.714\nstall cycles: expected at most 0, got 1\n"
         "stall: 1 cycle: load-use: `add %r4, 1, %r5` needs %r4, which `ld %r0, 8, %r4` is still loading\n"
         "failed: 0 of 2 checks hold, 12 cycles\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds);
        const Outcome r = check(kForwardingProgram, R"({"until": "end", )" + c.bounds + "}");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
    // Unreached: the bounds are not checked, as for maxCyclesToFinish.
    EXPECT_EQ(check(kForwardingProgram, R"({"until": "end", "maxCycles": 11, "maxCpi": 1})").status, kCheckUnfinished);

    const Json r = report(kForwardingProgram, R"({"until": "end", "maxCpi": 1.7, "maxStallCycles": 3})");
    ASSERT_EQ(r["checks"].size(), 2u);
    EXPECT_EQ(r["checks"][0]["item"], "cpi");
    EXPECT_DOUBLE_EQ(r["checks"][0]["expected"].get<double>(), 1.7);
    // The report carries the full quotient; only the text output is rounded to three decimals.
    EXPECT_DOUBLE_EQ(r["checks"][0]["actual"].get<double>(), 12.0 / 7.0);
    // Stall cycles stay whole numbers in the report, and a bound that is not reached still shows
    // the actual count.
    EXPECT_EQ(r["checks"][1], Json::parse(R"({"item": "stall cycles", "expected": 3, "actual": 1, "ok": true})"));
    EXPECT_EQ(r["statistics"]["cycles"], 12);
    EXPECT_EQ(r["statistics"]["instructionsCompleted"], 7);
    EXPECT_EQ(r["statistics"]["stallCycles"], 1);

    // Rows about a bad value give "until": 0, so that a missing "until" cannot be the reason for
    // the refusal. The two rows without it have valid bounds instead. 1e300 is above 0 and is
    // refused all the same, so the value has an upper limit too.
    const std::pair<std::string, std::string_view> bad[] = {
        {R"({"until": 0, "maxCpi": 0})", "maxCpi: must be a number above 0 such as 1.5, not 0"},
        {R"({"until": 0, "maxCpi": -1.5})", "maxCpi: must be a number above 0"},
        {R"({"until": 0, "maxCpi": "1.5"})", "maxCpi: must be a number above 0 such as 1.5, not \"1.5\""},
        {R"({"until": 0, "maxCpi": 1e300})", "maxCpi: must be a number above 0"},
        {R"({"maxCpi": 1.5})", "maxCpi: needs \"until\""},
        {R"({"until": 0, "maxStallCycles": -1})", "maxStallCycles: -1 is not a whole number from 0 to 2147483647"},
        {R"({"until": 0, "maxStallCycles": 1.5})", "maxStallCycles: 1.5 is not a whole number"},
        {R"({"maxStallCycles": 1})", "maxStallCycles: needs \"until\""},
    };
    for (const auto& [text, error] : bad) {
        SCOPED_TRACE(text);
        const ExpectationParse parsed = parseExpectation(text);
        // These errors come from the parser alone, before any program is assembled or run.
        EXPECT_FALSE(parsed.expectation);
        EXPECT_NE(parsed.error.find(error), std::string::npos) << parsed.error;
    }
}

}  // namespace
}  // namespace velatrix::cli
