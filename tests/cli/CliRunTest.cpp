// In-process tests of velatrix-cli's commands (runCli, runSource,
// assembleSource) and of the Char Format rendering.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CliTestSupport.h"
#include "cli/CliRun.h"
#include "display/NumberText.h"
#include "Version.h"

namespace velatrix::cli {
namespace {

using testing::finalBlock;
using testing::kForwardingProgram;
using testing::kCountdown;

// What both helpers below hand back: the exit status and the two captured streams. They are kept
// apart so that a test can tell output from diagnostics, which matters where a warning must not
// disturb JSON on the output stream.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Takes the whole route of a command line, from option parsing to exit status, without starting a
// process. The program name is put in front, so callers pass only what a user types after it.
CliResult cli(std::initializer_list<std::string> args) {
    std::vector<std::string> words{"velatrix-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    // The pointers refer to the strings in words, so words must be complete before the first
    // c_str() and must outlive the call to runCli. Appending to it inside this loop could move the
    // strings and leave earlier pointers dangling.
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

// Skips option parsing and the file system and passes the options straight to runSource, so limits
// that hold here are enforced by runSource itself. The fixed name "prog.s" is what diagnostics
// carry, which is why expected messages start with "prog.s:3:".
CliResult runText(std::string_view source, const RunOptions& options) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runSource("prog.s", source, options, out, err);
    return {status, out.str(), err.str()};
}

// A scratch directory for files the tests write; removed afterwards.
class CliFilesTest : public ::testing::Test {
protected:
    // The directory name joins the test name and the process id, so tests running at the same time
    // in separate processes do not write into or remove each other's files. GoogleTest supplies
    // the current test's info only while a test runs, hence the work is done here.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("velatrix-cli-test-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    // GoogleTest calls this after a failed ASSERT as well, so a test that stops early still has
    // its directory removed.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Binary mode keeps the line ends exactly as given; several tests compare bytes with mixed LF
    // and CR LF. The stream is closed by its destructor on return, so the content is complete
    // before a caller hands the path to a command.
    std::string write(const std::string& name, std::string_view content) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream file(path, std::ios::binary);
        file << content;
        return path.string();
    }
    // Only forms the path and creates nothing. Tests use it for output files still to be written,
    // and also for names that must not exist, such as "missing.s".
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST(CharFormatDisplay, PrintableBytesStayAndOthersBecomeDots) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A CR LF pair separates lines, so n pairs give n + 1 lines. In the case with LF, CR, LF the
    // first LF has no CR before it and becomes a dot, then the pair ends that line. Among single
    // bytes, '~' and the space stay as they are, while the tab, DEL and the bytes 0x80 and 0xFF
    // become one dot each.
    const Case cases[] = {
        {"", {}},
        {"ABC", {"ABC"}},
        {"Hi\r\nthere", {"Hi", "there"}},
        {"end\r\n", {"end", ""}},
        {"a\nb\rc", {"a.b.c"}},         // a lone LF or CR is no line break
        {"\n\r\n", {".", ""}},           // LF, then a CR LF pair
        {"\t~\x7f\x80\xff ", {".~... "}},  // tab, DEL and bytes from 128 on
        {"\r\n\r\n", {"", "", ""}},
    };
    for (const Case& c : cases) {
        // PrintToString escapes control bytes, so a failure message shows which case failed
        // instead of sending raw CR and LF to the terminal.
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(charFormatDisplayLines(c.bytes), c.lines);
    }
}

TEST(RunSource, ForwardingProgramTextOutputShowsTheResults) {
    RunOptions options;
    options.cycles = 12;
    const CliResult r = runText(kForwardingProgram, options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<std::string> registers = finalBlock(r.out, "Registers");
    // The block has two lines ahead of the 32 registers, so register i is at index 2 + i. The size
    // is asserted first because the loop indexes without a bounds check.
    ASSERT_EQ(registers.size(), 34u);
    // Registers 0 to 5 in order. The program's adds make 5 and 7, their sum 12 goes to register 3,
    // travels through data memory at byte address 8 into register 4, and the last add makes 12 + 1
    // = 13.
    const std::uint32_t expected[] = {0, 5, 7, 12, 12, 13};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(registers[2 + i], binaryWord(expected[i])) << "register " << i;
    }
    const std::vector<std::string> words = finalBlock(r.out, "Data Memory: Word List");
    ASSERT_EQ(words.size(), 100u);
    // The list holds one line per 4-byte word, so index 2 is byte address 2 * 4 = 8.
    EXPECT_EQ(words[2], binaryWord(12));  // byte address 8
    EXPECT_EQ(finalBlock(r.out, "Cycles Executed"), std::vector<std::string>{"12"});
    EXPECT_EQ(finalBlock(r.out, "Instruction Memory").size(), 8u);
    EXPECT_EQ(finalBlock(r.out, "Pipeline Registers").size(), 40u);
    // With the default period each cycle's events are done before the clock edge, so nothing is
    // left pending when the run ends.
    EXPECT_TRUE(finalBlock(r.out, "Event Manager").empty());
    // Only the 12 shows, as one dot: the zero bytes that fill the rest of data memory leave no
    // mark in this block.
    EXPECT_EQ(finalBlock(r.out, "Data Memory: Char Format"), std::vector<std::string>{"."});  // the byte 12
}

TEST(RunSource, TextOutputHasTheSevenBlocksInOrder) {
    const CliResult r = runText(kForwardingProgram, RunOptions{});
    ASSERT_EQ(r.status, kExitOk);
    std::vector<std::string> headings;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a test for a prefix. Collecting the headings this way checks their order and also
        // catches an extra or repeated block, which a search for each heading would miss.
        if (line.rfind("=== ", 0) == 0) {
            headings.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "=== Registers ===",          "=== Pipeline Registers ===", "=== Data Memory: Word List ===",
        "=== Data Memory: Char Format ===", "=== Instruction Memory ===", "=== Event Manager ===",
        "=== Cycles Executed ===",
    };
    EXPECT_EQ(headings, expected);
    EXPECT_EQ(finalBlock(r.out, "Cycles Executed"), std::vector<std::string>{"5"});  // the default
}

TEST(RunSource, ForwardingProgramJsonDocument) {
    RunOptions options;
    options.cycles = 12;
    options.json = true;
    const CliResult r = runText(kForwardingProgram, options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);

    const std::vector<std::string> keys = {"registers", "pc",        "pipeline", "dataWords",       "dataMemory",
                                           "cyclesExecuted", "timeNs", "notices", "instructionWords"};
    for (const std::string& key : keys) {
        EXPECT_TRUE(doc.contains(key)) << key;
    }
    ASSERT_EQ(doc["registers"].size(), 32u);
    EXPECT_EQ(doc["registers"][1], 5);
    EXPECT_EQ(doc["registers"][2], 7);
    EXPECT_EQ(doc["registers"][3], 12);
    EXPECT_EQ(doc["registers"][4], 12);
    EXPECT_EQ(doc["registers"][5], 13);
    // The word list covers just the first 100 words, that is 400 bytes, while dataMemory is the
    // full memory as hexadecimal text: 20000 digits at two per byte are 10000 bytes.
    ASSERT_EQ(doc["dataWords"].size(), 100u);
    EXPECT_EQ(doc["dataWords"][2], 12);
    const std::string memory = doc["dataMemory"];
    ASSERT_EQ(memory.size(), 20000u);
    // 24 digits are the first 12 bytes, or three words. The 0c stands last because a word is
    // stored with its high byte first, so the low byte of the word at address 8 is at address 11.
    EXPECT_EQ(memory.substr(0, 24), "00000000000000000000000c");
    EXPECT_EQ(doc["cyclesExecuted"], 12);
    // 12 cycles at the default of 5 ns each.
    EXPECT_EQ(doc["timeNs"], 60);
    EXPECT_EQ(doc["notices"], nlohmann::json::array());
    EXPECT_EQ(doc["pc"], 28);  // the delay slot of "end: ba end"
    ASSERT_EQ(doc["instructionWords"].size(), 8u);
    EXPECT_EQ(doc["instructionWords"][0], 0x82002005u);  // add %r0, 5, %r1
    // Word index 6 is byte address 24. That agrees with the pc of 28 above, where the delay slot
    // follows the branch.
    EXPECT_EQ(doc["instructionWords"][6], 0x10BFFFFFu);  // ba to itself
}

TEST(RunSource, JsonPipelineKeysAreTheLabelsWithoutTheirColon) {
    RunOptions options;
    options.cycles = 3;
    options.json = true;
    const CliResult r = runText(kForwardingProgram, options);
    ASSERT_EQ(r.status, kExitOk);
    // The ordered type is needed here: plain nlohmann::json sorts its keys, and the comparison of
    // key order below would then say nothing about the order in the document.
    const nlohmann::ordered_json pipeline = nlohmann::ordered_json::parse(r.out)["pipeline"];
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"IFID", {"PC + 4", "Instruction"}},
        {"IDEX",
         {"WBc", "MEMc", "EXc", "PC + 4", "rs1,d", "rs2,d", "CWP", "rs1,n", "rs2,n", "rd,n", "imm field",
          "sethi imm"}},
        {"EXMEM", {"WBc", "MEMc", "ALU out", "MemDataIn", "CWP", "rd,n", "Sethi imm"}},
        {"MEMWB", {"WBc", "Memdataout", "ALUsrc2", "CWP", "rd,n"}},
    };
    ASSERT_EQ(pipeline.size(), expected.size());
    for (const auto& [name, labels] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pipeline.contains(name));
        std::vector<std::string> keys;
        for (const auto& item : pipeline[name].items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys, labels);  // in window order
    }
    // After 3 cycles the third add is in decode, the second in execute and
    // the first in memory.
    EXPECT_EQ(pipeline["IFID"]["Instruction"], static_cast<std::int32_t>(0x86004002u));
    // The word in IFID was fetched from address 8, so its PC + 4 is 12. The next stages fit the
    // same program: the second add has destination 2 and immediate 7 in IDEX, and the first add's
    // 0 + 5 is the ALU output in EXMEM.
    EXPECT_EQ(pipeline["IFID"]["PC + 4"], 12);
    EXPECT_EQ(pipeline["IDEX"]["rd,n"], 2);
    EXPECT_EQ(pipeline["IDEX"]["imm field"], 7);
    EXPECT_EQ(pipeline["EXMEM"]["ALU out"], 5);
}

