// Run statistics: the counts of two small programs cycle by cycle, the
// sentences that explain a stall and a forwarded operand, and a differential
// check on random programs at several clock periods against the plain
// executor and the pipeline chart, including after a step back.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "components/InstructionFields.h"
#include "datapath/Machine.h"
#include "support/Encode.h"
#include "support/ProgramGenerator.h"
#include "support/ReferenceExecutor.h"
#include "debug/History.h"
#include "trace/PipelineChart.h"
#include "render/PipelineChartText.h"
#include "trace/Statistics.h"
#include "render/StatisticsText.h"

namespace velatrix {

bool operator==(const Statistics::Stall& a, const Statistics::Stall& b) {
    return a.producer == b.producer && a.consumer == b.consumer && a.reg == b.reg && a.cause == b.cause;
}
bool operator==(const Statistics::StallCount& a, const Statistics::StallCount& b) {
    return a.stall == b.stall && a.cycles == b.cycles;
}

namespace {

using Cause = Statistics::Cause;

// A machine with the statistics, the chart and a history attached.
struct WatchedRun {
    Processor p{standardNetlist()};
    Statistics stats;
    PipelineChart chart;
    History history{16, 10240};
    ObserverList observers;

    WatchedRun(const std::vector<std::uint32_t>& program, const std::vector<std::uint8_t>& data, std::int32_t period,
        std::size_t rewindCycles = History::reachOf(16, 10240))
        : stats(rewindCycles) {
        p.nsPerCycle = period;
        observers.add(&history);
        observers.add(&stats);
        observers.add(&chart);
        p.setObserver(&observers);
        loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                    static_cast<std::int32_t>(data.size()));
    }
    explicit WatchedRun(std::string_view source) : WatchedRun(code(source), data(source), 5) {}

    static std::vector<std::uint32_t> code(std::string_view source) {
        auto a = std::make_unique<Assembler>();
        EXPECT_EQ(a->Assemble(TextLineSource(source)), 0);
        return {a->m_code.begin(), a->m_code.begin() + a->m_instructionCount};
    }
    static std::vector<std::uint8_t> data(std::string_view source) {
        auto a = std::make_unique<Assembler>();
        EXPECT_EQ(a->Assemble(TextLineSource(source)), 0);
        return {a->m_data.begin(), a->m_data.begin() + a->m_dataSize};
    }

