#pragma once
// The pipeline chart as rows of instructions: one row per fetched instruction
// (every loop iteration gets its own), one column per cycle, each cell the
// stage the instruction is in; a load-use stall adds a row for its bubble.
// The text form of `velatrix-cli run --pipeline` and the desktop chart window
// both read these rows.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "trace/PipelineChart.h"

namespace velatrix {

class Processor;

struct ChartCell {
    std::uint64_t cycle = 0;
    PipelineChart::Stage stage = PipelineChart::IF;
    bool held = false;  // the same instruction was in this stage the cycle before (a stall)
};

struct ChartRow {
    std::uint64_t order = 0;  // rows sort by this: fetch order, a bubble just before the instruction it held back
    bool bubble = false;
    std::uint16_t address = 0;  // byte address of the instruction (not for a bubble)
    std::vector<ChartCell> cells;
};

// Which cycles the rows cover: those recorded, or those and the cycle under
// way (`WithNow`), cycle chart.cycles() + 1, whose cells are what the stages
// hold now (PipelineChart::current()). That cycle has no record yet: its
// stall, redirect and forwarding are known only at its clock edge. Views
// show it as the moment the stage badges and captions name (stagesMoment);
// the chart's text, CSV and JSON hold the recorded cycles only. Only a chart
// whose processor has a program loaded has a cycle under way.
enum class ChartCycles { Recorded, WithNow };

// The rows with at least one cell in cycles first..last (clamped to what the
// chart holds), in order, each with its cells in that range.
std::vector<ChartRow> chartRows(const PipelineChart& chart, std::uint64_t first, std::uint64_t last,
                                ChartCycles cycles = ChartCycles::Recorded);

// The same rows one at a time, in order, each handed over as soon as it has
// left the pipeline (or at the end of the range): for long charts, in
// constant memory.
void forEachChartRow(const PipelineChart& chart, std::uint64_t first, std::uint64_t last,
                     const std::function<void(const ChartRow&)>& visit, ChartCycles cycles = ChartCycles::Recorded);

// The moment every view of the stages shows (the editor's badges, the
// Pipeline Registers captions, the datapath's stage strip, the chart's now
// column): the cycle under way, after `cyclesDone` clock edges since the
// load and `nanosecondsIn` nanoseconds into it. "Cycle 6 begins" between
// cycles, "Cycle 6, 2 ns in" part-way through one.
std::string stagesMoment(std::uint64_t cyclesDone, std::int32_t nanosecondsIn);

// "IF", "ID", "EX", "ME", "WB" (two letters each).
const char* stageLabel(PipelineChart::Stage s);
// "MEM", "WB", "EX", "MEM (load)", or "" for None.
const char* sourceLabel(PipelineChart::Source s);

// The chart as text: a legend, then blocks of at most `blockCycles` columns,
// each with its rows (address, disassembly, cells) and lines for stalls,
// redirects, warnings and forwarding. Disassembly reads instruction memory.
// The chart's letter for where a forwarded operand came from: E (EX), M
// (MEM), L (a load in MEM), W (WB); "" for none.
const char* sourceMark(PipelineChart::Source source);

void writePipelineChart(std::ostream& out, const PipelineChart& chart, const Processor& processor,
                        std::uint64_t blockCycles = 20);

// The chart as CSV, one line per row: "address,instruction,IF,ID,EX,MEM,WB,held"
// (the cycle the instruction entered each stage, empty for a stage it never
// reached in the cycles held; the cycles it was held). A bubble's row has no
// address and "(bubble)" as its instruction.
void writeChartCsv(std::ostream& out, const PipelineChart& chart, const Processor& processor);

}  // namespace velatrix
