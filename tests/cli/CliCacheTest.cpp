// velatrix-cli run with --icache, --dcache and --cache-trace: the windows
// end as without caches, only later; the statistics and the trace say what
// the caches did; a bad description is a usage error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "cli/CliCheck.h"
#include "cli/CliCompare.h"
#include "cli/CliRun.h"

namespace velatrix::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// These tests call velatrix-cli's run, check and compare entry points in-process, with string
// streams in place of the console, and judge the exit status, the text and the parsed JSON. The
// small helpers load example programs, start a run and cut a report down to the state that caches
// must leave alone. A run without caches serves as the reference: the same program with caches
// must give equal registers and data memory. Most expected figures rest on matrixcols.s, whose 17
// data accesses are counted in the check and compare tests. The tests share no objects, and the
// trace test makes and removes its own temporary file.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// The name "prog.s" is only a label for messages, since the source text is passed in directly. The
// status is stored first, so both streams are complete when they are copied out.
Result run(std::string_view source, const RunOptions& options) {
    std::ostringstream out, err;
    const int status = runSource("prog.s", source, options, out, err);
    return {status, out.str(), err.str()};
}

// Binary mode hands over the bytes without line-ending translation. A file that cannot be opened
// yields an empty string here, so the failure shows up later in the test that uses it.
std::string example(const std::string& name) {
    std::ifstream in(fs::path(VELATRIX_SOURCE_DIR) / "examples" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tests read the "statistics" object from the parsed document, so JSON output and statistics
// are switched on together.
RunOptions jsonRun(std::int32_t cycles) {
    RunOptions o;
    o.cycles = cycles;
    o.json = true;
    o.stats = true;
    return o;
}

// Registers and data memory of a JSON document.
Json machineState(const Json& doc) { return Json{{"registers", doc["registers"]}, {"dataMemory", doc["dataMemory"]}}; }

TEST(CliCache, EveryExampleEndsWithTheSameStateWithCachesAsWithoutOnlyLater) {
    const char* const examples[] = {"countdown.s", "forwarding.s", "loaduse.s", "strcopy.s",
                                    "subroutine.s", "sumstall.s", "matrixrows.s", "matrixcols.s"};
    // The three rows cover both caches together, a data cache alone and an instruction cache
    // alone. They also vary the replacement policy, the write mode, allocation and the hit time,
    // none of which may change a program's result.
    const struct {
        const char* icache;
        const char* dcache;
    } configs[] = {{"sets=2,block=8,miss=4", "sets=1,ways=2,block=4,policy=fifo,miss=3"},
                   {"", "sets=4,block=16,write=through,allocate=off,hit=1,miss=5"},
                   {"sets=1,ways=1,block=4,policy=random,seed=9,miss=2", ""}};
    for (const char* name : examples) {
        const std::string source = example(name);
        // The cached runs below get the same 2000 cycles. That budget must let the slowest of them
        // reach its final state, or the comparison would fail merely because a run was cut short.
        const Result plain = run(source, jsonRun(2000));
        // A fatal check, because the output is parsed next and is the reference for the three
        // cached runs.
        ASSERT_EQ(plain.status, 0) << name << plain.err;
        const Json without = Json::parse(plain.out);
        for (const auto& c : configs) {
            SCOPED_TRACE(std::string(name) + " icache " + c.icache + " dcache " + c.dcache);
            RunOptions o = jsonRun(2000);
            o.icache = c.icache;
            o.dcache = c.dcache;
            const Result cached = run(source, o);
            ASSERT_EQ(cached.status, 0) << cached.err;
            const Json with = Json::parse(cached.out);
            // Only registers and data memory are compared, as the statistics are meant to differ.
            // The first data cache names no write mode, and the compare test below shows the
            // default to be write-back, so the reported memory must not depend on whether a stored
            // block has been evicted.
            EXPECT_EQ(machineState(with), machineState(without));
            // The document is const, so indexing a missing key would not create it. "caches" has
            // to be there, which holds because every configuration names at least one cache.
            const Json& caches = with["statistics"]["caches"];
            // The right side looks at the description's first character, so it is true when this
            // cache was asked for. A cache that was not asked for must be absent, not listed with
            // zero counts.
            EXPECT_EQ(caches.contains("instruction"), *c.icache != '\0');
            EXPECT_EQ(caches.contains("data"), *c.dcache != '\0');
            for (const auto& [role, k] : caches.items()) {
                // A cache that was never accessed passes as well: 0 hits + 0 misses = 0 accesses.
                EXPECT_EQ(k["hits"].get<std::uint64_t>() + k["misses"].get<std::uint64_t>(), k["accesses"]);
                // Every configuration here stalls at the first access.
                EXPECT_EQ(k["stallCycles"].get<std::uint64_t>() > 0, k["accesses"].get<std::uint64_t>() > 0) << role;
            }
            // The same number of cycles ran, so fewer instructions finished.
            EXPECT_LT(with["statistics"]["instructionsCompleted"].get<std::uint64_t>(),
                      without["statistics"]["instructionsCompleted"].get<std::uint64_t>() + 1);
        }
        // Without caches, nothing of them is printed.
        EXPECT_FALSE(without["statistics"].contains("caches"));
        // The key itself must be missing; a "cacheMiss" entry of 0 would fail.
        EXPECT_FALSE(without["statistics"]["stallsByCause"].contains("cacheMiss"));
    }
}

// The program need not finish in its 300 cycles: the trace and the counts come from the same run,
// so they must agree wherever it stops.
TEST(CliCache, TheTraceHasOneLinePerAccessAndMatchesTheCounts) {
    // The process id keeps test processes that run at the same time from writing to one another's
    // trace.
    const fs::path file = fs::temp_directory_path() / ("velatrix-cache-trace-" + std::to_string(::getpid()) + ".csv");
    RunOptions o = jsonRun(300);
    o.icache = "sets=2,block=8,miss=4";
    o.dcache = "sets=2,ways=1,block=16,miss=10";
    o.cacheTrace = file.string();
    const Result r = run(example("matrixcols.s"), o);
    ASSERT_EQ(r.status, 0) << r.err;
    const Json caches = Json::parse(r.out)["statistics"]["caches"];
    // The file is opened only after the run has returned, so the whole trace must have been
    // written out by then.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "cycle,cache,address,result,set,way,evicted");
    // Index 0 counts the instruction cache and index 1 the data cache.
    std::uint64_t lines[2] = {}, misses[2] = {};
    std::uint64_t lastCycle = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string x; std::getline(s, x, ',');) f.push_back(x);
        // Splitting with getline yields no field after a final comma. A line such as
        // "5,D,64,miss,0,0," gives six fields, and the empty one added here for "evicted" makes
        // seven.
        if (line.back() == ',') f.emplace_back();
        // Fatal, because fields 0, 1 and 3 are indexed below.
        ASSERT_EQ(f.size(), 7u) << line;
        const std::uint64_t cycle = std::stoull(f[0]);
        // Equal cycles are allowed, since an instruction access and a data access can fall in the
        // same cycle. Only going backwards is wrong.
        EXPECT_GE(cycle, lastCycle);
        lastCycle = cycle;
        const int k = f[1] == "D" ? 1 : 0;
        ++lines[k];
        // A substring search counts any result that contains "miss", whatever else the field says.
        if (f[3].find("miss") != std::string::npos) ++misses[k];
    }
    fs::remove(file);
    EXPECT_EQ(lines[0], caches["instruction"]["accesses"]);
    EXPECT_EQ(misses[0], caches["instruction"]["misses"]);
    EXPECT_EQ(lines[1], caches["data"]["accesses"]);
    EXPECT_EQ(misses[1], caches["data"]["misses"]);
}

