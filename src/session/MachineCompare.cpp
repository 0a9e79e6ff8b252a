/*
 * Runs one program on several simulated machines and sets the results side by side.
 * compareMachines settles the machine list and checks the delay changes, then gives each machine a
 * Session of its own, which measureRun loads, runs and reads into a MachineOutcome. judge holds
 * every outcome against the first, and compareTable turns outcomes and verdict into cells that
 * compareTableText pads into plain text. Verdict and outcomes keep the same order, so a row finds
 * its differences by index.
 */
#include "session/MachineCompare.h"

#include <cstdio>

#include "render/StatisticsText.h"
#include "session/StopSpecs.h"

namespace velatrix {

const char* compareCauseText(Statistics::Cause cause) {
    return cause == Statistics::Cause::ImmediateBits ? "on immediate bits"
           : cause == Statistics::Cause::Unsettled  ? "unsettled"
                                                     : causeLabel(cause);
}

// measureRun dereferences the critical paths and the statistics directly, so both have to stay on;
// it asks the session for no history, chart or timeline.
Session::Options measuredRunOptions() {
    Session::Options options;
    options.history = false;
    options.chartCycles = 0;
    options.timelineCycles = 0;
    options.criticalPaths = true;
    options.statistics = true;
    return options;
}

bool measureRun(Session& session, std::int32_t period, std::optional<std::int32_t> until, std::int32_t budget,
                MachineOutcome& outcome, LoadResult& loaded, std::string& reason) {
    session.setClockPeriod(period);
    loaded = session.load();
    session.runUntilWriteBack(until);
    // Checked before any cycle runs: on false the outcome is untouched, though the period is
    // already set and `loaded` filled in.
    if (!session.clockHasRoomFor(budget, &reason)) return false;
    session.runCycles(budget);

    // Only the address is kept, and compareTable reads the name through it later, so the design
    // has to outlive the outcome.
    outcome.machine = &session.machine();
    outcome.caches = session.caches();
    outcome.period = period;
    // Without a target this counts as reached, so a plain run of `budget` cycles can't spoil the
    // verdict.
    outcome.untilReached = !until || session.writeBackReached();
    const trace::CriticalPathSummary& paths = *session.criticalPaths();
    outcome.minPeriod = paths.slowestNs();
    outcome.missedEdges = paths.longerThanPeriod() > 0;
    const Statistics::Totals& t = session.statistics()->totals();
    outcome.warnings = t.warnings;
    outcome.cycles = t.cycles;
    outcome.completed = t.completed;
    outcome.cpi = t.cpi();
    outcome.stallCycles = t.stallCycles;
    outcome.staleReads = t.staleReads;
    // Cleared first because the loop appends; a caller may pass an outcome that was filled before.
    outcome.stallsByCause.clear();
    for (int k = 0; k < Statistics::kCauses; ++k)
        if (t.stallsByCause[k] != 0)
            outcome.stallsByCause.emplace_back(compareCauseText(static_cast<Statistics::Cause>(k)), t.stallsByCause[k]);
    const Session::State state = session.state();
    outcome.registers = state.registers;
    outcome.dataMemory = state.dataMemory;
    return true;
}

std::vector<std::string> resultDifferences(const MachineOutcome& a, const MachineOutcome& b) {
    std::vector<std::string> found;
    // Only registers both outcomes have are compared; extra ones on either side are not reported.
    for (std::size_t r = 0; r < a.registers.size() && r < b.registers.size(); ++r)
        if (a.registers[r] != b.registers[r]) found.push_back("%r" + std::to_string(r));
    // Bytes are compared in groups of four, so a word gives one entry however many of its bytes
    // differ. A tail of fewer than four bytes is left out: with 10 bytes the words at 0 and 4 are
    // compared, and w = 8 fails the test since 11 is not below 10.
    for (std::size_t w = 0; w + 3 < a.dataMemory.size() && w + 3 < b.dataMemory.size(); w += 4) {
        bool same = true;
        for (std::size_t k = 0; k < 4; ++k) same = same && a.dataMemory[w + k] == b.dataMemory[w + k];
        if (!same) found.push_back("data " + std::to_string(w));
    }
    return found;
}

CompareVerdict judge(const std::vector<MachineOutcome>& outcomes) {
    CompareVerdict verdict;
    if (outcomes.empty()) return verdict;
    // The first outcome is also compared with itself. Its list comes out empty, which keeps
    // `differences` aligned with `outcomes`, and its own untilReached still counts towards
    // `agree`.
    for (const MachineOutcome& outcome : outcomes) {
        verdict.differences.push_back(resultDifferences(outcomes.front(), outcome));
        verdict.agree = verdict.agree && verdict.differences.back().empty() && outcome.untilReached;
    }
    return verdict;
}

namespace {

// The dots stand for items left out: five items with `most` 4 give four names and ", ...", while
// exactly four give no dots.
std::string joined(const std::vector<std::string>& items, std::size_t most) {
    std::string s;
    for (std::size_t k = 0; k < items.size() && k < most; ++k) s += (k == 0 ? "" : ", ") + items[k];
    if (items.size() > most) s += ", ...";
    return s;
}

std::string fixed2(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// Builds text such as "12 (unsettled 12); stale reads 3"; the brackets and the stale reads appear
// only when there is something to put in them.
std::string stallText(const MachineOutcome& o) {
    std::string s = std::to_string(o.stallCycles);
    if (!o.stallsByCause.empty()) {
        s += " (";
        for (std::size_t k = 0; k < o.stallsByCause.size(); ++k)
            s += (k == 0 ? "" : ", ") + o.stallsByCause[k].first + " " + std::to_string(o.stallsByCause[k].second);
        s += ")";
    }
    if (o.staleReads != 0) s += "; stale reads " + std::to_string(o.staleReads);
    return s;
}

// The text's column widths; the last column is not padded.
constexpr std::size_t kWidths[kCompareColumns] = {15, 6, 10, 12, 7, 5, 10, 8, 7, 0};

}  // namespace

// Columns 1 to 7 run from the period to the speed-up. The stall cycles in column 9 begin with a
// number but carry causes after it, so they count as text.
bool compareColumnIsNumber(int c) { return c >= 1 && c <= 7; }

std::vector<CompareRow> compareTable(const std::vector<MachineOutcome>& outcomes, const CompareVerdict& verdict,
                                     bool withCaches) {
    std::vector<CompareRow> table;
    table.push_back({"machine", "period", "min period", "instructions", "cycles", "CPI", "run time", "speed-up",
                     "results", "stall cycles"});
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        const MachineOutcome& r = outcomes[k];
        const MachineOutcome& first = outcomes.front();
        const std::vector<std::string> none;
        // An outcome the verdict has no entry for falls back to the empty list and reads "same".
        const std::vector<std::string>& diffs = k < verdict.differences.size() ? verdict.differences[k] : none;
        std::string results = k == 0 ? "first" : diffs.empty() ? "same" : "differ: " + joined(diffs, 4);
        if (!r.untilReached) results += " (until not reached)";
        // The first machine's time over this one's, so above 1 means faster: 1000 ns against 500
        // ns gives "2.00". A run time of 0 shows "-" instead of dividing by it.
        const std::string speedUp =
            r.runTimeNs() == 0 ? "-" : fixed2(static_cast<double>(first.runTimeNs()) / static_cast<double>(r.runTimeNs()));
        table.push_back({r.machine->name, std::to_string(r.period) + " ns",
                         std::to_string(r.minPeriod) + (r.missedEdges ? "+" : "") + " ns", std::to_string(r.completed),
                         std::to_string(r.cycles), r.cpi ? fixed2(*r.cpi) : "-", std::to_string(r.runTimeNs()) + " ns",
                         speedUp, results, stallText(r)});
        if (withCaches) {
            // A reference into the row just pushed; it is valid only until the next push_back on
            // the table.
            std::string& last = table.back().back();
            last += "; caches:";
            if (r.caches.instruction) last += " I " + r.caches.instruction->text();
            if (r.caches.data) last += " D " + r.caches.data->text();
            if (!r.caches.any()) last += " none";
        }
    }
    return table;
}

std::string compareTableText(const std::vector<CompareRow>& table) {
    std::string text;
    for (const CompareRow& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Width 0 means the cell is written as it is, with no padding and no gap after it;
            // cells beyond the known columns are treated the same way.
            const std::size_t width = c < kCompareColumns ? kWidths[c] : 0;
            if (width == 0) {
                text += row[c];
                continue;
            }
            // Padded to the width, or followed by two spaces when longer.
            const std::string pad(row[c].size() >= width ? 0 : width - row[c].size(), ' ');
            // Numbers get their padding in front: "5 ns" in a column of 6 becomes two spaces and
            // the text. The header row goes through here too, so its titles line up with their
            // columns.
            text += compareColumnIsNumber(static_cast<int>(c)) ? pad + row[c] : row[c] + pad;
            text += "  ";
        }
        text += '\n';
    }
    return text;
}

