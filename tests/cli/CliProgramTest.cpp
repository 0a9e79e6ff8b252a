// Tests that run the real velatrix-cli program: golden output for the
// example programs, and the exit status for bad input.
//
// VELATRIX_UPDATE_GOLDEN=1 rewrites the golden files from the current output
// instead of comparing; review every changed file before committing it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "display/NumberText.h"

namespace velatrix::cli {
namespace {

namespace fs = std::filesystem;
using testing::finalBlock;
using testing::kForwardingProgram;

// Reads in binary, so comparisons with golden files are byte for byte. A file that cannot be
// opened gives an empty string and no error, so a caller that must tell missing from empty has to
// check that the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes when the function returns, so the content is
// on its way out of this process before a caller starts a program that reads it.
void writeFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Makes one shell word of any text by wrapping it in single quotes, inside which the shell expands
// nothing. Blanks, dollar signs and empty arguments therefore reach the program unchanged.
std::string shellQuote(std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            // A single quote cannot stand inside single quotes: this closes the quoted part, adds
            // an escaped quote and opens a new part. For example, it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// What one run left behind: the exit status and the full text of both output streams. A status of
// -1 means there was no normal exit to report, and it can never equal a real exit status, which is
// 0 to 255.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs velatrix-cli with `args` from the source tree's top directory, so
// the example paths in the arguments and messages read examples/NAME.s.
class CliProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name keeps the tests of one process apart, and the process id keeps apart two
        // processes that run the same test at the same time. Everything a test writes goes here,
        // except golden files being updated.
        dir_ = fs::temp_directory_path() /
               ("velatrix-cli-program-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // `stdoutRedirect` replaces the redirection of standard output to the
    // file that becomes ProgramResult::out (for example ">/dev/full").
    ProgramResult run(const std::vector<std::string>& args, const std::string& stdoutRedirect = "") {
        // The && stops the program from running in the wrong directory when cd fails; the status
        // is then that of cd. Both paths are quoted because either may contain blanks.
        std::string command = "cd " + shellQuote(VELATRIX_SOURCE_DIR) + " && " + shellQuote(VELATRIX_CLI_PATH);
        for (const std::string& arg : args) {
            command += " " + shellQuote(arg);
        }
        const fs::path out = dir_ / "stdout";
        const fs::path err = dir_ / "stderr";
        // Emptied before every run because a custom redirection may send standard output
        // elsewhere. Without this, a second run in the same test would report the output of the
        // first as its own.
        writeFile(out, "");
        // The redirections bind to the program and not to cd. Standard error is captured whatever
        // happens to standard output, and standard input is /dev/null, so a program that reads it
        // sees the end of input instead of waiting at a terminal.
        command += " " + (stdoutRedirect.empty() ? ">" + shellQuote(out.string()) : stdoutRedirect) + " 2>" +
                   shellQuote(err.string()) + " </dev/null";
        const int wait = std::system(command.c_str());
        ProgramResult result;
        // std::system returns an encoded wait status, and WEXITSTATUS has a meaning only after
        // WIFEXITED holds. A failure to start the shell (-1) also ends up as -1 here.
        result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    // The scratch directory of the current test: captured output, generated sources and
    // expectation files. TearDown removes it with all its content, so nothing in it may be needed
    // after the test.
    fs::path dir_;
};

// One command line and the file that holds its exact standard output. The status defaults to 0, so
// a case needs to give it only when the command is expected to answer something else.
struct GoldenCase {
    const char* golden;  // file under tests/cli/golden
    std::vector<std::string> args;
    int status = 0;      // compare answers 1 when a machine's results differ
};

// The paths are relative to the source tree, where run() changes directory. A new entry also needs
// its golden file, which an update run creates. In the first compare case the status is 1 because
// results differ between machines; the other compare and all sweep cases expect 0.
const GoldenCase kGoldenCases[] = {
    {"forwarding-12-cycles.txt", {"run", "examples/forwarding.s", "--cycles", "12"}},
    {"forwarding-nanoseconds.txt", {"run", "examples/forwarding.s", "--cycles", "1", "--nanoseconds"}},
    {"countdown-4ns.txt", {"run", "examples/countdown.s", "--cycles", "30", "--ns-per-cycle", "4"}},
    {"countdown-4ns-critical-path.txt",
     {"run", "examples/countdown.s", "--cycles", "30", "--ns-per-cycle", "4", "--critical-path"}},
    {"strcopy-45-cycles.txt", {"run", "examples/strcopy.s", "--cycles", "45"}},
    {"subroutine-40-cycles.json", {"run", "examples/subroutine.s", "--cycles", "40", "--json"}},
    {"loaduse-assemble.txt", {"assemble", "examples/loaduse.s"}},
    {"loaduse-16-cycles-stats.txt", {"run", "examples/loaduse.s", "--cycles", "16", "--stats"}},
    {"loaduse-16-cycles-stats.json", {"run", "examples/loaduse.s", "--cycles", "16", "--stats", "--json"}},
    {"forwarding-12-cycles-stats.txt", {"run", "examples/forwarding.s", "--cycles", "12", "--stats"}},
    {"forwarding-12-cycles-stats.json", {"run", "examples/forwarding.s", "--cycles", "12", "--stats", "--json"}},
    {"sumstall-60-cycles-caches.txt",
     {"run", "examples/sumstall.s", "--cycles", "60", "--stats", "--pipeline", "--icache", "sets=4,block=16,miss=3",
      "--dcache", "sets=2,ways=1,block=8,miss=4"}},
    {"matrixcols-caches-stats.json",
     {"run", "examples/matrixcols.s", "--cycles", "120", "--stats", "--json", "--dcache",
      "sets=1,ways=2,block=16,policy=fifo,write=through,miss=6"}},
    {"compare-forwarding-every-machine.txt",
     {"compare", "examples/forwarding.s", "--machine", "standard", "--machine", "no-forwarding", "--machine",
      "no-hazard-unit", "--machine", "bare", "--until", "end"}, 1},
    {"compare-strcopy-forwarding.json",
     {"compare", "examples/strcopy.s", "--machine", "standard", "--machine", "no-forwarding", "--until", "end",
      "--json"}, 0},
    {"compare-sumstall-slow-alu.txt",
     {"compare", "examples/sumstall.s", "--machine", "standard", "--machine", "no-forwarding", "--until", "done",
      "--delay", "ALU=4", "--ns-per-cycle", "7"}, 0},
    {"compare-sumstall-performance-equation.txt",
     {"compare", "examples/sumstall.s", "--machine", "standard", "--machine", "no-forwarding", "--machine",
      "single-cycle", "--until", "done"}, 0},
    {"sweep-countdown-single-cycle.txt",
     {"sweep", "examples/countdown.s", "--ns-per-cycle", "5..10", "--machine", "single-cycle", "--until", "end",
      "--max-cycles", "200"}, 0},
    // Equal results with warnings: not correct.
    {"sweep-countdown-single-cycle.json",
     {"sweep", "examples/countdown.s", "--ns-per-cycle", "6..8", "--machine", "single-cycle", "--until", "end",
      "--json"}, 0},
    {"sweep-countdown.txt",
     {"sweep", "examples/countdown.s", "--ns-per-cycle", "1..8", "--until", "end"}, 0},
    {"sweep-countdown-slow-alu.json",
     {"sweep", "examples/countdown.s", "--ns-per-cycle", "4..9", "--until", "end", "--delay", "ALU=4", "--json",
      "--max-cycles", "200"}, 0},
};

TEST_F(CliProgramTest, ExampleProgramsMatchTheirGoldenOutput) {
    const char* update = std::getenv("VELATRIX_UPDATE_GOLDEN");
    // Only the exact value 1 turns updating on. An unset, empty or 0 variable compares as usual,
    // so the golden files are not overwritten by accident.
    const bool updating = update != nullptr && std::string(update) == "1";
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.golden);
        const ProgramResult r = run(c.args);
        // This has to be an ASSERT and come before the write below: a run with the wrong status
        // ends the test, so its output does not replace a golden file. The cases after it are then
        // not run either.
        ASSERT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, "");
        const fs::path golden = fs::path(VELATRIX_GOLDEN_DIR) / c.golden;
        if (updating) {
            writeFile(golden, r.out);
            continue;
        }
        // readFile gives an empty string for a missing file, which would show up as a confusing
        // difference in the text. This check names the real cause instead.
        ASSERT_TRUE(fs::exists(golden)) << "missing; run with VELATRIX_UPDATE_GOLDEN=1 to create it";
        EXPECT_EQ(r.out, readFile(golden));
    }
}

// Runs the same source twice and holds both output forms to the same numbers, so text and JSON
// cannot drift apart. The text gives words in binary, hence binaryWord; the JSON gives plain
// numbers.
TEST_F(CliProgramTest, ForwardingProgramFromSourceTextInTextAndJson) {
    const fs::path source = dir_ / "forwarding.s";
    writeFile(source, kForwardingProgram);

    const ProgramResult text = run({"run", source.string(), "--cycles", "12"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> registers = finalBlock(text.out, "Registers");
    // Guards the unchecked indexing below, which reads entries 3 to 7. It must stay an ASSERT,
    // since going on with a shorter block would read past the end of the vector.
    ASSERT_EQ(registers.size(), 34u);
    const std::uint32_t expected[] = {5, 7, 12, 12, 13};
    for (std::size_t r = 1; r <= 5; ++r) {
        // In the text block register r stands at entry 2 + r, while expected starts with register
        // 1. So for r = 3 this compares entry 5 with expected[2], which is 12.
        EXPECT_EQ(registers[2 + r], binaryWord(expected[r - 1])) << "register " << r;
    }
    // at() throws when the block has fewer than three entries, which fails the test, where plain
    // indexing would read out of bounds.
    EXPECT_EQ(finalBlock(text.out, "Data Memory: Word List").at(2), binaryWord(12));

    const ProgramResult json = run({"run", source.string(), "--cycles", "12", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // parse throws on malformed output, so this line also checks that standard output is one JSON
    // document with nothing before or after it. Registers are then indexed by their own number,
    // without the offset of the text block.
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    for (std::size_t r = 1; r <= 5; ++r) {
        EXPECT_EQ(doc["registers"][r], expected[r - 1]) << "register " << r;
    }
    EXPECT_EQ(doc["dataWords"][2], 12);
}

TEST_F(CliProgramTest, NanosecondStepsOfTheFirstCycle) {
    const ProgramResult r = run({"run", "examples/forwarding.s", "--cycles", "1", "--nanoseconds"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One cycle takes five nanosecond steps here, each with a heading and the events listed at
    // that time. The register heading at the end matters: it shows that the fifth step lists no
    // event and that no sixth step follows.
    const std::string expected =
        "Time starting ( in nanoseconds ) :1\n=== Event Manager ===\n"
        "Time starting ( in nanoseconds ) :2\n=== Event Manager ===\nInstruction Memory ,2\nIFID ,1\n"
        "Time starting ( in nanoseconds ) :3\n=== Event Manager ===\nInstruction Memory ,2\n"
        "Time starting ( in nanoseconds ) :4\n=== Event Manager ===\nIFID ,3\n"
        "Time starting ( in nanoseconds ) :5\n=== Event Manager ===\n"
        "=== Registers ===\n";
    // Only the beginning is compared; the values after the register heading are left to other
    // tests. substr shortens itself to the available text, so output that is too short gives a
    // readable difference and not an exception.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
}

TEST_F(CliProgramTest, ExitStatusForBadInput) {
    const fs::path bad = dir_ / "bad.s";
    // The first two lines are meant to be accepted and the third to be rejected, which is why the
    // expected messages below carry the line number 3.
    writeFile(bad, ".org\n    add %r0, 1, %r1\n    nop\n");
    const fs::path big = dir_ / "big.s";
    // 1,048,576 blanks, exactly 1 MiB. The file holds no wrong statement, so the status 2 expected
    // below is for its size and not for its content.
    writeFile(big, std::string(1048576, ' '));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errorStart;
    };
    // Status 1 stands for an error in the assembly source, reported with path and line. Status 2
    // stands for input that cannot be used at all: a missing file, a directory, a file that is too
    // big, an option out of range or no command. An empty errorStart leaves the wording open.
    const std::vector<Case> cases = {
        {{"run", bad.string()}, 1, "Error !!\n" + bad.string() + ":3: "},
        {{"assemble", bad.string()}, 1, "Error !!\n" + bad.string() + ":3: "},
        {{"disassemble", bad.string()}, 1, "Error !!\n" + bad.string() + ":3: "},
        {{"disassemble", (dir_ / "missing.s").string()}, 2, "velatrix-cli: "},
        {{"run", (dir_ / "missing.s").string()}, 2, "velatrix-cli: "},
        {{"run", dir_.string()}, 2, "velatrix-cli: "},
        {{"run", big.string()}, 2, "velatrix-cli: "},
        {{"run", "examples/forwarding.s", "--cycles", "-1"}, 2, ""},
        {{"run", "examples/forwarding.s", "--ns-per-cycle", "0"}, 2, ""},
        {{"run", "examples/forwarding.s", "--ns-per-cycle", "101"}, 2, ""},
        {{}, 2, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        // With an empty errorStart the comparison below compares two empty strings and passes, so
        // this line is what demands a message in those cases.
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.substr(0, c.errorStart.size()), c.errorStart);
    }
}

// A file output that fails part-way (here the file size limit, as a full
// disk would) leaves the file that was there as it was, and no temporary
// file beside it: before, a good report was replaced by its first 4,096
// bytes. One that succeeds replaces it whole, keeping its permissions.
TEST_F(CliProgramTest, AFileOutputIsWrittenWholeOrNotAtAll) {
    // A directory of its own, holding only the target, so that the listing below shows any
    // leftover file. Directly in dir_, the captured streams and the sources would be in the way.
    const fs::path folder = dir_ / "out";
    fs::create_directories(folder);
    std::string program = ".org\n";
    // 300 instructions make the listing and the assembled file long enough to hit the size limit
    // below. The remainder keeps the constants between 0 and 99, whatever the number of lines.
    for (int k = 0; k < 300; ++k) program += "add %r1, " + std::to_string(k % 100) + ", %r1\n";
    writeFile(dir_ / "long.s", program);
    // Prepares the input of the disassemble case without a size limit. If this failed, that case
    // would fail for its missing input and not for its output.
    ASSERT_EQ(run({"assemble", (dir_ / "long.s").string(), "-o", (dir_ / "long.bin").string()}).status, 0);
    // Absolute, because the limited command below runs in dir_ and not in the source tree, where a
    // relative examples/ path would not be found.
    const std::string examples = std::string(VELATRIX_SOURCE_DIR) + "/examples/";
    const std::string target = (folder / "result").string();
    struct Case {
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {{"assemble", (dir_ / "long.s").string(), "-o", target}},
        {{"disassemble", (dir_ / "long.bin").string(), "-o", target}},
        {{"run", examples + "strcopy.s", "--cycles", "100", "--vcd", target}},
        {{"run", examples + "strcopy.s", "--cycles", "10", "--svg", target}},
        {{"grade", examples + "grading/submissions", "--expect", examples + "grading/sum.cases.json", "--report",
          "junit", "-o", target}},
    };
    for (const Case& c : cases) {
        // Exceeding the size limit normally raises SIGXFSZ and kills the process. An ignored
        // signal stays ignored across exec, so the write fails with "File too large" instead and
        // the program can report it. exec also makes the program's exit status that of the
        // subshell.
        std::string command = "cd " + shellQuote(dir_.string()) + " && (trap '' XFSZ; ulimit -f 1; exec " +
                              shellQuote(VELATRIX_CLI_PATH);
        std::string joined;
        for (const std::string& arg : c.args) {
            command += " " + shellQuote(arg);
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        command += ") >/dev/null 2>" + shellQuote((dir_ / "stderr").string());
        // Written anew for each case, because the unlimited run at the end of the previous one
        // replaced it.
        writeFile(target, "the old file\n");
        // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
        // replacement that did not carry the permissions over would be noticed.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const int wait = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(wait));
        EXPECT_EQ(WEXITSTATUS(wait), 2);
        EXPECT_NE(readFile(dir_ / "stderr").find(target + ": write error (File too large)"), std::string::npos)
            << readFile(dir_ / "stderr");
        EXPECT_EQ(readFile(target), "the old file\n");
        // Lists the whole directory after the failed run. A temporary file left behind would
        // appear as a second name beside result.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"result"});

        // Without the limit it is replaced whole, with its permissions.
        const ProgramResult whole = run(c.args);
        EXPECT_EQ(whole.status, 0) << whole.err;
        // Shows that the full output really is larger than the limit. ulimit -f counts blocks of
        // 512 or 1,024 bytes depending on the shell, and a size above 1,024 exceeds one block of
        // either.
        EXPECT_GT(readFile(target).size(), 1024u);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
}

// A closed pipe on standard output is a write error like a full disk: exit
// status 2 and the message, where SIGPIPE ended the program silently (141).
TEST_F(CliProgramTest, AClosedPipeIsAWriteError) {
    // Each entry goes into the command line unquoted, so the shell splits it into words. An entry
    // with blanks inside an argument or with special characters would need its own quoting.
    const std::vector<std::string> commands = {
        "assemble examples/loaduse.s",
        "run examples/forwarding.s --json",
        "--version",
        "check examples/grading/sum.s --expect examples/grading/sum.expect.json",
    };
    for (const std::string& args : commands) {
        SCOPED_TRACE(args);
        // The reader is gone before the first write.
        const std::string command = "cd " + shellQuote(VELATRIX_SOURCE_DIR) + " && { sleep 0.2; " +
                                    shellQuote(VELATRIX_CLI_PATH) + " " + args + " 2>" +
                                    shellQuote((dir_ / "stderr").string()) + "; echo $? >" +
                                    shellQuote((dir_ / "status").string()) + "; } | true";
        // The status of a pipeline is that of its last command, here true, so this only shows that
        // the shell ran. The program's own status is lost in the pipe, and the braces write it to
        // a file for the check below. The sleep gives true time to exit and close the reading end.
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(readFile(dir_ / "status"), "2\n");
        EXPECT_EQ(readFile(dir_ / "stderr"), "velatrix-cli: cannot write to standard output (Broken pipe)\n");
    }
}

// A failed write to standard output or to -o OUT: exit status 2 and a
// message, never a silent success.
TEST_F(CliProgramTest, WriteFailuresAreReported) {
    struct Case {
        std::vector<std::string> args;
        std::string redirect;
        std::string message;
    };
    // /dev/full accepts being opened and fails on writing for lack of space; >&- starts the
    // program with standard output closed. Both are tried because the first error appears only
    // when buffered text is flushed, even for short output. An empty redirect captures standard
    // output as usual, for the cases where the -o file fails.
    const std::vector<Case> cases = {
        {{"assemble", "examples/loaduse.s"}, ">/dev/full", "cannot write to standard output (No space left on device)"},
        {{"assemble", "examples/loaduse.s"}, ">&-", "cannot write to standard output (Bad file descriptor)"},
        {{"assemble", "examples/loaduse.s", "-o", "/dev/full"}, "", "/dev/full: write error (No space left on device)"},
        {{"disassemble", "examples/loaduse.s"}, ">/dev/full", "cannot write to standard output"},
        {{"disassemble", "examples/loaduse.s", "-o", "/dev/full"}, "", "/dev/full: write error"},
        {{"--version"}, ">&-", "cannot write to standard output"},
        {{"run", "examples/forwarding.s"}, ">/dev/full", "cannot write to standard output"},
        {{"run", "examples/forwarding.s", "--json"}, ">&-", "cannot write to standard output"},
        {{"run", "examples/forwarding.s", "--jsonl"}, ">/dev/full", "cannot write to standard output"},
        {{"run", "examples/forwarding.s", "--cycles", "100000", "--ns-per-cycle", "1", "--nanoseconds"},
         ">/dev/full",
         "cannot write to standard output"},
        {{"run", "--help"}, ">/dev/full", "cannot write to standard output"},
        // A grader's report that cannot be written is no pass.
        {{"check", "examples/grading/sum.s", "--expect", "examples/grading/sum.expect.json", "--json"},
         ">/dev/full",
         "cannot write to standard output"},
        {{"check", "examples/grading/sum.s", "--expect", "examples/grading/sum.expect.json"},
         ">&-",
         "cannot write to standard output"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined + c.redirect);
        const ProgramResult r = run(c.args, c.redirect);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("velatrix-cli: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Where standard output was redirected, this reads the file that run() emptied. In the -o
        // cases it has more to say: the listing must not fall back to standard output when its
        // file cannot be written.
        EXPECT_EQ(r.out, "");
    }
    // With -o, standard output is not needed: closing it does no harm.
    const fs::path listing = dir_ / "listing.txt";
    const ProgramResult r = run({"assemble", "examples/loaduse.s", "-o", listing.string()}, ">&-");
    EXPECT_EQ(r.status, 0) << r.err;
    // The golden file holds what the same command prints to standard output, so this also shows
    // that -o writes exactly the same bytes.
    EXPECT_EQ(readFile(listing), readFile(fs::path(VELATRIX_GOLDEN_DIR) / "loaduse-assemble.txt"));
}

}  // namespace
}  // namespace velatrix::cli

namespace velatrix::cli {
namespace {

// Every way to get the machine or its delays wrong is a usage error with a
// reason; a machine that misses --until makes compare answer 1.
TEST_F(CliProgramTest, MachineAndDelayErrorsAreUsageErrors) {
    const fs::path delays = dir_ / "delays.json";
    const fs::path notJson = dir_ / "broken.json";
    // ALU is within the limit of 20 ns and Dmemory is above it, so the message must name the
    // second entry: one good delay does not make the file acceptable.
    writeFile(delays, R"({"ALU": 4, "Dmemory": 25})");
    writeFile(notJson, "{\"ALU\": ");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;  // a part of standard error
    };
    const std::string f = "examples/forwarding.s";
    // Each message is a fragment that tells one cause from the others, since nearly all cases
    // share status 2. The three bad sweep ranges are a reversed one, one that starts at 0 and one
    // with the wrong separator. The two cases with status 1 are valid commands that run out of
    // cycles before reaching end.
    const Case cases[] = {
        {{"run", f, "--machine", "pipelined"}, 2, "no such machine (the machines: standard, no-forwarding"},
        {{"run", f, "--delay", "ALU=21"}, 2, "the delay of \"ALU\" must be 0 to 20 ns, not 21"},
        {{"run", f, "--delay", "ALU=two"}, 2, "must be a whole number of nanoseconds"},
        {{"run", f, "--delay", "=3"}, 2, "write a delay as NAME=NS"},
        {{"run", f, "--delay", "Forwarding=1"}, 2, "has no component \"Forwarding\""},
        {{"run", f, "--machine", "bare", "--delay", "ForwardingUnit=1"}, 2, "the machine bare has no component"},
        {{"run", f, "--delay-file", delays.string()}, 2, "the delay of \"Dmemory\" must be 0 to 20 ns, not 25"},
        {{"run", f, "--delay-file", notJson.string()}, 2, "not valid JSON"},
        {{"run", f, "--delay-file", (dir_ / "none.json").string()}, 2, "no such file"},
        {{"compare", f, "--machine", "standard", "--machine", "nonesuch"}, 2, "no such machine"},
        {{"compare", f, "--delay", "Nothing=2"}, 2, "no machine compared has a component \"Nothing\""},
        {{"compare", f, "--until", "nowhere"}, 2, "--until nowhere:"},
        {{"compare", f, "--machine", "standard", "--machine", "no-forwarding", "--until", "end", "--max-cycles", "14"},
         1, ""},
        {{"sweep", f, "--ns-per-cycle", "5..4"}, 2, "write the periods as LO..HI"},
        {{"sweep", f, "--ns-per-cycle", "0..4"}, 2, "write the periods as LO..HI"},
        {{"sweep", f, "--ns-per-cycle", "1-4"}, 2, "write the periods as LO..HI"},
        {{"sweep", f, "--ns-per-cycle", "1..4", "--until", "end", "--max-cycles", "5"}, 1, "did not reach --until end"},
        {{"machines", "nonesuch"}, 2, "no machine \"nonesuch\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An empty message is found at position 0, so the compare case without one passes here and
        // is checked by its status alone.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A usage error must be found before anything is printed. Commands that ran and answered 1
        // may have written their results, so their output is not held to be empty.
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
        }
    }
    // The machine's own period is taken without --ns-per-cycle, and a delay
    // of the file applies.
    writeFile(delays, R"({"ALU": 6})");
    const ProgramResult slow =
        run({"run", "examples/countdown.s", "--cycles", "30", "--delay-file", delays.string(), "--critical-path"});
    // A period that is too short for the delays is reported as a warning in the output and does
    // not change the exit status.
    EXPECT_EQ(slow.status, 0);
    EXPECT_NE(slow.out.find("WARNING! Clock period too low."), std::string::npos);
}

// A lab graded on a machine: the file and each case may name the machine
// and its delays, --machine and --delay win over them, and a bad name is a
// usage error.
TEST_F(CliProgramTest, AnExpectationFileNamesTheMachineOfEachCase) {
    const fs::path program = dir_ / "dependent.s";
    // The second add needs %r1 directly after the first one sets it. With the new value %r2
    // becomes 5 + 1 = 6; a machine that reads the old 0 gives 0 + 1 = 1, the number expected in
    // the bare case below. The branch to itself keeps the program at end.
    writeFile(program, ".org\nadd %r0, 5, %r1\nadd %r1, 1, %r2\nend: ba end\nadd %r0, %r0, %r0\n");
    const fs::path spaced = dir_ / "spaced.s";
    // The same calculation with two additions into %r0 between the write of %r1 and its use. That
    // distance lets even the bare machine read 5, so all three cases earn their point.
    writeFile(spaced, ".org\nadd %r0, 5, %r1\nadd %r0, %r0, %r0\nadd %r0, %r0, %r0\nadd %r1, 1, %r2\n"
                      "end: ba end\nadd %r0, %r0, %r0\n");
    const fs::path expect = dir_ / "expect.json";
    // until and registers apply to every case, and each case changes only what it names. The third
    // gives the slower ALU a longer period of 7 ns to go with it.
    writeFile(expect, R"({"until": "end", "registers": {"%r2": 6}, "cases": [
        {"name": "standard"},
        {"name": "runs on bare", "machine": "bare"},
        {"name": "a slow ALU", "delays": {"ALU": 4}, "nsPerCycle": 7}]})");
    const fs::path bad = dir_ / "bad.json";
    struct Case {
        std::string expectation;  // empty: expect.json
        std::vector<std::string> extra;
        // Points to program or spaced above, which must outlive the table.
        const fs::path* source;
        int status;
        const char* message;  // in standard output or error
    };
    // The first row fails only on bare. With --machine no-forwarding the same program passes
    // everywhere, which proves that the option replaces the machine named in the file. --delay
    // ALU=4 reaches the standard case too, which sets no longer period, and that case loses its
    // point.
    const Case cases[] = {
        {"", {}, &program, 1, "runs on bare (0 of 1 point)\n  %r2: expected 6, got 1"},
        {"", {}, &spaced, 0, "score: 3 of 3 points"},
        {"", {"--machine", "no-forwarding"}, &program, 0, "score: 3 of 3 points"},
        {"", {"--delay", "ALU=4"}, &program, 1, "standard (0 of 1 point)"},
        {"", {"--machine", "nonesuch"}, &program, 2, "--machine nonesuch: no such machine"},
        {R"({"until": "end", "machine": "pipelined"})", {}, &program, 2, "machine: must be one of standard,"},
        {R"({"until": "end", "delays": {"ALU": 21}})", {}, &program, 2, "delays: the delay of \"ALU\" must be 0 to 20"},
        {R"({"until": "end", "delays": [4]})", {}, &program, 2, "delays: delays must be a JSON object"},
        {R"({"until": "end", "machine": "bare", "delays": {"Hazard Unit": 1}})", {}, &program, 2,
         "the machine bare has no component \"Hazard Unit\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectation + " " + (c.extra.empty() ? "" : c.extra[0]));
        // Rows with their own expectation share one file, rewritten just before each run, so a row
        // does not see the text of an earlier one.
        if (!c.expectation.empty()) writeFile(bad, c.expectation);
        std::vector<std::string> args = {"check", c.source->string(), "--expect",
                                         (c.expectation.empty() ? expect : bad).string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Grading results and usage errors are looked for in both streams together, so a row does
        // not have to say which one carries its message.
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    }
}

}  // namespace
}  // namespace velatrix::cli