// While the notice for nanosecond k is shown, the Event Manager list holds
// the events pending after nanosecond k - 1.
constexpr std::string_view kFirstCycleByNanosecond =
    "Time starting ( in nanoseconds ) :1\n"
    "=== Event Manager ===\n"
    "Time starting ( in nanoseconds ) :2\n"
    "=== Event Manager ===\n"
    "Instruction Memory ,2\n"
    "IFID ,1\n"
    "Time starting ( in nanoseconds ) :3\n"
    "=== Event Manager ===\n"
    "Instruction Memory ,2\n"
    "Time starting ( in nanoseconds ) :4\n"
    "=== Event Manager ===\n"
    "IFID ,3\n"
    "Time starting ( in nanoseconds ) :5\n"
    "=== Event Manager ===\n"
    "=== Registers ===\n";

// Runs one cycle nanosecond by nanosecond, as text and as JSON. The expected text ends with the
// Registers heading, so the comparison also proves that the windows follow the fifth notice
// directly, with nothing in between.
TEST(RunSource, NanosecondsShowTheEventManagerAtEachNotice) {
    RunOptions options;
    options.cycles = 1;
    options.nanoseconds = true;
    const CliResult r = runText(kForwardingProgram, options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // Only the beginning is compared, as the windows after it are covered by other tests. The
    // final Event Manager block is checked separately below and is empty, because the last pending
    // event is handled within the 5 ns.
    EXPECT_EQ(r.out.substr(0, kFirstCycleByNanosecond.size()), kFirstCycleByNanosecond);
    EXPECT_EQ(finalBlock(r.out, "Cycles Executed"), std::vector<std::string>{"1"});
    EXPECT_EQ(finalBlock(r.out, "Pipeline Registers").at(0), "PC : " + binaryWord(4));
    EXPECT_TRUE(finalBlock(r.out, "Event Manager").empty());

    options.json = true;
    const CliResult j = runText(kForwardingProgram, options);
    ASSERT_EQ(j.status, kExitOk);
    const nlohmann::json doc = nlohmann::json::parse(j.out);
    // In the JSON document the notices are plain strings without the Event Manager lists that the
    // text form prints under them. The extra parentheses are required: the preprocessor does not
    // group by braces and would split the macro's arguments at the commas.
    EXPECT_EQ(doc["notices"], (nlohmann::json{"Time starting ( in nanoseconds ) :1", "Time starting ( in nanoseconds ) :2",
                                              "Time starting ( in nanoseconds ) :3", "Time starting ( in nanoseconds ) :4",
                                              "Time starting ( in nanoseconds ) :5"}));
    EXPECT_EQ(doc["pc"], 4);
}

// Two cycles of 3 ns give 2 * (3 + 1) = 8 notices: three for the nanoseconds and one warning per
// cycle. The nanosecond number is that within the cycle, not the time since the start, so the
// second cycle begins at 1 again.
TEST(RunSource, NanosecondNoticesOfALaterCycleCountFromOneAgain) {
    RunOptions options;
    options.cycles = 2;
    options.nanoseconds = true;
    options.nsPerCycle = 3;
    options.json = true;
    const CliResult r = runText(kForwardingProgram, options);
    ASSERT_EQ(r.status, kExitOk);
    // In 3 ns the fetched word reaches IFID's input only at the end of the
    // third nanosecond, so IFID's evaluation is still pending at each clock
    // edge: every cycle ends with the warning, after its own :1 to :3.
    const std::string warning = "WARNING! Clock period too low.\nEvents remaining in Event Manager!!!";
    const std::vector<std::string> expected = {
        "Time starting ( in nanoseconds ) :1", "Time starting ( in nanoseconds ) :2",
        "Time starting ( in nanoseconds ) :3", warning,
        "Time starting ( in nanoseconds ) :1", "Time starting ( in nanoseconds ) :2",
        "Time starting ( in nanoseconds ) :3", warning,
    };
    EXPECT_EQ(nlohmann::json::parse(r.out)["notices"].get<std::vector<std::string>>(), expected);
}


// At 4 ns the period is too short for the countdown program, and the run goes on with wrong timing
// instead of stopping: the status is still success. The default-period test below is the
// counterpart that shows the right results.
TEST(RunSource, WarningIsPrintedWhereItOccursWithItsLineBreak) {
    RunOptions options;
    options.cycles = 30;
    options.nsPerCycle = 4;
    const CliResult r = runText(kCountdown, options);
    ASSERT_EQ(r.status, kExitOk);
    const std::string warning = "WARNING! Clock period too low.\nEvents remaining in Event Manager!!!\n";
    const std::size_t first = r.out.find(warning);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(first, 0u) << "the warnings come before the windows";
    // Compares the position of the last warning with that of the first window, so all warnings lie
    // before the windows, not just the one found at position 0.
    EXPECT_LT(r.out.rfind(warning), r.out.find("=== Registers ==="));
    // With the decision missing the clock edge the loop runs once more.
    const std::vector<std::string> registers = finalBlock(r.out, "Registers");
    ASSERT_EQ(registers.size(), 34u);
    // With enough time the loop leaves 0, 15 and 5 in these registers. One pass too many takes
    // register 1 below zero to 0xFFFFFFFF and register 3 to 6, while register 2 keeps its 15.
    EXPECT_EQ(registers[2 + 1], binaryWord(0xFFFFFFFFu));
    EXPECT_EQ(registers[2 + 2], binaryWord(15));
    EXPECT_EQ(registers[2 + 3], binaryWord(6));
}

// The same program as in the warning test, with 5 ns in place of 4. That one nanosecond lets the
// decision reach the clock edge in time, so no notice is raised and the loop ends when register 1
// is 0.
TEST(RunSource, DefaultClockPeriodRunsTheLoopWithoutWarnings) {
    RunOptions options;
    options.cycles = 26;
    options.json = true;
    const CliResult r = runText(kCountdown, options);
    ASSERT_EQ(r.status, kExitOk);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["notices"], nlohmann::json::array());
    EXPECT_EQ(doc["registers"][1], 0);
    EXPECT_EQ(doc["registers"][2], 15);
    EXPECT_EQ(doc["registers"][3], 5);
}

