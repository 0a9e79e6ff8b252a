// velatrix-cli run --break / --watch and --format: a run ends at the first
// cycle that meets a stop (found independently by stepping plain runs), says
// why, and the number formats change only the values of the text blocks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "cli/CliRun.h"

namespace velatrix::cli {
namespace {

using nlohmann::json;
using testing::finalBlock;
using testing::kForwardingProgram;

using testing::kCountdown;

// Holds what one in-process run gives back: the exit status and the text written to each of the
// two streams, kept apart so that a test can require one to be empty while it searches the other.
struct Outcome {
    int status = 0;
    std::string out, err;
};

Outcome run(std::string_view source, RunOptions options) {
    std::ostringstream out, err;
    const int status = runSource("test.s", source, options, out, err);
    return {status, out.str(), err.str()};
}

// Runs with JSON output and parses the single document it prints. A run that fails is reported
// through EXPECT_EQ, since ASSERT cannot be used in a function that returns a value; the parse
// still follows and throws if the output is not valid JSON.
json runJson(std::string_view source, std::int32_t cycles, std::vector<std::string> breaks = {},
             std::vector<std::string> watches = {}) {
    RunOptions options;
    options.cycles = cycles;
    options.json = true;
    options.breaks = std::move(breaks);
    options.watches = std::move(watches);
    const Outcome r = run(source, options);
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out);
}

// The first cycle k (1..limit) after which `holds` is true of the plain run
// of k cycles compared with that of k - 1; 0 when none is.
std::int32_t firstCycle(std::string_view source, std::int32_t limit,
                        const std::function<bool(const json& before, const json& after)>& holds) {
    // State before any cycle. It serves only as the left side of the first comparison, so a
    // condition that already holds at cycle 0 is not reported until it is seen after cycle 1.
    json before = runJson(source, 0);
    for (std::int32_t k = 1; k <= limit; ++k) {
        json after = runJson(source, k);
        if (holds(before, after)) return k;
        // The state after cycle k becomes the state before cycle k + 1, so each step costs one new
        // run, although that run starts again from cycle 0.
        before = std::move(after);
    }
    return 0;
}

TEST(RunStops, EndTheRunAtTheFirstCycleThatMeetsThemAndSayWhy) {
    // Looks at the later state alone, whereas registerChanges needs both. The value is captured by
    // copy because the returned lambda outlives the call that made it.
    const auto pcIs = [](std::int32_t pc) { return [pc](const json&, const json& a) { return a["pc"] == pc; }; };
    const auto registerChanges = [](int r) {
        return [r](const json& b, const json& a) { return a["registers"][r] != b["registers"][r]; };
    };
    struct Case {
        std::string_view source;
        std::vector<std::string> breaks, watches;
        std::function<bool(const json&, const json&)> expected;
        std::string reason;
    };
    // Break addresses may be labels, decimal or hexadecimal: 0x18 is 1 * 16 + 8 = 24, the address
    // of end. With several breakpoints, any one suffices: 1000 is accepted but not reached, so
    // loop at 8 ends that run. Watch address 8 is a byte address, hence word 8 / 4 = 2 of
    // dataWords. The %r1=-1 case has a condition that is never true, to cover a stop that is not
    // met.
    const Case cases[] = {
        {kCountdown, {"end"}, {}, pcIs(24), "breakpoint"},
        {kCountdown, {"0x18"}, {}, pcIs(24), "breakpoint"},
        {kCountdown, {"1000", "loop"}, {}, pcIs(8), "breakpoint"},
        {kCountdown, {}, {"%r2"}, registerChanges(2), "watch"},
        {kCountdown, {}, {"%r2=12"}, [](const json&, const json& a) { return a["registers"][2] == 12; }, "watch"},
        {kCountdown, {}, {"%r1=-1"}, [](const json&, const json&) { return false; }, "cycles"},
        {kForwardingProgram, {}, {"8"}, [](const json& b, const json& a) { return a["dataWords"][2] != b["dataWords"][2]; },
         "watch"},
        // A watched change and a breakpoint in one cycle (the fifth: the
        // first add writes back as the PC reaches 20): the change is named.
        {kCountdown, {"20"}, {"%r1"},
         [=](const json& b, const json& a) { return registerChanges(1)(b, a) && pcIs(20)(b, a); }, "watch"},
    };
    constexpr std::int32_t kLimit = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.breaks) + " " + ::testing::PrintToString(c.watches));
        const json doc = runJson(c.source, kLimit, c.breaks, c.watches);
        const std::int32_t expected = firstCycle(c.source, kLimit, c.expected);
        EXPECT_EQ(doc["stopReason"], c.reason);
        // firstCycle gives 0 when the condition never holds within the limit, and the run must
        // then have used all 40 cycles.
        EXPECT_EQ(doc["cyclesExecuted"], expected == 0 ? kLimit : expected);
        EXPECT_EQ(doc.contains("stop"), c.reason != "cycles");
        // The state is that of a plain run of as many cycles.
        json plain = runJson(c.source, doc["cyclesExecuted"]);
        // The keys that describe the stop, and the notices, may differ between the two runs, so
        // they are removed from both copies before the rest is compared. Erasing a key that is
        // absent does nothing.
        json stopped = doc;
        for (const char* key : {"stopReason", "stop", "notices"}) {
            stopped.erase(key);
            plain.erase(key);
        }
        EXPECT_EQ(stopped, plain);
    }
}