    // History calls onRestore on the whole list after a step back.
    bool stepBack(std::uint64_t cycles) { return history.stepBackCycles(p, cycles); }
    bool stepBackNanosecond() { return history.stepBackNanosecond(p); }
};

::testing::AssertionResult sameStatistics(const Statistics& a, const Statistics& b) {
    if (!(a.totals() == b.totals())) return ::testing::AssertionFailure() << "totals differ";
    if (a.stalls() != b.stalls()) return ::testing::AssertionFailure() << "stalls differ";
    const std::uint32_t limit = std::max(a.addressLimit(), b.addressLimit());
    for (std::uint32_t address = 0; address < limit; address += 4)
        if (!(a.line(static_cast<std::uint16_t>(address)) == b.line(static_cast<std::uint16_t>(address))))
            return ::testing::AssertionFailure() << "line " << address << " differs";
    return ::testing::AssertionSuccess();
}

constexpr std::string_view kForwarding =
    ".org\r\n"
    "add %r0, 5, %r1\r\nadd %r0, 7, %r2\r\nadd %r1, %r2, %r3\r\nst %r0, 8, %r3\r\n"
    "ld %r0, 8, %r4\r\nadd %r4, 1, %r5\r\nend: ba end\r\nadd %r0, %r0, %r0\r\n";

TEST(Statistics, ForwardingExampleCountsWhatTheChartShows) {
    // The chart of these 12 cycles (PipelineChartTest): WB holds an
    // instruction from cycle 5 on, except cycle 10 (the bubble); the edge of
    // cycle 7 stalls; cycle 5 forwards a from WB and b from MEM, cycle 6 the
    // st's data from MEM, cycle 9 a from WB; the ba is decided in cycles 9
    // and 11, taken both times.
    WatchedRun run(kForwarding);
    run.p.run(12, 0);
    const Statistics::Totals& t = run.stats.totals();
    EXPECT_EQ(t.cycles, 12u);
    EXPECT_EQ(t.completed, 7u);
    EXPECT_DOUBLE_EQ(*t.cpi(), 12.0 / 7.0);
    EXPECT_EQ(t.stallCycles, 1u);
    EXPECT_EQ(t.stallsByCause[static_cast<int>(Cause::LoadUse)], 1u);
    EXPECT_EQ(t.bubbles, 1u);
    EXPECT_EQ(t.branchesTaken, 2u);
    EXPECT_EQ(t.branchesNotTaken, 0u);
    EXPECT_EQ(t.delaySlots, 2u);
    EXPECT_EQ(t.forwarded.aluAFromWb, 2u);
    EXPECT_EQ(t.forwarded.aluBFromMem, 2u);
    EXPECT_EQ(t.forwarded.total(), 4u);
    EXPECT_EQ(t.memoryReads, 1u);
    EXPECT_EQ(t.memoryWrites, 1u);
    EXPECT_EQ(t.warnings, 0u);

    const auto stalls = run.stats.stalls();
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_EQ(stalls[0], (Statistics::StallCount{{16, 20, 4, Cause::LoadUse}, 1}));
    EXPECT_EQ(stallSentence(stalls[0].stall, run.p),
              "load-use: `add %r4, 1, %r5` needs %r4, which `ld %r0, 8, %r4` is still loading; one bubble");
    EXPECT_EQ(run.stats.line(20), (Statistics::Line{1, 1, 0, 1}));  // stalled once, then took r4 from WB
    EXPECT_EQ(run.stats.line(16), (Statistics::Line{1, 0, 1, 0}));
    EXPECT_EQ(run.stats.line(8), (Statistics::Line{1, 0, 0, 2}));

    EXPECT_EQ(forwardingSentence(*run.chart.at(5), ForwardedInto::AluA, run.p),
              "ALU a took %r1 from WB: the result of `add %r0, 5, %r1` (address 0), for `add %r1, %r2, %r3`");
    EXPECT_EQ(forwardingSentence(*run.chart.at(5), ForwardedInto::AluB, run.p),
              "ALU b took %r2 from MEM: the result of `add %r0, 7, %r2` (address 4), for `add %r1, %r2, %r3`");
    EXPECT_EQ(forwardingSentence(*run.chart.at(5), ForwardedInto::StoreData, run.p), "");
}

TEST(Statistics, ComparedImmediateBitsAreTheirOwnCause) {
    // ld ..., %r4 then add %r0, 4, %r6: the unit matches bits 0..4 of the
    // immediate. ld ..., %r5 then st %r0, 12, %r5: no stall, the data comes
    // from WB into the store in MEM.
    WatchedRun run(".data\r\n.word 40\r\n.word 2\r\n.org\r\n"
            "ld %r0, 0, %r1\r\nld %r0, 4, %r2\r\nadd %r1, %r2, %r3\r\nst %r0, 8, %r3\r\n"
            "ld %r0, 8, %r4\r\nadd %r0, 4, %r6\r\nld %r0, 8, %r5\r\nst %r0, 12, %r5\r\n"
            "end: ba end\r\nadd %r0, %r0, %r0\r\n");
    run.p.run(16, 0);
    const Statistics::Totals& t = run.stats.totals();
    EXPECT_EQ(t.stallCycles, 2u);
    EXPECT_EQ(t.stallsByCause[static_cast<int>(Cause::LoadUse)], 1u);
    EXPECT_EQ(t.stallsByCause[static_cast<int>(Cause::ImmediateBits)], 1u);
    EXPECT_EQ(t.forwarded.storeDataFromWb, 1u);
    EXPECT_EQ(t.memoryReads, 4u);
    EXPECT_EQ(t.memoryWrites, 2u);
    const auto stalls = run.stats.stalls();
    ASSERT_EQ(stalls.size(), 2u);
    EXPECT_EQ(stalls[1].stall, (Statistics::Stall{16, 20, 4, Cause::ImmediateBits}));
    EXPECT_EQ(stallSentence(stalls[1].stall, run.p),
              "load-use on immediate bits: `add %r0, 4, %r6` reads no %r4, but bits the hazard unit compares "
              "hold 4, the register `ld %r0, 8, %r4` is still loading; one bubble");
    for (std::uint64_t k = 1; k <= run.chart.cycles(); ++k) {
        const PipelineChart::Cycle c = *run.chart.at(k);
        if (c.storeData() == PipelineChart::Source::None) continue;
        EXPECT_EQ(forwardingSentence(c, ForwardedInto::StoreData, run.p),
                  "the store data took %r5 from WB: the word loaded by `ld %r0, 8, %r5` (address 24), for "
                  "`st %r0, 12, %r5`");
    }
}

TEST(Statistics, JumpsAndTheirTargetsForwarded) {
    using namespace encode;
    // call 16 (its delay slot at 4); at 16 r9 = 36, and the jmpl through r9
    // right behind it takes its target from the add in EX; its delay slot
    // at 24, then 36 and on.
    const std::vector<std::uint32_t> program = {call(4), nop(), nop(), nop(), ri(ADD, 0, 36, 9),
                                                jmpl(9, 0), nop(), nop(), nop(), nop(), nop()};
    WatchedRun run(program, {}, 5);
    run.p.run(12, 0);
    const Statistics::Totals& t = run.stats.totals();
    EXPECT_EQ(t.jumps, 2u);
    EXPECT_EQ(t.delaySlots, 2u);
    std::uint64_t chartJumpMarks = 0;
    for (std::uint64_t k = 1; k <= run.chart.cycles(); ++k)
        chartJumpMarks += run.chart.at(k)->jumpTarget() != PipelineChart::Source::None;
    EXPECT_EQ(t.forwarded.jumpTargetFromEx + t.forwarded.jumpTargetFromMem + t.forwarded.jumpTargetFromMemLoad,
              chartJumpMarks);
    EXPECT_EQ(t.forwarded.jumpTargetFromEx, 1u);
    EXPECT_EQ(run.stats.line(20).forwarded, t.forwarded.total());  // everything forwarded went to the jmpl
    EXPECT_EQ(forwardingSentence(*run.chart.at(5), ForwardedInto::JumpTarget, run.p),
              "the jump target took %r9 from EX: the result of `add %r0, 36, %r9` (address 16), for `jmpl %r9, %r0`");
    EXPECT_EQ(run.stats.line(36).completed, 1u);
}

// The plain executor's count of every address it executed, and of loads,
// stores, branches and jumps (call and jmpl).
struct Executed {
    std::map<std::uint32_t, std::uint64_t> byAddress;
    std::uint64_t count = 0, loads = 0, stores = 0, branches = 0, jumps = 0;
};

Executed execute(const std::vector<std::uint32_t>& program, const std::vector<std::uint8_t>& data) {
    ReferenceExecutor reference(program, data);
    Executed e;
    while (reference.pc < 4 * program.size() && e.count < 20000) {
        const std::uint32_t w = program[reference.pc / 4];
        ++e.byAddress[reference.pc];
        ++e.count;
        if (field::op(w) == 3) ++(field::op3(w) == 8 ? e.loads : e.stores);
        if (field::op(w) == 0 && field::op2(w) == 2) ++e.branches;
        if (field::op(w) == 1 || (field::op(w) == 2 && field::op3(w) == 0x38)) ++e.jumps;
        reference.step();
    }
    return e;
}

TEST(Statistics, RandomProgramsAgreeWithTheExecutorAndTheChart) {
    std::mt19937 rng(11);
    for (int seed = 1; seed <= 60; ++seed) {
        testing::ProgramGenerator gen(static_cast<unsigned>(seed));
        const auto program = gen.generate(30);
        const auto data = gen.data();
        const Executed executed = execute(program, data);
        for (std::int32_t period : {1, 3, 5}) {
            SCOPED_TRACE("program " + std::to_string(seed) + ", " + std::to_string(period) + " ns");
            WatchedRun run(program, data, period);
            run.p.run(static_cast<std::int32_t>(2 * executed.count + 10), 0);
            const Statistics& s = run.stats;
            const Statistics::Totals& t = s.totals();

            // Against the chart's own records and rows.
            std::uint64_t completed = 0, stalls = 0, warnings = 0, bubbles = 0, bubbleRows = 0;
            Statistics::Forwarded marks;
            using Source = PipelineChart::Source;
            for (std::uint64_t k = 1; k <= run.chart.cycles(); ++k) {
                const PipelineChart::Cycle c = *run.chart.at(k);
                completed += PipelineChart::Cycle::holds(c.stage[PipelineChart::WB]);
                stalls += c.stalled();
                bubbles += c.stage[PipelineChart::EX] == PipelineChart::kBubble;
                warnings += c.warned();
                marks.aluAFromMem += c.aluA() == Source::Memory;
                marks.aluAFromWb += c.aluA() == Source::WriteBack;
                marks.aluBFromMem += c.aluB() == Source::Memory;
                marks.aluBFromWb += c.aluB() == Source::WriteBack;
                marks.storeDataFromWb += c.storeData() == Source::WriteBack;
                marks.jumpTargetFromEx += c.jumpTarget() == Source::Execute;
                marks.jumpTargetFromMem += c.jumpTarget() == Source::Memory;
                marks.jumpTargetFromMemLoad += c.jumpTarget() == Source::MemoryLoad;
            }
            for (const ChartRow& row : chartRows(run.chart, 1, run.chart.cycles())) bubbleRows += row.bubble;
            EXPECT_EQ(t.cycles, run.chart.cycles());
            EXPECT_EQ(t.completed, completed);
            EXPECT_EQ(t.stallCycles, stalls);
            EXPECT_EQ(t.bubbles, bubbles);
            // The rows give two bubbles of back-to-back stalls (only an
            // unsettled hazard unit makes those) one row.
            if (t.stallsByCause[static_cast<int>(Cause::Unsettled)] == 0) {
                EXPECT_EQ(t.bubbles, bubbleRows);
            }
            EXPECT_EQ(t.warnings, warnings);
            EXPECT_EQ(t.forwarded, marks);
            if (period == 5) {
                EXPECT_EQ(t.warnings, 0u);
            }

            // The profile sums to the totals; the stalls to the stall cycles.
            Statistics::Line sum;
            for (std::uint32_t a = 0; a < s.addressLimit(); a += 4) {
                const Statistics::Line l = s.line(static_cast<std::uint16_t>(a));
                sum.completed += l.completed;
                sum.stallCycles += l.stallCycles;
                sum.stallsCaused += l.stallsCaused;
                sum.forwarded += l.forwarded;
            }
            // A stall of an unsettled unit has no load that caused it, and
            // (at a period too short for anything to settle) it may hold an
            // empty decode stage, which no line suffers.
            const std::uint64_t unsettled = t.stallsByCause[static_cast<int>(Cause::Unsettled)];
            std::uint64_t listed = 0, heldNothing = 0;
            for (const auto& st : s.stalls()) {
                listed += st.cycles;
                if (st.stall.consumer == PipelineChart::kEmpty) heldNothing += st.cycles;
            }
            EXPECT_LE(heldNothing, unsettled);
            EXPECT_EQ(sum, (Statistics::Line{t.completed, t.stallCycles - heldNothing, t.stallCycles - unsettled,
                                             t.forwarded.total()}));
            EXPECT_EQ(listed, t.stallCycles);
            EXPECT_EQ(t.stallsByCause[0] + t.stallsByCause[1] + unsettled, t.stallCycles);
            if (period == 5) {
                EXPECT_EQ(unsettled, 0u);
            }

            // At a period the machine keeps up with, every address of the
            // program completed as often as the executor ran it (beyond the
            // program, the pipeline runs on into empty memory), and the
            // memory and control counts are the executor's.
            if (period == 5) {
                std::uint64_t inProgram = 0;
                for (std::uint32_t a = 0; a < 4 * program.size(); a += 4) {
                    const auto it = executed.byAddress.find(a);
                    EXPECT_EQ(s.line(static_cast<std::uint16_t>(a)).completed,
                              it == executed.byAddress.end() ? 0 : it->second)
                        << "address " << a;
                    inProgram += s.line(static_cast<std::uint16_t>(a)).completed;
                }
                EXPECT_EQ(inProgram, executed.count);
                EXPECT_EQ(t.memoryReads, executed.loads);
                EXPECT_EQ(t.memoryWrites, executed.stores);
                EXPECT_EQ(t.branchesTaken + t.branchesNotTaken, executed.branches);
                EXPECT_EQ(t.jumps, executed.jumps);
            }

            // Back a random number of cycles (twice, across snapshots), or a
            // few nanoseconds: the statistics equal a fresh shorter run's,
            // and stay equal going forward.
            const int n = static_cast<int>(run.chart.cycles());
            const int back = std::uniform_int_distribution<int>(1, n)(rng);
            ASSERT_TRUE(run.stepBack(static_cast<std::uint64_t>(back - back / 2)));
            if (back / 2 > 0) {
                ASSERT_TRUE(run.stepBack(static_cast<std::uint64_t>(back / 2)));
            }
            for (int k = std::uniform_int_distribution<int>(0, 2 * period)(rng); k > 0; --k)
                if (!run.stepBackNanosecond()) break;
            WatchedRun fresh(program, data, period);
            fresh.p.run(static_cast<std::int32_t>(run.p.cyclesSinceLoad()), 0);
            fresh.p.runNanoseconds(run.p.phase(), 0);
            ASSERT_TRUE(sameStatistics(run.stats, fresh.stats)) << "back " << back << " from " << n;
            run.p.run(5, 0);
            fresh.p.run(5, 0);
            ASSERT_TRUE(sameStatistics(run.stats, fresh.stats)) << "forward again after " << back;
        }
    }
}

TEST(Statistics, BeyondTheRewindRecordCountingStartsAgain) {
    testing::ProgramGenerator gen(5);
    const auto program = gen.generate(30);
    WatchedRun run(program, gen.data(), 5, 8);
    run.p.run(40, 0);
    ASSERT_TRUE(run.stepBack(7));  // within the record: exact
    EXPECT_EQ(run.stats.countedFrom(), 0u);
    EXPECT_EQ(run.stats.totals().cycles, 33u);
    ASSERT_TRUE(run.stepBack(20));
    EXPECT_EQ(run.stats.countedFrom(), 13u);
    EXPECT_EQ(run.stats.totals(), Statistics::Totals{});
    run.p.run(4, 0);
    EXPECT_EQ(run.stats.totals().cycles, 4u);
    // A load starts from nothing again.
    loadProgram(run.p, program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0);
    EXPECT_EQ(run.stats.countedFrom(), 0u);
    EXPECT_EQ(run.stats.totals(), Statistics::Totals{});
    EXPECT_FALSE(run.stats.totals().cpi().has_value());
}

TEST(Statistics, TextBlockListsTotalsStallsAndProfile) {
    WatchedRun run(kForwarding);
    run.p.run(12, 0);
    std::ostringstream out;
    writeStatistics(out, run.stats, run.p);
    const std::string text = out.str();
    EXPECT_NE(text.find("CPI                       1.714\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      1  load-use: `add %r4, 1, %r5` needs %r4, which `ld %r0, 8, %r4` is still loading\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("     20  add %r4, 1, %r5               1        1       0          1\n"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace velatrix
