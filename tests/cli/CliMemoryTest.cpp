// The heap a run takes must not grow with the length of the run: text and
// JSON Lines stream their notices, --json keeps a bounded number of them.
//
// HeapCounter.cpp counts the heap in use.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <streambuf>

#include "CliTestSupport.h"
#include "GradeTestSupport.h"
#include "HeapCounter.h"
#include "cli/CliCheck.h"
#include "cli/CliRun.h"

namespace velatrix::cli {
namespace {

// Takes every byte and keeps none.
class Discard : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

struct HeapUse {
    std::size_t peak;         // the most heap in use, over what was in use before
    std::size_t allocations;  // blocks allocated
};

HeapUse heapUseOfRun(const RunOptions& options) {
    Discard discard;
    std::ostream out(&discard);
    std::ostringstream err;
    const std::size_t before = testing::heapInUse();
    const std::size_t allocationsBefore = testing::heapAllocations();
    testing::resetHeapPeak();
    EXPECT_EQ(runSource("prog.s", testing::kForwardingProgram, options, out, err), kExitOk) << err.str();
    return {testing::heapPeak() - before, testing::heapAllocations() - allocationsBefore};
}

TEST(RunMemory, TheHeapDoesNotGrowWithTheLengthOfTheRun) {
    struct Case {
        const char* name;
        std::int32_t nsPerCycle;
        bool nanoseconds, json, jsonLines;
        std::int32_t shortRun;  // cycles; the long run is ten times as many
    };
    // At 1 ns per cycle every cycle warns. The --json runs start past the
    // notice cap (10000).
    const Case cases[] = {
        {"text, nanoseconds", 5, true, false, false, 200},
        {"text, a warning every cycle", 1, false, false, false, 200},
        {"JSON Lines, nanoseconds", 5, true, false, true, 200},
        {"JSON Lines, a warning every cycle", 1, false, false, true, 200},
        {"JSON, nanoseconds", 100, true, true, false, 110},
        {"JSON, a warning every cycle", 1, false, true, false, 11000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.nsPerCycle = c.nsPerCycle;
        options.nanoseconds = c.nanoseconds;
        options.json = c.json;
        options.jsonLines = c.jsonLines;
        options.cycles = c.shortRun;
        const std::size_t shortPeak = heapUseOfRun(options).peak;
        options.cycles = 10 * c.shortRun;
        const std::size_t longPeak = heapUseOfRun(options).peak;
        // A few hundred bytes of slack for the digits of a longer count.
        EXPECT_LE(longPeak, shortPeak + 512) << "short run " << shortPeak << " bytes, long run " << longPeak;
    }
}

// Outside the notices of JSON Lines, a run allocates nothing per cycle: in
// particular the Event Manager list, formatted after every nanosecond when
// someone shows it, is not copied to the heap when nobody does.
TEST(RunMemory, ARunAllocatesNothingPerCycle) {
    struct Case {
        const char* name;
        std::int32_t nsPerCycle;
        bool nanoseconds, json;
        std::int32_t shortRun;
    };
    const Case cases[] = {
        {"text", 5, false, false, 200},
        {"text, nanoseconds", 5, true, false, 200},
        {"text, a warning every cycle", 1, false, false, 200},
        {"JSON", 5, false, true, 200},
        {"JSON, nanoseconds past the notice cap", 100, true, true, 110},
    };
    // The machine registry is built once, at the first run of the process.
    heapUseOfRun(RunOptions{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.nsPerCycle = c.nsPerCycle;
        options.nanoseconds = c.nanoseconds;
        options.json = c.json;
        options.cycles = c.shortRun;
        const std::size_t shortRun = heapUseOfRun(options).allocations;
        options.cycles = 10 * c.shortRun;
        const std::size_t longRun = heapUseOfRun(options).allocations;
        EXPECT_EQ(longRun, shortRun);
    }
}

// A harnessed case follows every completed instruction; a subroutine that
// leaves wrongly at every call of a looping driver allocates nothing more
// for it (one sentence, for the first).
TEST(RunMemory, AHarnessAllocatesNothingPerCycle) {
    TempDir dir;
    writeFile(dir.path() / "driver.s",
              ".org\nagain:  call student\n        add %r0, %r0, %r0\n        ba again\n"
              "        add %r0, %r0, %r0\nstudent:\n");
    const std::string expect = R"({"harness": "driver.s", "preserved": ["%r16"]})";
    const std::string program = "        add %r1, 1, %r1\n        ba again\n        add %r0, %r0, %r0\n";
    const auto allocations = [&](std::int32_t cycles) {
        CheckOptions options;
        options.maxCycles = cycles;
        Discard discard;
        std::ostream out(&discard);
        std::ostringstream err;
        const std::size_t before = testing::heapAllocations();
        EXPECT_EQ(checkSource("s.s", program, (dir.path() / "expect.json").string(), expect, options, out, err),
                  kCheckFailed)
            << err.str();
        return testing::heapAllocations() - before;
    };
    allocations(10);
    EXPECT_EQ(allocations(5000), allocations(500));
}

}  // namespace
}  // namespace velatrix::cli