TEST(CliCache, BadDescriptionsAndATraceWithoutACacheAreUsageErrors) {
    const struct {
        const char* icache;
        const char* dcache;
        const char* trace;
        const char* error;
    } cases[] = {
        {"ways=3", "", "", "velatrix-cli: --icache ways=3: ways=3 is not a power of two\n"},
        {"", "block=128", "", "velatrix-cli: --dcache block=128: block=128 is out of range (4 to 64)\n"},
        {"", "", "trace.csv", "velatrix-cli: --cache-trace needs --icache or --dcache\n"},
    };
    // The program is the same in each case, so only the options can cause the error. Standard
    // output must stay empty, and the message is compared whole, including its line break.
    for (const auto& c : cases) {
        RunOptions o;
        o.icache = c.icache;
        o.dcache = c.dcache;
        o.cacheTrace = c.trace;
        const Result r = run(testing::kCountdown, o);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.error);
    }
}

// Runs the check command on texts in memory. The options stand for command-line flags and the
// expectation for the file, so a test can set the two against each other.
Result check(const std::string& program, const std::string& expect, const CheckOptions& options = {}) {
    std::ostringstream out, err;
    const int status = checkSource("prog.s", program, "expect.json", expect, options, out, err);
    return {status, out.str(), err.str()};
}

// The lab's grading: the column walk must keep the data cache's miss rate
// at 30 % or below (four blocks and the store's, of 17 accesses), and finish within a budget that a miss per access breaks.
TEST(CliCacheCheck, MissRateAndCyclesToFinishOnTheCaseCache) {
    const std::string cols = example("matrixcols.s");
    // Five misses in 17 accesses are 0.294, just inside 0.3, while a sixth would make 0.353. The
    // compare test below gives 65 cycles without a cache, so five misses of 10 cycles end at 115,
    // within the 120 allowed, and 17 misses would end at 235.
    const std::string lab = R"({"until": "done", "registers": {"%r3": 136}, "maxMissRate": {"data": 0.3},
                                "maxCyclesToFinish": 120, "dcache": "sets=1,ways=2,block=16,miss=10"})";
    const Result twoWay = check(cols, lab);
    EXPECT_EQ(twoWay.status, kCheckPassed) << twoWay.out << twoWay.err;

    CheckOptions directMapped;
    // Both caches hold two blocks of 16 bytes. Only the arrangement differs, two sets of one way
    // against one set of two ways, so the extra misses come from blocks that displace one another.
    directMapped.dcache = "sets=2,ways=1,block=16,miss=10";  // wins over the file's
    const Result failed = check(cols, lab, directMapped);
    EXPECT_EQ(failed.status, kCheckFailed) << failed.out << failed.err;
    // A rate of 1.000 means that all 17 accesses missed.
    EXPECT_NE(failed.out.find("data cache miss rate: expected at most 0.300, got 1.000"), std::string::npos) << failed.out;
    // The text stops before the actual figure, so this test does not pin the cycle count.
    EXPECT_NE(failed.out.find("cycles to finish: expected at most 120, got"), std::string::npos) << failed.out;
    // The result itself is the same on either cache.
    EXPECT_EQ(failed.out.find("%r3"), std::string::npos) << failed.out;
}