Comparison compareMachines(std::string_view source, const ComparePlan& plan) {
    Comparison result;
    std::vector<const MachineDesign*> machines;
    if (plan.machines.empty()) {
        for (const MachineDesign* m : machineRegistry()) machines.push_back(m);
    }
    // Every name is looked up before anything runs, so a misspelt one fails at once. A name given
    // twice is measured twice.
    for (const std::string& name : plan.machines) {
        const MachineDesign* m = findMachine(name);
        if (m == nullptr) {
            result.error = "no machine \"" + name + "\" (the machines: " + machineNames() + ")";
            return result;
        }
        machines.push_back(m);
    }
    // A change has to fit at least one of the machines, not all of them; a component none of them
    // has is an error rather than a change silently dropped.
    for (const DelayChange& d : plan.delays) {
        bool known = false;
        for (const MachineDesign* m : machines) known = known || m->find(d.component) >= 0;
        if (!known) {
            result.error = "no machine compared has a component \"" + d.component + "\"";
            return result;
        }
    }
    for (const MachineDesign* m : machines) {
        DelayChanges delays;
        for (const DelayChange& d : plan.delays)
            if (m->find(d.component) >= 0) delays.push_back(d);
        // A new session for each machine, so no machine state carries over from one measurement to
        // the next.
        Session session(measuredRunOptions());
        std::string reason;
        if (!session.chooseMachine(m->name, delays, reason)) {
            result.error = m->name + ": " + reason;
            return result;
        }
        if (const std::int32_t line = session.assemble(source); line != 0) {
            result.error = "the program does not assemble (line " + std::to_string(line) + ")";
            return result;
        }
        std::optional<std::int32_t> until;
        if (!plan.until.empty()) {
            // Parsed after assembly and once per session, because the target is resolved through
            // that session's assembler.
            until = parseBreakpoint(session.assembler(), plan.until, reason);
            if (!until) {
                result.error = "until " + plan.until + ": " + reason;
                return result;
            }
        }
        MachineOutcome outcome;
        LoadResult loaded;
        const std::int32_t period = plan.nsPerCycle != 0 ? plan.nsPerCycle : m->defaultNsPerCycle;
        // With a target the budget is only an upper limit, so maxCycles applies; otherwise exactly
        // the `cycles` of the plan are asked for.
        if (!measureRun(session, period, until, until ? plan.maxCycles : plan.cycles, outcome, loaded, reason)) {
            // An error here or earlier in the loop returns with the outcomes gathered so far, an
            // empty table and a verdict whose `agree` is still true, so callers have to look at
            // `error` first.
            result.error = reason;
            return result;
        }
        result.outcomes.push_back(std::move(outcome));
    }
    result.verdict = judge(result.outcomes);
    result.table = compareTable(result.outcomes, result.verdict);
    return result;
}

}  // namespace velatrix