// Zero is a valid count and not an error. The program is still assembled and loaded, so the 8
// instruction words are there, while time, cycle count and pc stay at 0.
TEST(RunSource, ZeroCyclesRunsNothing) {
    RunOptions options;
    options.cycles = 0;
    options.json = true;
    const CliResult r = runText(kForwardingProgram, options);
    ASSERT_EQ(r.status, kExitOk);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["timeNs"], 0);
    EXPECT_EQ(doc["cyclesExecuted"], 0);
    EXPECT_EQ(doc["pc"], 0);
    EXPECT_EQ(doc["instructionWords"].size(), 8u);
}

TEST(RunSource, DataSectionShowsInCharFormatWithCrLfAsLineBreak) {
    // 3338 is 13 * 256 + 10, so the word's last two bytes are CR and LF and form the line break
    // between the two texts. Its two leading zero bytes do not show, so the first line ends right
    // after "you".
    const std::string_view source =
        ".data\n"
        "        .ascii \"Hi, you\"\n"  // bytes 0..6
        "        .word 3338\n"          // 0, 0, CR, LF
        "        .ascii \"#2\"\n"
        ".org\n"
        "end:    ba end\n"
        "        add %r0, %r0, %r0\n";
    RunOptions options;
    // Without a cycle no instruction can store anything, so whatever the memory blocks show was
    // put there by loading the data section.
    options.cycles = 0;
    const CliResult r = runText(source, options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(finalBlock(r.out, "Data Memory: Char Format"), (std::vector<std::string>{"Hi, you", "#2"}));
    // The first character goes into the highest byte of the word: 0x48 'H', 0x69 'i', 0x2C ',' and
    // 0x20 for the space.
    EXPECT_EQ(finalBlock(r.out, "Data Memory: Word List").at(0), binaryWord(0x48692C20u));  // "Hi, "
}

TEST(RunSource, AssemblyErrorReportsTheLineAndPrintsNothing) {
    const std::string_view source =
        ".org\n"
        "    add %r0, 1, %r1\n"
        "    mov %r1, %r2\n"
        "    add %r0, 2, %r2\n";
    const CliResult r = runText(source, RunOptions{});
    EXPECT_EQ(r.status, kExitAssemblyError);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error !!\nprog.s:3: this line could not be assembled\n"
              "prog.s:3: \"mov\" is not an instruction of this processor: write add %r0, %r1, %r2\n");
}