TEST(RunStops, TextAndJsonLinesSayWhereAndWhyTheRunStopped) {
    RunOptions options;
    options.cycles = 40;
    options.breaks = {"end"};
    const Outcome text = run(kCountdown, options);
    ASSERT_EQ(text.status, 0) << text.err;
    // The count is read from the output instead of being written here, so this test checks only
    // that the two blocks agree; the test above checks the number itself.
    const std::string cycles = finalBlock(text.out, "Cycles Executed").at(0);
    EXPECT_EQ(finalBlock(text.out, "Stop"), std::vector<std::string>{"breakpoint at 24, after cycle " + cycles});
    EXPECT_LT(text.out.find("=== Cycles Executed ==="), text.out.find("=== Stop ==="));

    // A watch that does not fire within 3 cycles still yields a Stop block, which then names the
    // cycle limit as the reason.
    options.breaks.clear();
    options.cycles = 3;
    options.watches = {"%r9"};
    EXPECT_EQ(finalBlock(run(kCountdown, options).out, "Stop"), std::vector<std::string>{"cycles: all 3 run"});

    options.jsonLines = true;
    const Outcome lines = run(kCountdown, options);
    // Takes the last line of the output. The search starts at size - 2 to step over the final
    // newline: for "a\nb\n", of size 4, it starts at 2, finds the newline at 1 and cuts from 2,
    // leaving b.
    const json state = json::parse(lines.out.substr(lines.out.rfind('\n', lines.out.size() - 2) + 1));
    EXPECT_EQ(state["stopReason"], "cycles");

    options = RunOptions{};  // without stops, no trace of them
    options.json = true;
    EXPECT_FALSE(json::parse(run(kCountdown, options).out).contains("stopReason"));
}

