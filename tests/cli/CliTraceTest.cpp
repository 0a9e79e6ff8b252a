// velatrix-cli run with --vcd, --gtkw and --critical-path: the output of
// everything else stays as it was, the files hold the run, and the critical
// path block reports every cycle (or the slowest ones).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "cli/CliRun.h"
#include "trace/VcdParse.h"
#include "Version.h"

namespace velatrix::cli {
namespace {

namespace fs = std::filesystem;
using testing::kForwardingProgram;
using trace::testing::Vcd;

// Binary mode keeps "\r\n" and other bytes as they are on disk, so files can be compared exactly.
// A path that cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string example(const std::string& name) { return readText(fs::path(VELATRIX_SOURCE_DIR) / "examples" / name); }

// The two streams are captured apart, so a test can compare the whole output and still require
// that nothing went to the error stream.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Calls runSource directly with a filled-in RunOptions, past the parsing of arguments. The source
// comes from memory; "prog.s" is just the name handed along with it.
Result runText(std::string_view source, const RunOptions& options) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = runSource("prog.s", source, options, out, err);
    return {status, out.str(), err.str()};
}

// Goes through runCli with an argument vector as main would get it, so flag parsing is tested too.
Result cli(const std::vector<std::string>& args) {
    std::vector<std::string> words{"velatrix-cli"};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of `words`, so `words` has to be complete before the first
    // c_str() is taken: a later insertion could move the strings and leave dangling pointers.
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

// Gives each test a directory of its own for dumps, save files and pictures, and removes it with
// all its contents afterwards.
class CliTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name keeps the tests apart, and the process id keeps apart two test programs
        // running at the same time.
        dir_ = fs::temp_directory_path() / ("velatrix-cli-trace-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // GoogleTest calls this after a failed ASSERT or a skip as well, so early returns from a test
    // body leave no directory behind.
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Empty until SetUp has run; path() depends on it.
    fs::path dir_;
};

// Fields without a parameter here (jsonLines, pipeline, criticalPath, the file paths) keep the
// defaults of RunOptions, and callers set them afterwards. The two flags are easy to swap:
// nanoseconds comes before json.
RunOptions optionsFor(std::int32_t cycles, std::int32_t nsPerCycle, bool nanoseconds, bool json) {
    RunOptions o;
    o.cycles = cycles;
    o.nsPerCycle = nsPerCycle;
    o.nanoseconds = nanoseconds;
    o.json = json;
    return o;
}

// The output of a run with --critical-path without what that flag added: the
// text block, the JSON key or the JSON Lines line.
std::string withoutCriticalPath(const std::string& out, const RunOptions& options) {
    // ordered_json keeps the keys in document order through parse, erase and dump, so the result
    // still shows the order in which the run wrote them.
    if (options.json) {
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(out);
        EXPECT_TRUE(doc.contains("criticalPath"));
        doc.erase("criticalPath");
        return doc.dump(2) + "\n";
    }
    const std::string added = options.jsonLines ? "{\"criticalPath\":" : "=== Critical Path ===\n";
    const std::size_t at = out.find(added);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return out;
    // The JSON Lines cut ends just past the newline of the added line. The text cut runs up to the
    // pipeline chart, the one block expected after the critical path; without a chart `end` is
    // npos and everything from `at` on is dropped.
    const std::size_t end = options.jsonLines ? out.find('\n', at) + 1 : out.find("=== Pipeline Chart ===", at);
    return out.substr(0, at) + (end == std::string::npos ? "" : out.substr(end));
}

TEST_F(CliTraceTest, TheNewFlagsLeaveEverythingElseAsItWas) {
    const std::string countdown = example("countdown.s");
    // The arguments are cycles, ns per cycle, nanoseconds, json. The 30-cycle runs at 4 ns matter
    // because countdown.s is too slow for that period and so produces warnings, which must also
    // come out unchanged.
    std::vector<RunOptions> variants = {
        optionsFor(12, 5, false, false), optionsFor(2, 5, true, false), optionsFor(30, 4, false, false),
        optionsFor(30, 4, false, true),  optionsFor(3, 5, true, true),  optionsFor(0, 5, false, false),
    };
    variants.push_back(optionsFor(3, 4, true, false));
    variants.back().jsonLines = true;
    variants.push_back(optionsFor(8, 5, false, false));
    variants.back().pipeline = true;
    variants.push_back(optionsFor(8, 5, false, true));
    variants.back().pipeline = true;
    for (const RunOptions& plain : variants) {
        SCOPED_TRACE(std::to_string(plain.cycles) + " cycles at " + std::to_string(plain.nsPerCycle) + " ns" +
                     (plain.nanoseconds ? " --nanoseconds" : "") + (plain.json ? " --json" : "") +
                     (plain.jsonLines ? " --jsonl" : "") + (plain.pipeline ? " --pipeline" : ""));
        // The reference run: the later runs of this pass differ from it by the added flags alone.
        const Result before = runText(countdown, plain);
        ASSERT_EQ(before.status, kExitOk);

        RunOptions files = plain;
        files.vcdPath = path("run.vcd");
        files.gtkwPath = path("run.gtkw");
        const Result withFiles = runText(countdown, files);
        EXPECT_EQ(withFiles.status, kExitOk) << withFiles.err;
        EXPECT_EQ(withFiles.out, before.out);
        EXPECT_EQ(withFiles.err, "");
        // The throwing overload of file_size is used, so a file that was not written fails the
        // test as well as an empty one.
        EXPECT_TRUE(fs::file_size(files.vcdPath) > 0 && fs::file_size(files.gtkwPath) > 0);

        // Copied from `files`, not `plain`, so all three flags are exercised together; this run
        // writes the same two files again.
        RunOptions critical = files;
        critical.criticalPath = true;
        const Result withPath = runText(countdown, critical);
        ASSERT_EQ(withPath.status, kExitOk) << withPath.err;
        // withoutCriticalPath dumps the document anew, so the parsed values are compared and
        // differences in whitespace do not count.
        if (plain.json) {  // the same document, key for key in the same order
            EXPECT_EQ(nlohmann::ordered_json::parse(withoutCriticalPath(withPath.out, critical)),
                      nlohmann::ordered_json::parse(before.out));
        } else {
            EXPECT_EQ(withoutCriticalPath(withPath.out, critical), before.out);
        }
        if (plain.json && !plain.pipeline) {
            const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(withPath.out);
            // items() follows the document order because the type is ordered_json; a plain json
            // object would be walked in sorted key order and the check would mean nothing.
            std::string lastKey;
            for (const auto& item : doc.items()) lastKey = item.key();
            EXPECT_EQ(lastKey, "criticalPath");
        }
    }
}

// One run yields both the dump and the JSON document, so the values at the last time of the dump
// can be held against the reported pipeline state.
TEST_F(CliTraceTest, TheDumpEndsWithTheStateThatTheJsonDocumentReports) {
    RunOptions options = optionsFor(12, 5, false, true);
    options.vcdPath = path("forwarding.vcd");
    const Result r = runText(kForwardingProgram, options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    const std::string text = readText(options.vcdPath);
    // rfind with position 0 can match at the very start alone, which makes it a "starts with"
    // test.
    EXPECT_EQ(text.rfind("$version velatrix-cli " + std::string(kVersion) + " $end\n", 0), 0u);
    const Vcd vcd = Vcd::parse(text);
    ASSERT_TRUE(vcd.problems.empty());
    EXPECT_EQ(vcd.timescale, "1ns");
    EXPECT_EQ(vcd.times.back(), doc["timeNs"].get<std::int64_t>());
    const std::int64_t end = vcd.times.back();
    // Looks up a signal at the last time in the dump. An unknown signal is reported as a failure
    // and read as 0, so the remaining comparisons still run without a null dereference.
    auto finalValue = [&](const std::string& scope, const std::string& name) {
        const Vcd::Variable* v = vcd.find("velatrix." + scope, name);
        EXPECT_NE(v, nullptr) << scope << "." << name;
        return v == nullptr ? 0 : static_cast<std::int32_t>(vcd.valueAt(v->id, end));
    };
    EXPECT_EQ(finalValue("PC", "out0"), doc["pc"]);
    EXPECT_EQ(finalValue("IFID", "out1"), doc["pipeline"]["IFID"]["Instruction"]);
    EXPECT_EQ(finalValue("EXMEM", "out2"), doc["pipeline"]["EXMEM"]["ALU out"]);
    EXPECT_EQ(finalValue("MEMWB", "out1"), doc["pipeline"]["MEMWB"]["Memdataout"]);
    // Twelve edges: clk rises at 5, 10, ..., 60.
    const std::string clk = vcd.find("velatrix", "clk")->id;
    std::vector<std::int64_t> rises;
    // Each entry pairs a time with the new value; changes to 1 are the rising edges.
    for (const auto& [t, v] : vcd.changes.at(clk)) {
        if (v == 1) rises.push_back(t);
    }
    // Builds 1, 2, ..., 12 and scales by the 5 ns period. No rise is expected at time 0: the first
    // comes when the first period is over.
    std::vector<std::int64_t> edges(12);
    std::iota(edges.begin(), edges.end(), 1);
    for (std::int64_t& e : edges) e *= 5;
    EXPECT_EQ(rises, edges);
}

TEST_F(CliTraceTest, TheSaveFileOpensTheDumpWithTheKeySignalsByStage) {
    const std::string vcdPath = path("run.vcd");
    const std::string gtkwPath = path("run.gtkw");
    const Result r = cli({"run", (fs::path(VELATRIX_SOURCE_DIR) / "examples" / "countdown.s").string(), "--cycles", "10",
                          "--vcd", vcdPath, "--gtkw", gtkwPath});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const std::string save = readText(gtkwPath);
    // The dump is named by its absolute, normalized path, so the save file does not depend on the
    // directory it is opened from.
    EXPECT_NE(save.find("[dumpfile] \"" + fs::absolute(vcdPath).lexically_normal().string() + "\"\n"), std::string::npos);

    const Vcd vcd = Vcd::parse(readText(vcdPath));
    std::istringstream lines(save);
    std::vector<std::string> groups;
    std::vector<std::string> traces;
    std::string previous;
    // `previous` is updated in the loop's step, after both checks, so while a line is examined it
    // still holds the line before.
    for (std::string line; std::getline(lines, line); previous = line) {
        // The line after an "@800200" line carries the group's name behind one leading character,
        // which substr(1) drops.
        if (previous == "@800200") groups.push_back(line.substr(1));
        // A trace line starts with the signal name or with a "+{" prefix. Cutting at "velatrix."
        // leaves the bare signal name in both cases.
        if (line.rfind("velatrix.", 0) == 0 || line.rfind("+{", 0) == 0) traces.push_back(line.substr(line.find("velatrix.")));
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"IF", "ID", "EX", "MEM", "WB"}));
    for (const char* expected : {"velatrix.clk", "velatrix.PC.out0[31:0]", "velatrix.IFID.out1[31:0]",
                                 "velatrix.IDEX.out9[31:0]", "velatrix.ALU.out0[31:0]", "velatrix.EXMEM.out2[31:0]",
                                 "velatrix.MEMWB.out1[31:0]"})
        EXPECT_NE(std::find(traces.begin(), traces.end(), expected), traces.end()) << expected;
    // Every trace in the save file must exist in the dump. For example "velatrix.PC.out0[31:0]"
    // loses its range and splits at the last dot into scope "velatrix.PC" and variable "out0".
    // "velatrix.clk" has no bracket, so find gives npos and substr keeps it whole.
    for (const std::string& trace : traces) {
        // GTKWave names a 32-bit wire with its bit range.
        const std::string name = trace.substr(0, trace.find('['));
        const std::size_t dot = name.rfind('.');
        EXPECT_NE(vcd.find(name.substr(0, dot), name.substr(dot + 1)), nullptr) << trace;
    }

    // GTKWave itself, when it and a virtual display are at hand.
    if (std::system("command -v gtkwave >/dev/null 2>&1 && command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gtkwave or xvfb-run missing: the save file was not opened in GTKWave";
    const std::string shown = path("shown.txt");
    // The script writes the displayed signals to shown.txt and quits. Braces make Tcl take the
    // path literally. The stream is a temporary, so the file is flushed and closed at the end of
    // this statement, before GTKWave reads it.
    std::ofstream(path("list.tcl")) << "set f [open {" << shown << "} w]\nputs $f [gtkwave::getDisplayedSignals]\n"
                                    << "close $f\ngtkwave::/File/Quit\n";
    // Changing the directory first lets the script and the save file be given by bare names. The
    // timeout keeps a hanging GTKWave from blocking the tests, and the log is shown if the command
    // fails.
    const std::string command = "cd " + dir_.string() + " && timeout 120 xvfb-run -a gtkwave -S list.tcl run.gtkw >gtkwave.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readText(path("gtkwave.log"));
    std::istringstream names(readText(shown));
    std::vector<std::string> displayed{std::istream_iterator<std::string>(names), std::istream_iterator<std::string>()};
    // Vector equality also demands the same order and no extra signals.
    EXPECT_EQ(displayed, traces);
}

// --svg with --at-ns draws nanosecond T of the last cycle that ran, also when
// a breakpoint or a watch ended the run before the cycles asked for.
TEST_F(CliTraceTest, AtNsDrawsTheLastCycleThatRanWhenAStopEndsTheRunEarly) {
    const std::string program = path("fw.s");
    // Written in binary to keep the program's "\r\n" line ends; the temporary stream closes the
    // file before the first run opens it.
    std::ofstream(program, std::ios::binary) << kForwardingProgram;
    const std::vector<std::vector<std::string>> stops = {{"--break", "end"}, {"--watch", "%r5"}};
    for (const std::vector<std::string>& stop : stops) {
        SCOPED_TRACE(stop[0]);
        std::vector<std::string> args = {"run", program, "--cycles", "40"};
        args.insert(args.end(), stop.begin(), stop.end());
        // A first run with the stop, as JSON, tells how many cycles were really executed.
        std::vector<std::string> json = args;
        json.push_back("--json");
        const Result stopped = cli(json);
        ASSERT_EQ(stopped.status, kExitOk) << stopped.err;
        const auto cycles = nlohmann::json::parse(stopped.out)["cyclesExecuted"].get<std::uint32_t>();
        // If the stop had not taken effect, all 40 cycles would have run and comparing the
        // pictures below would prove nothing about stopping early.
        ASSERT_LT(cycles, 40u);

        args.insert(args.end(), {"--svg", path("early.svg"), "--at-ns", "2"});
        const Result early = cli(args);
        // The same program without a stop, asked for exactly the cycles that ran; its picture is
        // the reference for the stopped run.
        const Result exact = cli({"run", program, "--cycles", std::to_string(cycles), "--svg", path("exact.svg"), "--at-ns", "2"});
        ASSERT_EQ(early.status, kExitOk) << early.err;
        ASSERT_EQ(exact.status, kExitOk) << exact.err;
        const std::string picture = readText(path("early.svg"));
        EXPECT_EQ(picture, readText(path("exact.svg")));
        EXPECT_NE(picture.find("cycle " + std::to_string(cycles) + ", after the settle of nanosecond 2 of 5"),
                  std::string::npos);
    }
}

TEST_F(CliTraceTest, FileErrorsStopBeforeTheRun) {
    const std::string countdown = (fs::path(VELATRIX_SOURCE_DIR) / "examples" / "countdown.s").string();
    const Result noDump = cli({"run", countdown, "--gtkw", path("x.gtkw")});
    EXPECT_EQ(noDump.status, kExitUsage);
    EXPECT_NE(noDump.err.find("--gtkw requires --vcd"), std::string::npos) << noDump.err;

    // The parent directories do not exist, so opening the dump fails. The empty output below shows
    // that the failure comes before anything of the run is printed.
    const std::string missingDir = path("no/such/dir/run.vcd");
    const Result unwritable = cli({"run", countdown, "--vcd", missingDir});
    EXPECT_EQ(unwritable.status, kExitUsage);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_EQ(unwritable.err, "velatrix-cli: " + missingDir + ": cannot be written (No such file or directory)\n");

    // The same rule as --gtkw without --vcd, now with options passed straight to runSource: it has
    // to hold without the argument parser too, and no save file may be created.
    RunOptions saveOnly;
    saveOnly.gtkwPath = path("x.gtkw");
    EXPECT_EQ(runText(example("countdown.s"), saveOnly).status, kExitUsage);
    EXPECT_FALSE(fs::exists(saveOnly.gtkwPath));

    RunOptions options;
    options.vcdPath = path("bad.vcd");
    // The source is expected to be rejected by the assembler, and a program that does not assemble
    // must leave no dump file behind.
    const Result bad = runText(".org\r\n  mov %r1, %r2\r\n", options);
    EXPECT_EQ(bad.status, kExitAssemblyError);
    EXPECT_FALSE(fs::exists(options.vcdPath));
}

TEST(CliCriticalPath, EveryCycleWithItsChainAndTheWarningCyclesMarked) {
    const std::string countdown = example("countdown.s");
    RunOptions options = optionsFor(30, 4, false, false);
    options.criticalPath = true;
    const Result text = runText(countdown, options);
    ASSERT_EQ(text.status, kExitOk);
    // Takes all lines from the heading to the end of the output, which works because no chart was
    // asked for and this block is the last one. A missing heading makes substr throw, which fails
    // the test.
    const std::vector<std::string> block = [&] {
        std::vector<std::string> lines;
        std::istringstream in(text.out.substr(text.out.find("=== Critical Path ===\n")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }();
    // Five lines (the heading and four of summary) come before one line for each cycle, so cycle n
    // stands at index n + 4.
    ASSERT_EQ(block.size(), 5u + 30u);
    EXPECT_EQ(block[1], "Clock period: 4 ns");
    EXPECT_EQ(block[2], "Cycles: 30; slowest: 5 ns; longer than the period: 2");
    EXPECT_EQ(block[3], "Settle times: 4 ns x 28, 5 ns x 2");
    EXPECT_EQ(block[4], "Listed: every cycle");
    EXPECT_EQ(block[5], "cycle 1 at 0 ns: 4 ns: load 0: Instruction Memory 0..2 > IFID 2..3");
    int marked = 0;
    for (std::size_t i = 5; i < block.size(); ++i) {
        // Index 5 is cycle 1 at 0 ns, index 6 is cycle 2 at 4 ns, and so on: the start time is 4 *
        // (i - 5).
        EXPECT_EQ(block[i].rfind("cycle " + std::to_string(i - 4) + " at " + std::to_string(4 * (i - 5)) + " ns: ", 0), 0u);
        if (block[i].find(" (warning): ") != std::string::npos) {
            ++marked;
            EXPECT_NE(block[i].find("5 ns (warning): edge"), std::string::npos) << block[i];
            EXPECT_NE(block[i].find("> ALU "), std::string::npos) << block[i];
            // 88 is 22 periods of 4 ns, so the chain ends on a clock edge with ControlUnit still
            // pending. The JSON part below checks the same for each warning by comparing the last
            // "to" with "edge".
            EXPECT_TRUE(block[i].ends_with("> ControlUnit 87..88 pending")) << block[i];
            break;
        }
    }
    EXPECT_EQ(marked, 1);  // the first one checked in detail

    options.json = true;
    const Result json = runText(countdown, options);
    ASSERT_EQ(json.status, kExitOk);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    const nlohmann::json& cp = doc["criticalPath"];
    EXPECT_EQ(cp["nsPerCycle"], 4);
    EXPECT_EQ(cp["cycles"], 30);
    EXPECT_EQ(cp["slowestNs"], 5);
    EXPECT_EQ(cp["listed"], "all");
    ASSERT_EQ(cp["paths"].size(), 30u);
    std::size_t warnings = 0;
    for (const nlohmann::json& p : cp["paths"]) {
        // At a 4 ns period a cycle settling in exactly 4 ns carries no warning; one taking 5 ns
        // does.
        EXPECT_EQ(p["warning"], p["settleNs"].get<int>() > 4);
        if (!p["warning"].get<bool>()) continue;
        ++warnings;
        EXPECT_EQ(p["chain"].back()["kind"], "pending");
        EXPECT_EQ(p["chain"].back()["component"], "ControlUnit");
        EXPECT_EQ(p["chain"].back()["to"], p["edge"]);
    }
    // Cross-check with the simulator's own messages: the notices starting with "WARNING!" must be
    // as many as the paths marked here.
    std::size_t notices = 0;
    for (const nlohmann::json& n : doc["notices"]) notices += n.get<std::string>().rfind("WARNING!", 0) == 0 ? 1 : 0;
    EXPECT_EQ(warnings, notices);
    EXPECT_EQ(warnings, 2u);
    const nlohmann::json& first = cp["paths"][0];
    // The same chain as the text line for cycle 1 above: 0..2, then 2..3.
    EXPECT_EQ(first["origin"], "load");
    EXPECT_EQ(first["chain"], nlohmann::json::parse(R"([
        {"component": "Instruction Memory", "kind": "evaluated", "from": 0, "to": 2},
        {"component": "IFID", "kind": "evaluated", "from": 2, "to": 3}])"));
}

TEST(CliCriticalPath, ALongRunListsItsHundredSlowestCycles) {
    RunOptions options = optionsFor(150, 5, false, true);
    options.criticalPath = true;
    const Result r = runText(example("countdown.s"), options);
    ASSERT_EQ(r.status, kExitOk);
    const nlohmann::json cp = nlohmann::json::parse(r.out)["criticalPath"];
    EXPECT_EQ(cp["listed"], "slowest");
    ASSERT_EQ(cp["paths"].size(), 100u);
    // settleTimes counts how many cycles took each settle time and covers the whole run, so its
    // sum is 150 although just 100 paths are listed.
    std::uint64_t total = 0;
    for (const nlohmann::json& s : cp["settleTimes"]) total += s["cycles"].get<std::uint64_t>();
    EXPECT_EQ(total, 150u);
    // In cycle order, and no unlisted cycle slower than a listed one.
    int quickestListed = 1000;
    int previous = 0;
    for (const nlohmann::json& p : cp["paths"]) {
        // Strictly increasing numbers rule out duplicates as well as disorder; starting from 0
        // requires the first cycle to be at least 1.
        EXPECT_GT(p["cycle"].get<int>(), previous);
        previous = p["cycle"];
        quickestListed = std::min(quickestListed, p["settleNs"].get<int>());
    }
    // Counts, over the whole run, the cycles slower than the quickest listed one; all of them must
    // be in the list. If the quickest listed took 4 ns and 30 cycles took 5 ns, then 30 listed
    // paths must show 5 ns. Cycles that tie with the quickest may be left out, so they are not
    // counted.
    std::uint64_t slower = 0;
    for (const nlohmann::json& s : cp["settleTimes"]) {
        if (s["ns"].get<int>() > quickestListed) slower += s["cycles"].get<std::uint64_t>();
    }
    std::uint64_t listedSlower = 0;
    for (const nlohmann::json& p : cp["paths"]) listedSlower += p["settleNs"].get<int>() > quickestListed ? 1 : 0;
    EXPECT_EQ(listedSlower, slower);

    options.json = false;
    // The text form must state the cut and how ties are settled, since the listed lines alone do
    // not show that 50 cycles were left out.
    const Result text = runText(example("countdown.s"), options);
    EXPECT_NE(text.out.find("\nListed: the 100 slowest of 150 cycles (the earliest of equally slow ones), in cycle order\n"),
              std::string::npos);
}

}  // namespace
}  // namespace velatrix::cli