TEST(RunSource, BadNumbersAreArgumentErrors) {
    struct Case {
        std::int32_t cycles, nsPerCycle;
    };
    // The period must be from 1 to 100 and the cycles not negative. The last two cases pass both
    // rules but fail on total time: 2147483647 * 2 and 21474837 * 100 = 2147483700 both exceed
    // 2147483647, the largest signed 32-bit number. One cycle fewer in the last case would give
    // 2147483600, which is below it.
    for (const Case c : {Case{-1, 5}, Case{5, 0}, Case{5, 101}, Case{5, -3}, Case{2147483647, 2}, Case{21474837, 100}}) {
        SCOPED_TRACE(std::to_string(c.cycles) + " cycles at " + std::to_string(c.nsPerCycle));
        RunOptions options;
        options.cycles = c.cycles;
        options.nsPerCycle = c.nsPerCycle;
        const CliResult r = runText(kForwardingProgram, options);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

// A stream that takes `room` bytes and then fails, as a full disk does.
class FullDevice : public std::streambuf {
public:
    // The room is counted in bytes over the life of the device and is never given back.
    explicit FullDevice(std::size_t room) : room_(room) {}

protected:
    // Takes a block whole or not at all. With 1000 bytes of room, a block of 600 leaves 400, and a
    // following block of 500 returns 0 and leaves the 400 untouched. An ostream that gets back
    // less than it sent sets its badbit, which is how the failure becomes visible to the writer.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        const auto size = static_cast<std::size_t>(n);
        if (size > room_) {
            return 0;
        }
        room_ -= size;
        return n;
    }
    // No put area is ever set, so each character written singly arrives here, and it must use up
    // room just as blocks do. An eof argument carries no character; it is answered with a value
    // other than eof, which means success.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t room_;
};

// Each way of writing output must notice a failed stream and turn it into an error status, as
// otherwise a cut-off result would look like a finished run. The error stream is separate and
// still works, so the message can be delivered.
TEST(RunSource, AFailedWriteIsAnError) {
    struct Case {
        const char* name;
        bool nanoseconds, json, jsonLines;
    };
    const Case cases[] = {
        {"text notices", true, false, false},
        {"JSON Lines notices", true, false, true},
        {"text windows", false, false, false},
        {"JSON document", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        // The run has to produce more than the 1000 bytes the device takes. 1000 cycles of 1 ns
        // give 1000 nanosecond notices, and the JSON document has 20000 digits of data memory
        // alone.
        options.cycles = 1000;
        options.nsPerCycle = 1;
        options.nanoseconds = c.nanoseconds;
        options.json = c.json;
        options.jsonLines = c.jsonLines;
        FullDevice device(1000);
        std::ostream out(&device);
        std::ostringstream err;
        EXPECT_EQ(runSource("prog.s", kForwardingProgram, options, out, err), kExitUsage);
        EXPECT_EQ(err.str().rfind("velatrix-cli: cannot write to standard output", 0), 0u) << err.str();
    }
}

// --json keeps the first kMaxJsonNotices notices; past the cap it adds the
// count of those left out after "notices". Up to the cap the document is as
// it always was, without the extra key.
TEST(RunSource, JsonKeepsNoticesUpToItsCapAndCountsTheRest) {
    // The counts in this test rest on the cap: 100 cycles of 100 ns give exactly 10000 notices,
    // which still fit, and 103 cycles give 10300. Changing the constant must stop the build here,
    // since the cycle numbers below would no longer straddle the cap.
    static_assert(kMaxJsonNotices == 10000, "the cases below count 100 notices per cycle");
    for (const std::int32_t cycles : {100, 103}) {
        SCOPED_TRACE(cycles);
        RunOptions options;
        options.cycles = cycles;
        options.nsPerCycle = 100;  // long enough for every cycle: no warnings
        options.nanoseconds = true;
        options.json = true;
        const CliResult r = runText(kForwardingProgram, options);
        ASSERT_EQ(r.status, kExitOk) << r.err;
        const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(r.out);
        ASSERT_EQ(doc["notices"].size(), kMaxJsonNotices);
        // Holds for both runs, because the cap falls exactly on the last nanosecond of cycle 100.
        // The notices kept are the earliest ones; keeping the latest would not change this entry,
        // but the dropped count and the key order below pin down the rest.
        EXPECT_EQ(doc["notices"].back(), "Time starting ( in nanoseconds ) :100");
        std::vector<std::string> keys;
        for (const auto& item : doc.items()) {
            keys.push_back(item.key());
        }
        std::vector<std::string> expected = {"registers", "pc", "pipeline", "dataWords", "dataMemory",
                                             "cyclesExecuted", "timeNs", "notices", "instructionWords"};
        if (cycles > 100) {
            // Position 8 is just behind the eight keys that end with "notices" and before
            // "instructionWords". For 103 cycles the value is (103 - 100) * 100 = 300.
            expected.insert(expected.begin() + 8, "noticesDropped");
            EXPECT_EQ(doc["noticesDropped"], (cycles - 100) * 100);
        }
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(doc["cyclesExecuted"], cycles);
    }
}

// --jsonl: a line per notice as it occurs (with the Event Manager list for
// nanosecond notices), then the --json document on one line without its
// notices.
TEST(RunSource, JsonLinesStreamTheNoticesThenTheState) {
    // Parses each line as a document of its own. A line break inside one of the objects would
    // leave a fragment that does not parse, and the exception would fail the test.
    const auto parseLines = [](const std::string& text) {
        std::vector<nlohmann::ordered_json> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::ordered_json::parse(line));
        }
        return lines;
    };
    RunOptions options;
    options.cycles = 1;
    options.nanoseconds = true;
    options.jsonLines = true;
    const CliResult ns = runText(kForwardingProgram, options);
    ASSERT_EQ(ns.status, kExitOk) << ns.err;
    const std::vector<nlohmann::ordered_json> lines = parseLines(ns.out);
    // Five nanosecond notices and one final line with the state.
    ASSERT_EQ(lines.size(), 6u);
    // Comparing the dumped text, not the parsed value, also fixes the order of the keys. The list
    // is the one pending after nanosecond 1, the same that the text form prints under notice 2.
    EXPECT_EQ(lines[1].dump(),
              R"({"notice":"Time starting ( in nanoseconds ) :2","eventManager":["Instruction Memory ,2","IFID ,1"]})");
    EXPECT_EQ(lines[4].dump(), R"({"notice":"Time starting ( in nanoseconds ) :5","eventManager":[]})");

    options = RunOptions{};
    options.cycles = 30;
    options.nsPerCycle = 4;
    options.json = true;
    // The JSON document of the same run serves as the reference for the streamed form, so the
    // expected warnings need not be written out. The 4 ns period makes sure that there are some.
    const nlohmann::ordered_json whole = nlohmann::ordered_json::parse(runText(kCountdown, options).out);
    options.json = false;
    options.jsonLines = true;
    const CliResult warnings = runText(kCountdown, options);
    ASSERT_EQ(warnings.status, kExitOk) << warnings.err;
    std::vector<nlohmann::ordered_json> streamed = parseLines(warnings.out);
    ASSERT_FALSE(streamed.empty());
    nlohmann::ordered_json state = streamed.back();
    // The last line is the state and not a notice. It has to be taken off before the remaining
    // lines are counted against the document's notices.
    streamed.pop_back();
    ASSERT_EQ(streamed.size(), whole["notices"].size());
    for (std::size_t i = 0; i < streamed.size(); ++i) {
        // A warning carries only its text. The eventManager key belongs to nanosecond notices, and
        // an extra key here would make the objects differ.
        EXPECT_EQ(streamed[i], (nlohmann::ordered_json{{"notice", whole["notices"][i]}}));
    }
    nlohmann::ordered_json withoutNotices = whole;
    withoutNotices.erase("notices");
    EXPECT_EQ(state, withoutNotices);
}

TEST(AssembleSource, SourceThenTheBinaryListing) {
    const std::string source = "# two words\r\n.org\r\n  add %r1, %r2, %r3\r\n  sub %r5, %r6, %r7";
    std::string listing;
    std::ostringstream err;
    ASSERT_EQ(assembleSource("two.s", source, listing, err), kExitOk);
    // The listing is the source byte for byte, two line ends, and then a line end before each
    // word. So three line ends stand before the first word, one before the second and none after
    // the last. The source here has no line end of its own, which shows that none is added or
    // assumed.
    EXPECT_EQ(listing, source + "\r\n\r\n\r\n" + binaryWord(0x86004002u) + "\r\n" + binaryWord(0x8E214006u));
    EXPECT_EQ(err.str(), "");
}