// Each bad value must give the usage status, leave standard output empty and name the option with
// its value in the error text. The expected text is matched as a substring, so a short entry fixes
// only the option and value, and a longer one the explanation too.
TEST(RunStops, BadValuesAreArgumentErrorsThatNameThem) {
    struct Case {
        std::vector<std::string> breaks, watches;
        std::string mentions;
    };
    const Case cases[] = {
        {{"nowhere"}, {}, "--break nowhere: no such label"},
        {{"6"}, {}, "--break 6: not an instruction address"},
        {{"10000"}, {}, "--break 10000"},
        {{"-4"}, {}, "--break -4"},
        {{"0x"}, {}, "--break 0x"},
        {{}, {"%r32"}, "--watch %r32: not a register"},
        {{}, {"%rx"}, "--watch %rx"},
        {{}, {"2"}, "--watch 2: not a register (%r0 to %r31) or a data word address"},
        {{}, {"%r1="}, "--watch %r1=: the value after = is not a number"},
        {{}, {"%r1=99999999999"}, "--watch %r1=99999999999: the value after = is out of range (-2147483648 to "
                                  "2147483647, or 0x0 to 0xFFFFFFFF)"},
        {{}, {"%r1=0x100000000"}, "--watch %r1=0x100000000: the value after = is out of range"},
        {{"99999999999"}, {}, "--break 99999999999: not an instruction address"},
        {{}, {"loop"}, "--watch loop"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.breaks = c.breaks;
        options.watches = c.watches;
        const Outcome r = run(kCountdown, options);
        EXPECT_EQ(r.status, kExitUsage) << c.mentions;
        EXPECT_EQ(r.out, "") << c.mentions;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    }
}

// Every format keeps the blocks' lines, in number and order, with the same
// value as the line's last token; binary is the default output itself.
TEST(RunFormat, ChangesOnlyTheValuesOfTheTextBlocks) {
    RunOptions options;
    options.cycles = 7;
    const Outcome binary = run(kForwardingProgram, options);
    options.format = NumberFormat::Binary;
    EXPECT_EQ(run(kForwardingProgram, options).out, binary.out);

    // With no space in the line, find_last_of gives npos, and adding 1 wraps it to 0, so the whole
    // line is the token.
    const auto lastToken = [](const std::string& line) { return line.substr(line.find_last_of(' ') + 1); };
    // Brings every format to the same signed 32-bit value so that they can be compared. For a word
    // with all bits set, 0xFFFFFFFF and 4294967295 both pass through stoul and the cast to become
    // -1, which is what the signed format reads directly.
    const auto valueOf = [](const std::string& token, NumberFormat format) -> std::int64_t {
        switch (format) {
            case NumberFormat::Binary: return static_cast<std::int32_t>(std::stoul(token, nullptr, 2));
            case NumberFormat::Hexadecimal: return static_cast<std::int32_t>(std::stoul(token.substr(2), nullptr, 16));
            case NumberFormat::Signed: return std::stol(token);
            case NumberFormat::Unsigned: return static_cast<std::int32_t>(std::stoul(token));
        }
        return 0;
    };
    for (const NumberFormat format : {NumberFormat::Hexadecimal, NumberFormat::Signed, NumberFormat::Unsigned}) {
        options.format = format;
        const Outcome other = run(kForwardingProgram, options);
        ASSERT_EQ(other.status, 0) << other.err;
        for (const char* block : {"Registers", "Data Memory: Word List", "Instruction Memory"}) {
            SCOPED_TRACE(block);
            const std::vector<std::string> a = finalBlock(binary.out, block), b = finalBlock(other.out, block);
            // Must be an ASSERT: the loop below indexes b by the size of a.
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                // The blank test comes first because back() may not be called on an empty string.
                if (a[i].find_first_not_of(" ") == std::string::npos || a[i].back() == ':') {
                    EXPECT_EQ(b[i], a[i]);  // headings and blank lines
                    continue;
                }
                EXPECT_EQ(valueOf(lastToken(b[i]), format), valueOf(lastToken(a[i]), NumberFormat::Binary)) << b[i];
            }
        }
        // Rebuilding the line from its own last token shows that the label and the two spaces
        // after it stay the same, with no padding added before the value in any format.
        EXPECT_EQ(finalBlock(other.out, "Registers").at(5), "%r3  " + lastToken(finalBlock(other.out, "Registers").at(5)));
        EXPECT_EQ(finalBlock(other.out, "Data Memory: Word List").at(2).substr(0, 5), "   8:");
        EXPECT_EQ(finalBlock(other.out, "Cycles Executed"), finalBlock(binary.out, "Cycles Executed"));
    }
}

}  // namespace
}  // namespace velatrix::cli
