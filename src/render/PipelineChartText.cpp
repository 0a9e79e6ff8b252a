#include "render/PipelineChartText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <array>
#include <iomanip>
#include <map>
#include <sstream>

#include "assembler/Disassembler.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
#include "trace/Statistics.h"

namespace velatrix {

namespace {

using Stage = PipelineChart::Stage;
using Cycle = PipelineChart::Cycle;
constexpr int kStages = PipelineChart::kStages;

// Which row is in each stage during one cycle; -1 = nobody.
using Occupants = std::array<std::int64_t, kStages>;

}  // namespace

const char* stageLabel(Stage s) {
    static constexpr const char* kLabels[] = {"IF", "ID", "EX", "ME", "WB"};
    return kLabels[static_cast<int>(s)];
}

const char* sourceLabel(PipelineChart::Source s) {
    switch (s) {
        case PipelineChart::Source::Execute: return "EX";
        case PipelineChart::Source::Memory: return "MEM";
        case PipelineChart::Source::MemoryLoad: return "MEM (load)";
        case PipelineChart::Source::WriteBack: return "WB";
        case PipelineChart::Source::None: break;
    }
    return "";
}

void forEachChartRow(const PipelineChart& chart, std::uint64_t first, std::uint64_t last,
                     const std::function<void(const ChartRow&)>& visit, ChartCycles cycles) {
    const bool withNow = cycles == ChartCycles::WithNow;
    first = std::max(first, chart.firstHeld());
    last = std::min(last, chart.cycles() + (withNow ? 1 : 0));
    if (first == 0 || first > last) return;
    // The stages during cycle k: its record, or for the cycle under way
    // what they hold now.
    const auto stagesOf = [&chart](std::uint64_t k) {
        return k <= chart.cycles() ? chart.at(k)->stage : chart.current();
    };

    // Rows in flight, by order. A fetch's order is kGap after the one before
    // it. The bubbles a stall sends in before a held instruction take orders
    // in the upper half of the gap below it, in the order they entered EX,
    // as many as the stall lasts cycles; a copy of an instruction that IFID
    // kept while it went on into EX (a hazard unit not settled at a short
    // period) takes one in the lower half of the gap above it. At most a
    // handful are in flight; a row is handed over once no stage holds it any
    // more, and rows leave in order (the pipeline keeps its order). The rows
    // move exactly as the chart moves the stages (stagesAfter): a bubble by
    // the stall, ID by the IFID enable, IF by the PC.
    std::map<std::int64_t, ChartRow> inFlight;
    auto rowFor = [&](std::int64_t order, std::uint16_t address) -> ChartRow& {
        auto [it, fresh] = inFlight.try_emplace(order);
        if (fresh) {
            it->second.order = static_cast<std::uint64_t>(order);
            it->second.bubble = address == PipelineChart::kBubble;
            it->second.address = it->second.bubble ? 0 : address;
        }
        return it->second;
    };

    constexpr std::int64_t kGap = std::int64_t{1} << 31;  // 2^31 fetches at most: the clock's range
    constexpr std::int64_t kHalf = kGap / 2;
    // The order after `last` in the half gap above `low`, or its first.
    auto inHalfGap = [](std::int64_t& last, std::int64_t low) {
        last = last > low && last < low + kHalf - 1 ? last + 1 : low + 1;
        return last;
    };
    std::int64_t lastBubble = -1;
    std::int64_t lastCopy = -1;
    Occupants who{};
    who.fill(-1);
    std::int64_t next = kGap;
    const PipelineChart::Stages stages0 = stagesOf(first);
    for (int s = kStages - 1; s >= 0; --s) {
        if (stages0[static_cast<std::size_t>(s)] == PipelineChart::kEmpty) continue;
        who[static_cast<std::size_t>(s)] = next;
        next += kGap;
    }
    Occupants before{};
    before.fill(-1);
    for (std::uint64_t k = first; k <= last; ++k) {
        const PipelineChart::Stages stages = stagesOf(k);
        for (int s = 0; s < kStages; ++s) {
            const auto i = static_cast<std::size_t>(s);
            if (stages[i] == PipelineChart::kEmpty || who[i] < 0) continue;
            ChartRow& row = rowFor(who[i], stages[i]);
            row.cells.push_back({k, static_cast<Stage>(s), k > first && before[i] == who[i]});
        }
        before = who;
        if (k > chart.cycles()) break;  // the cycle under way: its edge is still to come
        const Cycle c = *chart.at(k);
        // The edge that ends cycle k, as the chart itself follows it.
        if (c.heldBack()) continue;  // a data cache held every stage
        using P = PipelineChart::Stage;
        Occupants after{};
        after[P::WB] = who[P::MEM];
        after[P::MEM] = who[P::EX];
        if (!c.stalled()) {
            after[P::EX] = who[P::ID];
        } else if (who[P::ID] >= 0) {
            after[P::EX] = inHalfGap(lastBubble, who[P::ID] - kHalf);
        } else {  // a bubble behind nobody still needs an order
            after[P::EX] = next;
            next += kGap;
        }
        if (!c.ifidHeld()) {
            after[P::ID] = who[P::IF];
        } else if (!c.stalled() && who[P::ID] >= 0) {
            after[P::ID] = inHalfGap(lastCopy, who[P::ID]);  // it went on into EX as well
        } else {
            after[P::ID] = who[P::ID];
        }
        // IF: the same fetch while IFID kept its instruction and the PC its
        // address, else a new one.
        const bool pcMoved = k == chart.cycles() ? !withNow || chart.current()[P::IF] != c.stage[P::IF]
                                                 : chart.at(k + 1)->stage[P::IF] != c.stage[P::IF];
        if (c.ifidHeld() && !pcMoved) {
            after[P::IF] = who[P::IF];
        } else {
            after[P::IF] = next;
            next += kGap;
        }
        who = after;
        // Hand over the rows that no stage holds any more.
        const std::int64_t oldest = *std::min_element(who.begin(), who.end(), [](std::int64_t x, std::int64_t y) {
            return (x < 0 ? INT64_MAX : x) < (y < 0 ? INT64_MAX : y);
        });
        while (!inFlight.empty() && (oldest < 0 || inFlight.begin()->first < oldest)) {
            visit(inFlight.begin()->second);
            inFlight.erase(inFlight.begin());
        }
    }
    for (const auto& [order, row] : inFlight) visit(row);
}

std::vector<ChartRow> chartRows(const PipelineChart& chart, std::uint64_t first, std::uint64_t last,
                                ChartCycles cycles) {
    std::vector<ChartRow> rows;
    forEachChartRow(chart, first, last, [&](const ChartRow& r) { rows.push_back(r); }, cycles);
    return rows;
}

std::string stagesMoment(std::uint64_t cyclesDone, std::int32_t nanosecondsIn) {
    const std::string cycle = "Cycle " + std::to_string(cyclesDone + 1);
    return nanosecondsIn > 0 ? cycle + ", " + std::to_string(nanosecondsIn) + " ns in" : cycle + " begins";
}

namespace {

std::string disassembly(const Processor& p, std::uint16_t address) {
    return disassemble(static_cast<std::uint32_t>(instructionMemory(p).readWord(address)), address);
}

// One line of marks under the cycle columns; empty when there is no mark.
template <typename Mark>
std::string markLine(const PipelineChart& chart, std::uint64_t first, std::uint64_t last, int width,
                     const std::string& label, int labelWidth, Mark mark) {
    std::string line = label;
    line.resize(static_cast<std::size_t>(labelWidth), ' ');
    bool any = false;
    for (std::uint64_t k = first; k <= last; ++k) {
        std::string m = mark(*chart.at(k));
        any = any || !m.empty();
        line += std::string(static_cast<std::size_t>(width) - m.size(), ' ') + m;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return any ? line : std::string();
}

}  // namespace

const char* sourceMark(PipelineChart::Source s) {
    switch (s) {
        case PipelineChart::Source::Execute: return "E";
        case PipelineChart::Source::Memory: return "M";
        case PipelineChart::Source::MemoryLoad: return "L";
        case PipelineChart::Source::WriteBack: return "W";
        case PipelineChart::Source::None: break;
    }
    return "";
}

void writePipelineChart(std::ostream& out, const PipelineChart& chart, const Processor& p,
                        std::uint64_t blockCycles) {
    out << "Rows: instructions in the order they were fetched. Columns: cycles.\n"
           "IF ID EX ME WB: the stage the instruction is in; if, id: held there by a stall;\n"
           "--: the bubble a stall sends into EX. Marks: S the edge stalled, R the fetch was\n"
           "redirected by a branch or jump, W the clock-period warning. Forwarded: the\n"
           "value came from M (MEM), W (WB), E (EX) or L (the word being loaded) into\n"
           "ALU a, ALU b, store data or a jump target.\n";
    if (instructionCache(p) != nullptr || dataCache(p) != nullptr)
        out << "Caches: I the instruction cache held IF and ID (a cache miss; in place of S), D the data\n"
               "cache held every stage (a cache miss; ex, me, wb: held there too).\n";
    // Only a pipeline without a hazard unit reads a register too early.
    const bool staleReads = p.hazardUnitId < 0 && p.ifidId >= 0;
    if (staleReads)
        out << "Stale read: rN the instruction leaving ID read %rN before its producer had made it\n"
               "(no hazard unit).\n";
    if (chart.dropped() > 0)
        out << "Cycles 1 to " << chart.dropped() << " are no longer recorded (the chart keeps the newest "
            << chart.capacity() << ").\n";
    if (chart.cycles() == 0) {
        out << "No cycles were run.\n";
        return;
    }
    if (blockCycles == 0) blockCycles = 20;
    const int width = std::max(3, static_cast<int>(std::to_string(chart.cycles()).size()) + 1);
    for (std::uint64_t first = chart.firstHeld(); first <= chart.cycles(); first += blockCycles) {
        const std::uint64_t last = std::min(chart.cycles(), first + blockCycles - 1);
        const std::vector<ChartRow> rows = chartRows(chart, first, last);
        std::vector<std::string> labels;
        std::size_t labelWidth = 20;
        for (const ChartRow& r : rows) {
            std::ostringstream l;
            if (r.bubble) {
                l << "         (bubble)";
            } else {
                l << std::setw(7) << r.address << "  " << disassembly(p, r.address);
            }
            labels.push_back(l.str());
            labelWidth = std::max(labelWidth, labels.back().size());
        }
        const int lw = static_cast<int>(labelWidth) + 2;
        std::string header = "Address  Instruction";
        header.resize(static_cast<std::size_t>(lw), ' ');
        for (std::uint64_t k = first; k <= last; ++k) {
            const std::string n = std::to_string(k);
            header += std::string(static_cast<std::size_t>(width) - n.size(), ' ') + n;
        }
        out << '\n' << header << '\n';
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::string line = labels[i];
            line.resize(static_cast<std::size_t>(lw), ' ');
            std::uint64_t column = first;
            for (const ChartCell& cell : rows[i].cells) {
                line += std::string(static_cast<std::size_t>(width) * (cell.cycle - column), ' ');
                std::string text = rows[i].bubble ? "--" : stageLabel(cell.stage);
                if (cell.held && !rows[i].bubble)
                    std::transform(text.begin(), text.end(), text.begin(), [](char ch) { return static_cast<char>(ch - 'A' + 'a'); });
                line += std::string(static_cast<std::size_t>(width) - 2, ' ') + text;
                column = cell.cycle + 1;
            }
            out << line << '\n';
        }
        const auto marks = markLine(chart, first, last, width, "Marks", lw, [](const Cycle& c) {
            std::string m;
            if (c.fetchHeld()) m += 'I';
            else if (c.heldBack()) m += 'D';
            else if (c.stalled()) m += 'S';
            if (c.redirected()) m += 'R';
            if (c.warned()) m += 'W';
            return m;
        });
        if (!marks.empty()) out << marks << '\n';
        if (staleReads) {
            const auto stale = markLine(chart, first, last, width, "Stale read", lw, [&](const Cycle& c) {
                const auto read = Statistics::staleReadOf(c, p);
                return read ? "r" + std::to_string(read->reg) : std::string();
            });
            if (!stale.empty()) out << stale << '\n';
        }
        const struct {
            const char* label;
            PipelineChart::Source (Cycle::*source)() const;
        } kinds[] = {{"Forwarded to ALU a", &Cycle::aluA},
                     {"Forwarded to ALU b", &Cycle::aluB},
                     {"Forwarded store data", &Cycle::storeData},
                     {"Forwarded jump target", &Cycle::jumpTarget}};
        for (const auto& kind : kinds) {
            const auto line = markLine(chart, first, last, width, kind.label, lw,
                                       [&](const Cycle& c) { return sourceMark((c.*kind.source)()); });
            if (!line.empty()) out << line << '\n';
        }
    }
}

void writeChartCsv(std::ostream& out, const PipelineChart& chart, const Processor& processor) {
    out << "address,instruction,IF,ID,EX,MEM,WB,held\n";
    forEachChartRow(chart, chart.firstHeld(), chart.cycles(), [&](const ChartRow& row) {
        std::array<std::uint64_t, PipelineChart::kStages> entered{};
        int held = 0;
        for (const ChartCell& cell : row.cells) {
            if (cell.held) ++held;
            else if (entered[cell.stage] == 0) entered[cell.stage] = cell.cycle;
        }
        if (row.bubble) {
            out << ",(bubble)";
        } else {
            const auto word = static_cast<std::uint32_t>(instructionMemory(processor).readWord(row.address));
            std::string text = disassemble(word, row.address);
            std::string quoted;
            for (const char ch : text) {
                if (ch == '"') quoted += '"';
                quoted += ch;
            }
            out << row.address << ",\"" << quoted << '"';
        }
        for (const std::uint64_t e : entered) {
            out << ',';
            if (e != 0) out << e;
        }
        out << ',' << held << '\n';
    });
}

}  // namespace velatrix