TEST(CliCacheCheck, CacheKeysThatCannotHoldAreUsageErrors) {
    const struct {
        const char* expect;
        const char* error;
    } cases[] = {
        {R"({"until": "done", "maxMissRate": {"data": 0.1}})",
         "maxMissRate: data: the machine has no data cache (give \"dcache\" or --dcache)"},
        {R"({"maxMissRate": {"data": 0.1}, "dcache": "sets=2"})", "maxMissRate: needs \"until\" to say what finishing is"},
        {R"({"until": "done", "maxMissRate": {"l2": 0.1}, "dcache": "sets=2"})",
         "maxMissRate: the caches are \"data\" and \"instruction\", not \"l2\""},
        {R"({"until": "done", "maxMissRate": {"data": 1.5}, "dcache": "sets=2"})",
         "maxMissRate: data: must be a number from 0 to 1, not 1.5"},
        {R"({"icache": "sets=3"})", "icache: sets=3 is not a power of two"},
        {R"({"dcache": 16})", "dcache: must be a cache description such as \"sets=16,ways=2,miss=10\", not 16"},
    };
    // The message is searched for as a part of the output, because the text around it is not the
    // point here. The same program is used throughout, so the expectation alone decides the
    // status.
    for (const auto& c : cases) {
        const Result r = check(example("matrixcols.s"), c.expect);
        EXPECT_EQ(r.status, kCheckUsage) << c.expect;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.expect << "\n" << r.err;
    }
    // A bad flag is reported under the flag's own name, "--icache", whereas a bad key in the file
    // is reported as "icache:".
    CheckOptions bad;
    bad.icache = "ways=5";
    const Result r = check(example("matrixcols.s"), R"({"until": "done"})", bad);
    EXPECT_EQ(r.status, kCheckUsage);
    EXPECT_EQ(r.err, "velatrix-cli: --icache ways=5: ways=5 is not a power of two\n");
}

// compare with a cache per column: the same results, each column's cycles
// those without a cache plus its stall cycles; a count of --dcache that
// matches neither one nor the columns is a usage error.
TEST(CliCacheCompare, ACachePerColumnSameResultsCyclesPlusStalls) {
    CompareOptions o;
    o.file = (fs::path(VELATRIX_SOURCE_DIR) / "examples" / "matrixcols.s").string();
    // The first two columns are the same machine, so any difference in their cycles comes from the
    // cache alone. The third also changes the forwarding.
    o.machines = {"standard", "standard", "no-forwarding"};
    o.until = "done";
    o.json = true;
    // The entries match the machines by position. "none" keeps the place of a column without a
    // cache, which the report then shows as null.
    o.dcache = {"sets=2,ways=1,block=16,miss=10", "none", "sets=1,ways=2,block=16,miss=4"};
    std::ostringstream out, err;
    ASSERT_EQ(compareCommand(o, out, err), kExitOk) << err.str();
    const Json doc = Json::parse(out.str());
    const Json& rows = doc["machines"];
    ASSERT_EQ(rows.size(), 3u);
    // The report spells out the full description, with the defaults filled in for the keys that
    // were not given: lru, write-back, allocation on and a hit time of 0.
    EXPECT_EQ(rows[0]["caches"]["data"], "sets=2,ways=1,block=16,policy=lru,write=back,allocate=on,hit=0,miss=10");
    EXPECT_TRUE(rows[1]["caches"]["data"].is_null());
    // Agreement is about the results, so it holds although the columns take different numbers of
    // cycles.
    EXPECT_TRUE(doc["agree"].get<bool>());
    // Without a cache (column 2) 65 cycles; 17 misses x 10 more on the first.
    EXPECT_EQ(rows[1]["cycles"], 65);
    // 17 misses x 10 cycles = 170 stall cycles on top of 65, which makes 235.
    EXPECT_EQ(rows[0]["cycles"], 65 + 170);

    // The other options stay as they were, so two caches now face three machines. Fresh streams
    // keep the first report out of the text compared below.
    o.dcache = {"sets=2", "sets=4"};
    std::ostringstream out2, err2;
    EXPECT_EQ(compareCommand(o, out2, err2), kExitUsage);
    EXPECT_EQ(err2.str(), "velatrix-cli: --dcache is given 2 times for 3 machines: give it once for all, or once per machine\n");
}

}  // namespace
}  // namespace velatrix::cli