TEST(AssembleSource, NoCodeSectionGivesTwoLineEnds) {
    // Text without .org holds no code, even if it contains an instruction, and that is not an
    // error. The listing then stops after its two fixed line ends, as there is no word to put a
    // third one before.
    for (const std::string source : {"", "add %r1, %r2, %r3\n", ".data\n.word 5\n"}) {
        SCOPED_TRACE(source);
        std::string listing;
        std::ostringstream err;
        ASSERT_EQ(assembleSource("x.s", source, listing, err), kExitOk);
        EXPECT_EQ(listing, source + "\r\n\r\n");
    }
}

// A file saved with its listing assembles, and its listing is replaced, not
// repeated: assembling the output again gives the same output.
// --narrate: one line per cycle in words in place of the windows, and the
// reason when a breakpoint ends the run.
TEST(RunSource, NarrateDescribesEachCycle) {
    RunOptions options;
    options.cycles = 7;
    options.narrate = true;
    const CliResult r = runText(kForwardingProgram, options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // Counting line breaks shows that there is exactly one line per cycle and no heading or blank
    // line besides.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7);
    EXPECT_EQ(r.out.rfind("After cycle 1 (5 ns). During it: fetch add %r0, 5, %r1 (address 0);", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("After cycle 7 (35 ns)"), std::string::npos);
    EXPECT_EQ(r.out.find("=== Registers ==="), std::string::npos);
    // 24 is the address of the branch to itself, which the program reaches long before cycle 100.
    // The raised limit makes sure that the breakpoint ends the run and not the cycle count.
    options.breaks = {"24"};
    options.cycles = 100;
    const CliResult stopped = runText(kForwardingProgram, options);
    EXPECT_NE(stopped.out.find("\nStopped: breakpoint at 24"), std::string::npos) << stopped.out;
}

TEST(AssembleSource, AListedFileGetsItsListingReplaced) {
    const std::string source = ".org\nadd %r0, 5, %r1\nadd %r1, 1, %r2\n";
    std::string once;
    std::ostringstream err;
    ASSERT_EQ(assembleSource("p.s", source, once, err), kExitOk);
    std::string twice;
    // The first output goes back in as source. The assembler must tell the listing's binary words
    // from code: taken as instructions they would be errors, and taken as plain text they would be
    // followed by a second listing.
    ASSERT_EQ(assembleSource("p.s", once, twice, err), kExitOk);
    EXPECT_EQ(twice, once);
    EXPECT_EQ(once.substr(0, source.size()), source);
    EXPECT_EQ(err.str(), "");
}

// A full label table is not a bad line: the limit is named instead; and a
// warning names its line.
TEST(AssembleSource, LimitsAndWarningsAreNamed) {
    std::string labels = ".org\n";
    for (int k = 0; k < 201; ++k) labels += "l" + std::to_string(k) + ":\n";
    std::string listing;
    std::ostringstream err;
    EXPECT_EQ(assembleSource("labels.s", labels, listing, err), kExitAssemblyError);
    EXPECT_EQ(err.str(),
              "Error !!\nlabels.s:202: the label table is full: a program has at most 200 labels, and \"l200\" would "
              "be one more\n");
    std::ostringstream warned;
    // A warning leaves the status at success, unlike the full label table above. The reading of
    // "0x10" stops at the x and yields 0, so the program would silently use another value than the
    // one written if nothing were said.
    EXPECT_EQ(assembleSource("w.s", ".org\nadd %r0, 0x10, %r1\n", listing, warned), kExitOk);
    EXPECT_EQ(warned.str(), "w.s:2: warning: \"0x10\" reads as 0: numbers are decimal here\n");
}

TEST(AssembleSource, ErrorWritesNoListing) {
    // The marker text shows that the caller's string is left alone on failure. The listing is
    // assigned only on success, so a caller cannot pick up half a listing.
    std::string listing = "untouched";
    std::ostringstream err;
    EXPECT_EQ(assembleSource("bad.s", ".org\nADD %r1, %r2, %r3\n", listing, err), kExitAssemblyError);
    EXPECT_EQ(listing, "untouched");
    EXPECT_EQ(err.str(),
              "Error !!\nbad.s:2: this line could not be assembled\n"
              "bad.s:2: \"ADD\" is not an instruction of this processor: mnemonics are written in lower case, \"add\"\n");
}

TEST_F(CliFilesTest, AssembleKeepsTheFileBytesExactly) {
    const std::string source = ".org\r\n\tadd %r1, -1, %r3\n";  // mixed line ends, a tab
    const std::string file = write("mixed.s", source);
    const CliResult r = cli({"assemble", file});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // The source already ends in LF, and the listing's CR LF pairs follow it unchanged. The
    // immediate -1 fills the low 13 bits of the word: 0x7FFF is 0x6000 from the other fields plus
    // 0x1FFF.
    EXPECT_EQ(r.out, source + "\r\n\r\n\r\n" + binaryWord(0x86007FFFu));
}

TEST_F(CliFilesTest, AssembleWritesToTheOutputFile) {
    const std::string file = write("one.s", ".org\njmpl %r31, %r0\n");
    const std::string output = path("one.lst");
    const CliResult r = cli({"assemble", file, "-o", output});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream in(output, std::ios::binary);
    // The parentheses around the first iterator keep this from being read as the declaration of a
    // function. The file is opened in binary mode so that the CR LF line ends can be compared as
    // written.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, ".org\njmpl %r31, %r0\n\r\n\r\n\r\n" + binaryWord(0x81C7C000u));
}

TEST_F(CliFilesTest, AssemblyErrorLeavesTheOutputFileUnwritten) {
    const std::string file = write("bad.s", ".org\nnop\n");
    const std::string output = path("bad.lst");
    const CliResult r = cli({"assemble", file, "-o", output});
    EXPECT_EQ(r.status, kExitAssemblyError);
    EXPECT_NE(r.err.find("Error !!"), std::string::npos);
    EXPECT_NE(r.err.find(":2:"), std::string::npos);
    // The output file must not even be created when assembly fails, so an earlier listing under
    // that name would not be emptied by a failed attempt either.
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Joins the file reader, the option parser and the run, and expects the same results as the direct
// runSource tests of this program.
TEST_F(CliFilesTest, RunFromAFile) {
    const std::string file = write("fw.s", kForwardingProgram);
    const CliResult r = cli({"run", file, "--cycles", "12", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["registers"][5], 13);
    EXPECT_EQ(doc["dataWords"][2], 12);
}

TEST_F(CliFilesTest, BadInputIsAnArgumentError) {
    const std::string good = write("good.s", kForwardingProgram);
    std::filesystem::create_directories(path("adir"));
    // The two sizes lie on either side of the limit: 1048576 bytes, which is 2 to the power of 20,
    // are refused and one byte fewer is accepted. A file of '#' is one long comment, so only its
    // size can cause the refusal.
    const std::string big = write("big.s", std::string(1048576, '#'));
    const std::string justFits = write("fits.s", std::string(1048575, '#'));
    struct Case {
        std::vector<std::string> args;
        std::string errorMentions;
    };
    // Each entry gives the words after the program name and a piece of the message that must
    // appear. The upper bound of --at-ns follows the clock period: 5 by default, so 6 is refused,
    // and 3 with --ns-per-cycle 3, so 4 is refused. 2147483647 cycles are refused because of the
    // total time at 5 ns each.
    const std::vector<Case> cases = {
        {{}, "subcommand"},
        {{"frobnicate"}, ""},
        {{"run"}, "FILE"},
        {{"run", path("missing.s")}, "no such file"},
        {{"run", path("adir")}, "directory"},
        {{"run", big}, "too large"},
        {{"assemble", path("missing.s")}, "no such file"},
        {{"assemble", path("adir")}, "directory"},
        {{"assemble", big}, "too large"},
        {{"assemble", good, "-o", path("adir")}, "cannot be written"},
        {{"assemble", good, "-o", ""}, "--output: the path is empty"},
        {{"disassemble", good, "-o", ""}, "--output: the path is empty"},
        // Every output file option refuses an empty path alike.
        {{"run", good, "--vcd", ""}, "--vcd: the path is empty"},
        {{"run", good, "--vcd", path("x.vcd"), "--gtkw", ""}, "--gtkw: the path is empty"},
        {{"run", good, "--svg", ""}, "--svg: the path is empty"},
        {{"run", good, "--cache-trace", ""}, "--cache-trace: the path is empty"},
        {{"run", good, "--cycles", "-1"}, "not in range"},
        {{"run", good, "--cycles", "abc"}, "--cycles: Value abc is not a number"},
        {{"run", good, "--cycles", "5x"}, "not a number"},
        {{"run", good, "--cycles", "0x10"}, "not a number"},
        {{"run", good, "--cycles", "0b11"}, "not a number"},
        {{"run", good, "--cycles", "1e3"}, "not a number"},
        {{"run", good, "--cycles", " 5"}, "not a number"},
        {{"run", good, "--cycles", ""}, "not a number"},
        {{"run", good, "--cycles", "-"}, "not a number"},
        {{"run", good, "--cycles", "99999999999"}, "not in range"},
        {{"run", good, "--cycles", "-99999999999999999999"}, "not in range"},
        {{"run", good, "--cycles"}, ""},
        {{"run", good, "--ns-per-cycle", "0"}, "--ns-per-cycle: Value 0 not in range 1 to 100"},
        {{"run", good, "--ns-per-cycle", "101"}, "not in range"},
        {{"run", good, "--ns-per-cycle", "0x10"}, "not a number"},
        {{"run", good, "--json", "--jsonl"}, "excludes"},
        {{"run", good, "--cycles", "2147483647"}, "range"},
        {{"run", good, "--bogus"}, ""},
        {{"run", good, "extra.s"}, ""},
        {{"run", good, "--svg"}, "--svg"},
        {{"run", good, "--svg", path("adir")}, "cannot be written"},
        {{"run", good, "--at-ns", "2"}, "--svg"},
        {{"run", good, "--svg", path("s.svg"), "--at-ns", "0"}, "--at-ns"},
        {{"run", good, "--svg", path("s.svg"), "--at-ns", "6"}, "from 1 to the 5 nanoseconds"},
        {{"run", good, "--svg", path("s.svg"), "--ns-per-cycle", "3", "--at-ns", "4"}, "from 1 to the 3"},
        {{"run", good, "--svg", path("s.svg"), "--cycles", "0", "--at-ns", "1"}, "at least one cycle"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        // The arguments are built by hand because cli() takes an initializer list, which cannot be
        // made from a vector at run time.
        std::vector<std::string> words{"velatrix-cli"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        std::ostringstream out;
        std::ostringstream err;
        const int status = runCli(static_cast<int>(argv.size()), argv.data(), out, err);
        EXPECT_EQ(status, kExitUsage);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str(), "");
        EXPECT_NE(err.str().find(c.errorMentions), std::string::npos) << err.str();
    }
    const CliResult fits = cli({"assemble", justFits});
    EXPECT_EQ(fits.status, kExitOk) << fits.err;
    // The accepted file contains no code, so its listing is the source plus two CR LF pairs, which
    // are 4 bytes.
    EXPECT_EQ(fits.out.size(), 1048575u + 4u);
}

// Integer options are read as plain decimal: leading zeros change nothing
// (never octal) and a sign is allowed.
TEST_F(CliFilesTest, IntegerOptionsAreDecimal) {
    const std::string good = write("good.s", kForwardingProgram);
    struct Case {
        std::string cycles, nsPerCycle;
        int timeNs;
    };
    // Read as octal, "010" would be 8 and give 40 ns in the first case and 16 ns in the fourth; as
    // decimal it gives 50 and 20. "-0" is accepted because its value is 0, whereas -1 is out of
    // range.
    for (const Case& c : {Case{"010", "5", 50}, Case{"0", "5", 0}, Case{"-0", "5", 0}, Case{"+3", "5", 15},
                          Case{"2", "010", 20}, Case{"0002", "0100", 200}}) {
        SCOPED_TRACE(c.cycles + " cycles at " + c.nsPerCycle);
        const CliResult r = cli({"run", good, "--cycles", c.cycles, "--ns-per-cycle", c.nsPerCycle, "--json"});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["timeNs"], c.timeNs);
    }
}

// --format takes every format's short name, and prints what the same run
// with that format prints; any other name is refused.
TEST_F(CliFilesTest, FormatTakesTheShortNameOfEveryFormat) {
    const std::string good = write("good.s", kForwardingProgram);
    // Walks the format table itself, so a format added there is covered without a change here.
    for (const NumberFormatInfo& f : kNumberFormats) {
        SCOPED_TRACE(std::string(f.name));
        const CliResult r = cli({"run", good, "--cycles", "12", "--format", std::string(f.name)});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        RunOptions options;
        options.cycles = 12;
        options.format = f.format;
        // The two runs use different source names, "good.s" in its directory and "prog.s", so
        // equal output also means that the windows do not mention the source.
        EXPECT_EQ(r.out, runText(kForwardingProgram, options).out);
    }
    const CliResult r = cli({"run", good, "--format", "oct"});
    EXPECT_EQ(r.status, kExitUsage);
    // The choices by name, not the option parser's own table.
    EXPECT_EQ(r.err,
              "velatrix-cli: --format: oct is not a number format: bin, hex, dec or udec\n"
              "Run with --help for more information.\n");
}

TEST_F(CliFilesTest, SvgLeavesWhatRunPrintsAsItIs) {
    const std::string good = write("good.s", kForwardingProgram);
    // The variants cover text, nanosecond, JSON and JSON Lines output. The shortest period among
    // them is 3 ns, so the --at-ns 2 added below is in range for every one.
    const std::vector<std::vector<std::string>> variants = {
        {"--cycles", "3"}, {"--cycles", "2", "--nanoseconds"}, {"--cycles", "6", "--json"},
        {"--cycles", "2", "--ns-per-cycle", "3", "--nanoseconds"}, {"--cycles", "4", "--pipeline"},
        {"--cycles", "3", "--jsonl", "--critical-path"}};
    for (const auto& variant : variants) {
        std::vector<std::string> plain{"run", good};
        plain.insert(plain.end(), variant.begin(), variant.end());
        std::vector<std::string> drawn = plain;
        drawn.insert(drawn.end(), {"--svg", path("out.svg"), "--at-ns", "2"});
        auto call = [](const std::vector<std::string>& args) {
            std::vector<const char*> argv{"velatrix-cli"};
            for (const std::string& a : args) argv.push_back(a.c_str());
            std::ostringstream out;
            std::ostringstream err;
            const int status = runCli(static_cast<int>(argv.size()), argv.data(), out, err);
            return CliResult{status, out.str(), err.str()};
        };
        // Removes the drawing of the previous variant. Otherwise the check of the first line could
        // pass on an old file although this run wrote none.
        std::filesystem::remove(path("out.svg"));
        const CliResult a = call(plain);
        const CliResult b = call(drawn);
        EXPECT_EQ(b.status, kExitOk) << b.err;
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, a.err);
        std::ifstream svg(path("out.svg"));
        std::string first;
        // If the file is missing or cannot be read, first keeps its initial value and the
        // comparison below fails, so no separate check for existence is needed.
        std::getline(svg, first);
        EXPECT_EQ(first, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }
}

TEST_F(CliFilesTest, HelpGoesToStandardOutput) {
    // The first element is spelled with its type because the loop's element type is deduced from
    // it; a bare braced list has no type of its own to deduce.
    for (const auto& args : {std::initializer_list<std::string>{"--help"}, {"run", "--help"}}) {
        const CliResult r = cli(args);
        EXPECT_EQ(r.status, kExitOk);
        EXPECT_NE(r.out.find("Usage"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliFilesTest, VersionGoesToStandardOutput) {
    const CliResult r = cli({"--version"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "velatrix-cli " + std::string(kVersion) + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliFilesTest, OversizedImageIsCutWithAWarningAndStillRuns) {
    std::string source = ".org\n";
    // 2600 instructions of 4 bytes are 10400 bytes, while the 2500 that are kept are 10000.
    for (int i = 0; i < 2600; ++i) {
        source += "add %r1, 1, %r1\n";
    }
    const std::string file = write("long.s", source);
    const CliResult r = cli({"run", file, "--cycles", "10", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // The warning goes to the error stream, so the output stream still holds a JSON document that
    // can be parsed.
    EXPECT_NE(r.err.find("does not fit"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2500 of 2600"), std::string::npos) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["instructionWords"].size(), 2500u);
    // The first add writes back in cycle 5 and each later one a cycle after the last, so cycles 5
    // to 10 give 6. Every add uses the result of the one before it, so the value also depends on
    // forwarding without stalls.
    EXPECT_EQ(doc["registers"][1], 6);  // ten cycles: six adds have written back
}

TEST(RunSource, StatisticsFollowTheUnchangedOutputInEveryForm) {
    RunOptions plain;
    plain.cycles = 12;
    RunOptions counted = plain;
    counted.stats = true;
    const CliResult before = runText(testing::kForwardingProgram, plain);
    const CliResult after = runText(testing::kForwardingProgram, counted);
    ASSERT_EQ(after.status, 0) << after.err;
    // Statistics may only be appended. The output without them must be an exact prefix, and the
    // remainder is then the statistics block alone.
    ASSERT_EQ(after.out.substr(0, before.out.size()), before.out);
    const std::string block = after.out.substr(before.out.size());
    // Twelve cycles are 4 until the first instruction is in its last stage, 7 for the completed
    // instructions and 1 for the stall. The CPI is 12 / 7 = 1.714.
    EXPECT_EQ(block.rfind("=== Statistics ===\nCycles                    12\n"
                          "Instructions completed    7\nCPI                       1.714\n", 0),
              0u)
        << block;

    // --json: one more key, the same document otherwise.
    plain.json = counted.json = true;
    nlohmann::ordered_json without = nlohmann::ordered_json::parse(runText(testing::kForwardingProgram, plain).out);
    nlohmann::ordered_json with = nlohmann::ordered_json::parse(runText(testing::kForwardingProgram, counted).out);
    const nlohmann::ordered_json stats = with.at("statistics");
    // With the added key taken out, both documents must be equal. They are parsed as ordered_json
    // so that a changed key order would not be hidden by sorting.
    with.erase("statistics");
    EXPECT_EQ(with, without);
    EXPECT_EQ(stats.at("cycles"), 12);
    EXPECT_EQ(stats.at("instructionsCompleted"), 7);
    EXPECT_DOUBLE_EQ(stats.at("cpi").get<double>(), 12.0 / 7.0);
    EXPECT_EQ(stats.at("stallCycles"), 1);
    EXPECT_EQ(stats.at("bubbles"), 1);
    EXPECT_EQ(stats.at("warnings"), 0);
    // Two of the four are the operands of the third add, and one is the loaded value that the add
    // at address 20 uses.
    EXPECT_EQ(stats.at("forwarded").at("total"), 4);
    EXPECT_EQ(stats.at("stalls"), nlohmann::ordered_json::parse(R"([{"cause": "loadUse", "register": "%r4",
        "producer": {"address": 16, "instruction": "ld %r0, 8, %r4"},
        "consumer": {"address": 20, "instruction": "add %r4, 1, %r5"}, "cycles": 1}])"));
    EXPECT_EQ(stats.at("profile").size(), 7u);  // 0 to 24: the delay slot at 28 has not completed
    // Entry 5 is address 5 * 4 = 20. The stall is counted at the instruction that had to wait, so
    // the add has one stall cycle and has caused none; the load at 16 is its producer.
    EXPECT_EQ(stats.at("profile")[5], nlohmann::ordered_json::parse(R"({"address": 20,
        "instruction": "add %r4, 1, %r5", "completed": 1, "stallCycles": 1, "stallsCaused": 0, "forwarded": 1})"));

    // --jsonl: the statistics are the last line.
    plain.json = counted.json = false;
    plain.jsonLines = counted.jsonLines = true;
    plain.pipeline = counted.pipeline = true;
    const std::string lines = runText(testing::kForwardingProgram, counted).out;
    const std::string plainLines = runText(testing::kForwardingProgram, plain).out;
    ASSERT_EQ(lines.substr(0, plainLines.size()), plainLines);
    // Parsing the whole remainder succeeds only if it is a single JSON value, so this also shows
    // that nothing follows the statistics line, even with the pipeline chart switched on.
    const nlohmann::ordered_json last = nlohmann::ordered_json::parse(lines.substr(plainLines.size()));
    EXPECT_EQ(last.at("statistics"), stats);

    // No cycle run: no CPI, nothing completed.
    counted = RunOptions{};
    counted.cycles = 0;
    counted.stats = true;
    counted.json = true;
    const auto none = nlohmann::json::parse(runText(testing::kForwardingProgram, counted).out).at("statistics");
    // With no cycles and no instructions both ratios would be 0 / 0. They are null, which a reader
    // can tell from a measured value of 0.
    EXPECT_TRUE(none.at("cpi").is_null());
    EXPECT_TRUE(none.at("ipc").is_null());
    EXPECT_TRUE(none.at("profile").empty());
}

}  // namespace
}  // namespace velatrix::cli

namespace velatrix::cli {
namespace {

// --pipeline adds the chart after the unchanged blocks, as text and as one
// JSON object per cycle.
TEST(RunSource, PipelineChartFollowsTheUnchangedOutput) {
    RunOptions plain;
    plain.cycles = 10;
    RunOptions charted = plain;
    charted.pipeline = true;
    const CliResult before = runText(testing::kForwardingProgram, plain);
    const CliResult after = runText(testing::kForwardingProgram, charted);
    ASSERT_EQ(after.status, 0);
    ASSERT_EQ(after.out.substr(0, before.out.size()), before.out);
    const std::string chart = after.out.substr(before.out.size());
    EXPECT_EQ(chart.rfind("=== Pipeline Chart ===\n", 0), 0u);
    EXPECT_NE(chart.find("         (bubble)                                 -- -- --\n"), std::string::npos);
    // The lower-case id marks a second cycle in decode: the add needs the value that the load
    // before it is still fetching. It is fetched in cycle 6, decoded in 7 and 8, and is in memory
    // in cycle 10, the last one run. The bubble row above fills the execute stage in its place.
    EXPECT_NE(chart.find("     20  add %r4, 1, %r5                    IF ID id EX ME\n"), std::string::npos);

    charted.json = true;
    const CliResult json = runText(testing::kForwardingProgram, charted);
    ASSERT_EQ(json.status, 0);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    const auto& cycles = doc.at("pipelineChart");
    ASSERT_EQ(cycles.size(), 10u);
    EXPECT_EQ(cycles[0].at("cycle"), 1);
    EXPECT_EQ(cycles[0].at("IF"), 0);
    EXPECT_TRUE(cycles[0].at("ID").is_null());
    // Index 4 is cycle 5, in which the third add executes. The first add is then in write-back and
    // the second in memory, so its two operands come from different stages.
    EXPECT_EQ(cycles[4].at("forwarding"), (nlohmann::json{{"aluA", "WB"}, {"aluB", "MEM"}}));
    // The stall is noted in cycle 7, where decode has to wait, and the bubble in cycle 8, where
    // execute has nothing to do. The branch therefore reaches decode a cycle late and redirects
    // the fetch in cycle 9.
    EXPECT_TRUE(cycles[6].at("stall"));
    EXPECT_TRUE(cycles[7].at("EX").is_null());
    EXPECT_TRUE(cycles[7].at("bubble"));
    EXPECT_TRUE(cycles[8].at("redirect"));
    EXPECT_EQ(doc.at("registers")[5], 0);  // r5 is written in cycle 11
}

// Without a hazard unit each cycle whose decode read a register too early
// carries "staleRead", the same entries the statistics count; with one the
// key never appears (the standard chart's JSON is unchanged).
TEST(CliRun, JsonChartNamesStaleReadsOnlyWithoutAHazardUnit) {
    // The load is followed at once by an add that uses its register 1, and the add by a store that
    // uses register 2. The first pair needs a stall even with forwarding; the second needs only
    // forwarding.
    const std::string loadUse =
        ".data\n.word 40\n.org\nld %r0, 0, %r1\nadd %r1, 2, %r2\nst %r0, 4, %r2\nend: ba end\nadd %r0, %r0, %r0\n";
    // With a data cache the load's miss holds every stage for two cycles:
    // the instruction in decode reads again, and the read counts once, at
    // the edge that takes it out of decode.
    const std::string cache = "sets=2,ways=1,block=8,miss=2";
    // The add decodes in cycle 3 while the load is in execute, giving (3, 1). The store's read in
    // cycle 4 is stale only on "bare", as "no-hazard-unit" still forwards register 2. With the
    // cache, the miss holds the store in decode for two more cycles, so its entry moves from 4 to
    // 4 + 2 = 6; the add has left decode by then and stays at 3.
    const struct {
        const char* machine;
        std::string dcache;
        std::vector<std::pair<int, int>> reads;  // (cycle, register)
    } cases[] = {{"", "", {}},
                 {"no-forwarding", "", {}},
                 {"no-hazard-unit", "", {{3, 1}}},
                 {"bare", "", {{3, 1}, {4, 2}}},
                 {"no-hazard-unit", cache, {{3, 1}}},
                 {"bare", cache, {{3, 1}, {6, 2}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + c.dcache);
        RunOptions options;
        options.cycles = 10;
        options.pipeline = true;
        options.stats = true;
        options.json = true;
        options.machine.machine = c.machine;
        options.dcache = c.dcache;
        const CliResult result = runText(loadUse, options);
        ASSERT_EQ(result.status, 0) << result.err;
        const nlohmann::json doc = nlohmann::json::parse(result.out);
        std::vector<std::pair<int, int>> reads;
        for (const auto& cycle : doc.at("pipelineChart")) {
            if (!cycle.contains("staleRead")) continue;
            const auto& read = cycle.at("staleRead");
            reads.emplace_back(cycle.at("cycle").get<int>(), read.at("register").get<int>());
            // The reader named in the entry must be the instruction that the chart shows in decode
            // in the same cycle.
            EXPECT_EQ(read.at("consumer"), cycle.at("ID"));
            EXPECT_EQ(read.at("text").get<std::string>().rfind("read %r" + std::to_string(reads.back().second) + " before its ", 0), 0u);
        }
        EXPECT_EQ(reads, c.reads);
        const auto& stats = doc.at("statistics");
        // The statistics may lack the key, which counts as no stale reads. Otherwise there must be
        // as many entries as the chart has, so a read repeated during a cache miss is not counted
        // twice on either side.
        EXPECT_EQ(stats.contains("staleReads") ? stats.at("staleReads").size() : 0u, c.reads.size());
    }
}

}  // namespace
}  // namespace velatrix::cli
