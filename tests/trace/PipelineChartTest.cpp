// The pipeline chart: stage tables of small programs (forwarding, a load-use
// stall), the record's flags, bounded history, and a differential check that
// every instruction the plain executor runs passes through WB once, in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "datapath/Machine.h"
#include "datapath/Machines.h"
#include "support/Pipeline.h"
#include "support/ProgramGenerator.h"
#include "support/ReferenceExecutor.h"
#include "trace/PipelineChart.h"
#include "render/PipelineChartText.h"

namespace velatrix {
namespace {

struct ChartedRun {
    Processor processor;
    PipelineChart chart;

    explicit ChartedRun(std::string_view source, std::int32_t nsPerCycle = 5, std::string_view machine = "standard")
        : processor(netlistOf(*findMachine(machine))) {
        auto assembler = std::make_unique<Assembler>();
        EXPECT_EQ(assembler->Assemble(TextLineSource(source)), 0);
        processor.nsPerCycle = nsPerCycle;
        processor.setObserver(&chart);
        loadProgram(processor, assembler->m_code.data(), assembler->m_instructionCount, assembler->m_data.data(),
                    assembler->m_dataSize);
    }
    // The stage table: one line per cycle, "IF ID EX ME WB" as addresses,
    // "." for empty and "b" for the bubble, then the marks.
    std::string table() const {
        std::ostringstream out;
        for (std::uint64_t k = 1; k <= chart.cycles(); ++k) {
            const PipelineChart::Cycle c = *chart.at(k);
            out << k << ":";
            for (std::uint16_t a : c.stage) {
                if (a == PipelineChart::kEmpty) out << " .";
                else if (a == PipelineChart::kBubble) out << " b";
                else out << ' ' << a;
            }
            if (c.stalled()) out << " stall";
            if (c.redirected()) out << " redirect";
            if (c.warned()) out << " warning";
            if (c.aluA() != PipelineChart::Source::None) out << " a<" << sourceLabel(c.aluA());
            if (c.aluB() != PipelineChart::Source::None) out << " b<" << sourceLabel(c.aluB());
            if (c.storeData() != PipelineChart::Source::None) out << " st<" << sourceLabel(c.storeData());
            out << '\n';
        }
        return out.str();
    }
};

constexpr std::string_view kForwarding =
    ".org\r\n"
    "add %r0, 5, %r1\r\nadd %r0, 7, %r2\r\nadd %r1, %r2, %r3\r\nst %r0, 8, %r3\r\n"
    "ld %r0, 8, %r4\r\nadd %r4, 1, %r5\r\nend: ba end\r\nadd %r0, %r0, %r0\r\n";

TEST(PipelineChart, ForwardingExampleStageByStage) {
    ChartedRun run(kForwarding);
    run.processor.run(12, 0);
    // Cycle 5: the third add in EX takes a from WB and b from MEM. Cycle 6:
    // the st in EX takes its data (operand b) from MEM. Cycle 7: the ld in EX
    // with its user in ID: the edge stalls, IF and ID stay, a bubble enters
    // EX. Cycle 9: the add, now in EX, takes the loaded word from WB, and the
    // ba in ID redirects the fetch to itself; its delay slot follows.
    EXPECT_EQ(run.table(),
              "1: 0 . . . .\n"
              "2: 4 0 . . .\n"
              "3: 8 4 0 . .\n"
              "4: 12 8 4 0 .\n"
              "5: 16 12 8 4 0 a<WB b<MEM\n"
              "6: 20 16 12 8 4 b<MEM\n"
              "7: 24 20 16 12 8 stall\n"
              "8: 24 20 b 16 12\n"
              "9: 28 24 20 b 16 redirect a<WB\n"
              "10: 24 28 24 20 b\n"
              "11: 28 24 28 24 20 redirect\n"
              "12: 24 28 24 28 24\n");
}

TEST(PipelineChart, TextRowsShowTheHeldStagesTheBubbleAndTheMarks) {
    ChartedRun run(kForwarding);
    run.processor.run(10, 0);
    std::ostringstream out;
    writePipelineChart(out, run.chart, run.processor);
    const std::string text = out.str();
    const std::string grid = text.substr(text.find("Address"));
    EXPECT_EQ(grid,
              "Address  Instruction          1  2  3  4  5  6  7  8  9 10\n"
              "      0  add %r0, 5, %r1     IF ID EX ME WB\n"
              "      4  add %r0, 7, %r2        IF ID EX ME WB\n"
              "      8  add %r1, %r2, %r3         IF ID EX ME WB\n"
              "     12  st %r0, 8, %r3               IF ID EX ME WB\n"
              "     16  ld %r0, 8, %r4                  IF ID EX ME WB\n"
              "         (bubble)                                 -- -- --\n"
              "     20  add %r4, 1, %r5                    IF ID id EX ME\n"
              "     24  ba L24                                IF if ID EX\n"
              "     28  add %r0, %r0, %r0                           IF ID\n"
              "     24  ba L24                                         IF\n"
              "Marks                                           S     R\n"
              "Forwarded to ALU a                        W           W\n"
              "Forwarded to ALU b                        M  M\n");
}

// Without a hazard unit the text chart marks, under the cycle whose edge
// took the instruction out of decode, the register it read too early; a
// machine with a hazard unit prints neither the line nor its legend.
TEST(PipelineChart, TextMarksStaleReadsOnlyWithoutAHazardUnit) {
    const char* loadUse =
        ".data\n.word 40\n.org\nld %r0, 0, %r1\nadd %r1, 2, %r2\nst %r0, 4, %r2\nend: ba end\nadd %r0, %r0, %r0\n";
    const struct {
        const char* machine;
        std::vector<std::pair<int, std::string>> marks;  // (cycle, mark)
    } cases[] = {
        {"standard", {}},
        {"no-forwarding", {}},
        {"no-hazard-unit", {{3, "r1"}}},
        {"bare", {{3, "r1"}, {4, "r2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        ChartedRun run(loadUse, 5, c.machine);
        run.processor.run(8, 0);
        std::ostringstream out;
        writePipelineChart(out, run.chart, run.processor);
        const std::string text = out.str();
        if (c.marks.empty()) {
            EXPECT_EQ(text.find("Stale read"), std::string::npos);
            continue;
        }
        EXPECT_NE(text.find("Stale read: rN the instruction leaving ID read %rN"), std::string::npos);
        std::istringstream lines(text);
        std::string line, header, stale;
        while (std::getline(lines, line)) {
            if (line.rfind("Address", 0) == 0) header = line;
            if (line.rfind("Stale read ", 0) == 0) stale = line;
        }
        ASSERT_FALSE(stale.empty());
        // Each mark ends where its cycle's number ends in the header.
        std::string expected(stale.size(), ' ');
        std::size_t cut = 0;
        for (const auto& [cycle, mark] : c.marks) {
            const std::string n = " " + std::to_string(cycle);
            const std::size_t end = header.find(n, 20) + n.size();
            expected.resize(std::max(expected.size(), end), ' ');
            expected.replace(end - mark.size(), mark.size(), mark);
            cut = end;
        }
        expected.resize(cut);
        expected.replace(0, 10, "Stale read");
        EXPECT_EQ(stale, expected);
    }
}

TEST(PipelineChart, AWarningCycleIsMarkedAndHistoryStaysBounded) {
    ChartedRun run(".org\r\nadd %r0, 1, %r1\r\nsubcc %r1, 1, %r0\r\nbne 20\r\nadd %r0, %r0, %r0\r\n", 4);
    run.chart.setCapacity(1);  // one chunk
    run.processor.run(4, 0);
    EXPECT_TRUE(run.chart.at(4)->warned());
    EXPECT_FALSE(run.chart.at(3)->warned());
    run.processor.run(static_cast<std::int32_t>(3 * PipelineChart::kChunkCycles), 0);
    EXPECT_EQ(run.chart.cycles(), 3 * PipelineChart::kChunkCycles + 4);
    EXPECT_GT(run.chart.dropped(), 0u);
    EXPECT_LE(run.chart.cycles() - run.chart.firstHeld() + 1, 2 * PipelineChart::kChunkCycles);
    EXPECT_FALSE(run.chart.at(run.chart.firstHeld() - 1).has_value());
    EXPECT_TRUE(run.chart.at(run.chart.cycles()).has_value());
}

// The rows agree with the chart: each row's cells come one per cycle, and the
// chart holds the row's instruction (or a bubble) in each cell's stage. At a
// period too short for the hazard unit its outputs need not move together,
// and stalls come several in a row: two bubbles once shared one row, two
// cells in one cycle, and the text chart failed with an internal error.
void expectRowsAgreeWithTheChart(const PipelineChart& chart) {
    for (const ChartRow& row : chartRows(chart, chart.firstHeld(), chart.cycles())) {
        std::uint64_t column = 0;
        for (const ChartCell& cell : row.cells) {
            EXPECT_GT(cell.cycle, column) << "row " << row.address << ": two cells in cycle " << cell.cycle;
            column = cell.cycle;
            const std::uint16_t held = chart.at(cell.cycle)->stage[cell.stage];
            EXPECT_EQ(held, row.bubble ? PipelineChart::kBubble : row.address)
                << "cycle " << cell.cycle << " stage " << stageLabel(cell.stage);
        }
    }
}

TEST(PipelineChart, RowsAgreeWithTheChartAtEveryPeriod) {
    ChartedRun jumps(".org\nld %r0, 0, %r0\njmpl %r0, %r0\njmpl %r0, %r0\n", 2);
    jumps.processor.run(9, 0);
    ASSERT_EQ(jumps.table(),
              "1: 0 . . . . warning\n"
              "2: 4 0 . . . warning\n"
              "3: 8 4 0 . . redirect warning\n"
              "4: 0 8 4 0 . redirect warning\n"
              "5: 0 0 8 4 0 warning\n"
              "6: 4 0 0 8 4 stall warning\n"
              "7: 4 0 b 0 8 stall warning\n"
              "8: 4 0 b b 0 warning\n"
              "9: 8 4 0 b b redirect warning\n");
    expectRowsAgreeWithTheChart(jumps.chart);
    std::ostringstream text;
    writePipelineChart(text, jumps.chart, jumps.processor);
    EXPECT_NE(text.str().find("         (bubble)                           -- -- --\n"
                              "         (bubble)                              -- --\n"
                              "      0  ld %r0, 0, %r0               IF ID id id EX\n"),
              std::string::npos)
        << text.str();

    for (int seed = 1; seed <= 60; ++seed) {
        testing::ProgramGenerator gen(static_cast<unsigned>(seed));
        const std::vector<std::uint32_t> program = gen.generate(30);
        testing::PipelineRun run(program, 1 + seed % 4, gen.data());
        PipelineChart chart;
        run.processor.setObserver(&chart);
        chart.onLoad(run.processor);
        run.cycles(120);
        SCOPED_TRACE("program " + std::to_string(seed));
        expectRowsAgreeWithTheChart(chart);
        std::ostringstream out;
        writePipelineChart(out, chart, run.processor);
        if (::testing::Test::HasFailure()) return;
    }
}

// Rows as text, for comparing two readings of the same cycles.
std::string rowsText(const std::vector<ChartRow>& rows) {
    std::ostringstream out;
    for (const ChartRow& row : rows) {
        out << row.order << (row.bubble ? " bubble" : " ") << row.address << ':';
        for (const ChartCell& cell : row.cells) out << ' ' << cell.cycle << stageLabel(cell.stage) << (cell.held ? "h" : "");
        out << '\n';
    }
    return out.str();
}

// The now column (the cycle under way, read from what the stages hold now)
// is exactly what the record of that cycle says once its clock edge has
// come: the same rows, cells and held stages, at every period (a short one
// holds IFID without a stall) and on a machine that stalls often; and the
// recorded rows are untouched by it.
TEST(PipelineChart, TheNowColumnIsTheCycleUnderWay) {
    for (int seed = 1; seed <= 40; ++seed) {
        testing::ProgramGenerator gen(static_cast<unsigned>(seed));
        const std::vector<std::uint32_t> program = gen.generate(30);
        const MachineDesign& machine = *findMachine(seed % 2 == 0 ? "standard" : "no-forwarding");
        testing::PipelineRun run(program, 1 + seed % 5, gen.data(), machine);
        PipelineChart chart;
        run.processor.setObserver(&chart);
        chart.onLoad(run.processor);
        SCOPED_TRACE("program " + std::to_string(seed));
        for (std::uint64_t k = 0; k < 40; ++k) {
            const std::uint64_t first = k > 6 ? k - 6 : 1;
            const std::string recorded = rowsText(chartRows(chart, first, k));
            const std::string now = rowsText(chartRows(chart, first, k + 1, ChartCycles::WithNow));
            ASSERT_EQ(rowsText(chartRows(chart, first, k + 1)), recorded);
            run.cycles(1);
            ASSERT_EQ(now, rowsText(chartRows(chart, first, k + 1))) << "after cycle " << k;
        }
    }
}

TEST(PipelineChart, WriteBackOrderEqualsThePlainExecutorsOrder) {
    for (int seed = 1; seed <= 150; ++seed) {
        testing::ProgramGenerator gen(static_cast<unsigned>(seed));
        const std::vector<std::uint32_t> program = gen.generate(30);
        const std::vector<std::uint8_t> data = gen.data();
        ReferenceExecutor reference(program, data);
        std::vector<std::uint32_t> executed;
        while (reference.pc < 4 * program.size() && executed.size() < 100000) {
            executed.push_back(reference.pc);
            reference.step();
        }
        testing::PipelineRun run(program, 5, data);
        PipelineChart chart;
        run.processor.setObserver(&chart);
        chart.onLoad(run.processor);
        run.cycles(2 * static_cast<int>(executed.size()) + 10);

        std::vector<std::uint32_t> written;
        for (std::uint64_t k = 1; k <= chart.cycles(); ++k) {
            const std::uint16_t wb = chart.at(k)->stage[PipelineChart::WB];
            if (PipelineChart::Cycle::holds(wb)) written.push_back(wb);
        }
        ASSERT_GE(written.size(), executed.size()) << "program " << seed;
        // After the program, the pipeline runs on into the empty memory.
        written.resize(executed.size());
        ASSERT_EQ(written, executed) << "program " << seed;
    }
}

}  // namespace
}  // namespace velatrix
