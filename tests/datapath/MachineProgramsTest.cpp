// What the machines do with programs: the hazards that no-hazard-unit and
// bare leave to the programmer change the results exactly where they are
// (and the statistics name each stale read), the no-ops that keep dependent
// instructions apart mend them, and no-forwarding pays stall cycles for
// every dependency that forwarding serves on standard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/InterlockUnit.h"
#include "datapath/Machines.h"
#include "session/Session.h"
#include "support/Pipeline.h"
#include "support/ProgramGenerator.h"
#include "support/ReferenceExecutor.h"
#include "trace/Statistics.h"

namespace velatrix {
namespace {

struct Ran {
    std::vector<std::int32_t> registers;
    std::uint64_t stallCycles = 0;
    std::uint64_t staleReads = 0;
    std::vector<Statistics::StallCount> stale;
};

Ran runOn(const char* machine, const std::string& source, int cycles) {
    Session::Options options;
    options.statistics = true;
    Session session(options);
    std::string reason;
    EXPECT_TRUE(session.chooseMachine(machine, {}, reason)) << reason;
    EXPECT_EQ(session.assemble(source), 0);
    session.load();
    session.runCycles(cycles);
    Ran r;
    r.registers = session.state().registers;
    r.stallCycles = session.statistics()->totals().stallCycles;
    r.staleReads = session.statistics()->totals().staleReads;
    r.stale = session.statistics()->staleReads();
    return r;
}

const std::string kData = ".data\n.word 40\n.word 41\n.org\n";
const std::string kEnd = "end: ba end\nadd %r0, %r0, %r0\n";
const std::string kNop = "add %r0, %r0, %r0\n";

TEST(MachinePrograms, EachHazardChangesTheResultWhereItIsAndIsNamed) {
    struct Case {
        const char* name;
        std::string body;
        int reg;              // the register the hazard reaches
        std::int32_t right;   // what the instruction set gives it
        std::int32_t noHazardUnit, bare;  // what the machines without the units give
        std::uint64_t staleNoHazardUnit, staleBare;
    };
    const Case cases[] = {
        // The instruction after a load: forwarding passes the address (0),
        // the register file the old value (0).
        {"load-use", "ld %r0, 4, %r2\nadd %r2, 1, %r3\n", 3, 42, 4 + 1, 1, 1, 1},
        // ALU to ALU: only bare misses (it reads the register file).
        {"ALU to the next ALU", "add %r0, 5, %r1\nadd %r1, 1, %r2\n", 2, 6, 6, 1, 0, 1},
        // One instruction apart: the writer is in memory, still too early.
        {"one apart", "add %r0, 5, %r1\n" + kNop + "add %r1, 1, %r2\n", 2, 6, 6, 1, 0, 1},
        // Two apart: the writer is in write-back, and the register file
        // writes before it reads.
        {"two apart", "add %r0, 5, %r1\n" + kNop + kNop + "add %r1, 1, %r2\n", 2, 6, 6, 6, 0, 0},
        {"load, two apart", "ld %r0, 4, %r2\n" + kNop + kNop + "add %r2, 1, %r3\n", 3, 42, 42, 42, 0, 0},
        // A load one before the load that uses it as its base.
        {"load base", "add %r0, 4, %r1\nld %r1, 0, %r2\n", 2, 41, 41, 40, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = kData + c.body + kEnd;
        const auto reg = static_cast<std::size_t>(c.reg);
        const Ran standard = runOn("standard", source, 20);
        const Ran noForwarding = runOn("no-forwarding", source, 20);
        const Ran noHazard = runOn("no-hazard-unit", source, 20);
        const Ran bare = runOn("bare", source, 20);
        EXPECT_EQ(standard.registers[reg], c.right);
        EXPECT_EQ(noForwarding.registers[reg], c.right);
        EXPECT_EQ(noHazard.registers[reg], c.noHazardUnit);
        EXPECT_EQ(bare.registers[reg], c.bare);
        EXPECT_EQ(noHazard.staleReads, c.staleNoHazardUnit);
        EXPECT_EQ(bare.staleReads, c.staleBare);
        EXPECT_EQ(standard.staleReads + noForwarding.staleReads, 0u);
        // Only the register the hazard reaches differs.
        for (std::size_t r = 0; r < 32; ++r) {
            if (r == reg) continue;
            EXPECT_EQ(noHazard.registers[r], standard.registers[r]) << "%r" << r;
            EXPECT_EQ(bare.registers[r], standard.registers[r]) << "%r" << r;
        }
        for (const Ran* m : {&noHazard, &bare}) {
            if (m->staleReads == 0) continue;
            ASSERT_EQ(m->stale.size(), 1u);
            // In every case the register read too early is the one below
            // the register the hazard reaches.
            EXPECT_EQ(m->stale[0].stall.reg, c.reg - 1);
        }
    }
}

// The statistics' sentence for a stale read names the register and the load.
TEST(MachinePrograms, AStaleReadAfterALoadIsNamedInTheStatisticsText) {
    Session::Options options;
    options.statistics = true;
    Session session(options);
    std::string reason;
    ASSERT_TRUE(session.chooseMachine("no-hazard-unit", {}, reason));
    ASSERT_EQ(session.assemble(kData + "ld %r0, 4, %r1\nadd %r1, 1, %r5\n" + kEnd), 0);
    session.load();
    session.runCycles(12);
    const auto stale = session.statistics()->staleReads();
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].stall.reg, 1);
    EXPECT_EQ(stale[0].stall.producer, 0);
    EXPECT_EQ(stale[0].stall.consumer, 4);
}

// Whether the executed instruction stream has a read-after-write at
// distance 1 or 2: a dependency that forwarding serves on standard.
bool hasNearDependency(const std::vector<std::uint32_t>& program, const std::vector<std::uint8_t>& data, int& executed) {
    ReferenceExecutor x(program, data);
    std::vector<std::uint32_t> stream;
    executed = 0;
    while (x.pc / 4 < program.size() && executed < 100000) {
        stream.push_back(program[x.pc / 4]);
        x.step();
        ++executed;
    }
    auto written = [](std::uint32_t w) -> std::int32_t {
        const std::int32_t op = static_cast<std::int32_t>(w >> 30), op3 = static_cast<std::int32_t>((w >> 19) & 63);
        const std::int32_t rd = static_cast<std::int32_t>((w >> 25) & 31);
        if (op == 1) return 15;
        if (op == 0) return ((w >> 22) & 7) == 4 ? rd : 0;
        if (op == 2) return (op3 < 0x30 || op3 == 0x38) ? rd : 0;
        return op3 == 8 ? rd : 0;
    };
    for (std::size_t i = 1; i < stream.size(); ++i) {
        std::array<std::int32_t, 3> reads{};
        const int n = registersRead(stream[i], reads);
        for (std::size_t back = 1; back <= 2 && back <= i; ++back) {
            const std::int32_t r = written(stream[i - back]);
            for (int k = 0; k < n; ++k)
                if (r != 0 && reads[static_cast<std::size_t>(k)] == r) return true;
        }
    }
    return false;
}

// On every random program with such a dependency, the machine without
// forwarding stalls more than standard does for its real hazards (its
// load-use stalls; the stalls standard makes on the bits of an immediate
// have no counterpart), and ends with the same results.
TEST(MachinePrograms, NoForwardingStallsMoreWhereverStandardForwards) {
    int programsWithDependencies = 0;
    for (int seed = 1; seed <= 60; ++seed) {
        testing::ProgramGenerator gen(static_cast<unsigned>(seed));
        const std::vector<std::uint32_t> program = gen.generate(30);
        const std::vector<std::uint8_t> data = gen.data();
        int executed = 0;
        if (!hasNearDependency(program, data, executed)) continue;
        ++programsWithDependencies;
        Statistics::Totals totals[2];
        std::vector<std::int32_t> registers[2];
        int k = 0;
        for (const char* name : {"standard", "no-forwarding"}) {
            testing::PipelineRun run(program, 5, data, *findMachine(name));
            Statistics stats;
            run.processor.setObserver(&stats);
            stats.onLoad(run.processor);
            run.cycles(3 * executed + 10);
            totals[k] = stats.totals();
            for (int r = 0; r < 32; ++r) registers[k].push_back(run.reg(r));
            run.processor.setObserver(nullptr);
            ++k;
        }
        const auto loadUse = totals[0].stallsByCause[static_cast<int>(Statistics::Cause::LoadUse)];
        EXPECT_GT(totals[1].stallCycles, loadUse) << "program " << seed;
        EXPECT_EQ(totals[1].stallsByCause[static_cast<int>(Statistics::Cause::ReadAfterWrite)], totals[1].stallCycles);
        EXPECT_EQ(registers[1], registers[0]) << "program " << seed;
    }
    EXPECT_GT(programsWithDependencies, 40);
}

}  // namespace
}  // namespace velatrix
