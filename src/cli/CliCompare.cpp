/*
 * Runs one program several times and reports how results and run times differ: compare varies the
 * machine, sweep varies the clock period, and machines only lists the designs. Both running
 * commands build a RunPlan and call runOn once per column or period; each call uses its own
 * session and fills one Outcome. The outcomes are collected before anything is judged, since each
 * is measured against the first, which is the baseline machine or the longest period. If a run
 * cannot be carried out, its status is returned and no report is printed.
 */
#include "cli/CliCompare.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <tuple>
#include <ostream>

#include "assembler/Assembler.h"
#include "cli/CliRun.h"
#include "cli/DecimalRange.h"
#include "render/StatisticsText.h"
#include "session/MachineCompare.h"
#include "session/Session.h"
#include "session/StopSpecs.h"

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;

using Outcome = MachineOutcome;

// The views point at the command's file option and at the text it read, so both must outlive the
// plan. cycles applies when until is empty, maxCycles when it is not.
struct RunPlan {
    std::string_view name;
    std::string_view text;
    std::string until;
    std::int32_t cycles = 100;
    std::int32_t maxCycles = 100000;
};

// Assembles and runs the program on `machine`; kExitOk, or the command's
// status after saying why on `err`.
int runOn(const RunPlan& plan, const MachineDesign& machine, const DelayChanges& delays, const CacheChoice& caches,
          std::int32_t period, Outcome& outcome, std::ostream& err) {
    // Every run gets a new session, so no register, memory or cache state carries over from one
    // machine or period to the next.
    Session::Options options = measuredRunOptions();
    options.caches = caches;
    Session session(options);
    std::string reason;
    if (!session.chooseMachine(machine.name, delays, reason)) {
        err << kToolName << ": " << reason << '\n';
        return kExitUsage;
    }
    if (assembleSession(session, plan.name, plan.text, err) != 0) return kExitAssemblyError;
    std::optional<std::int32_t> until;
    if (!plan.until.empty()) {
        // Can be resolved only after assembling, because a label is looked up in this session's
        // assembler. A label the program lacks counts as bad usage, not as an assembly error.
        until = parseBreakpoint(session.assembler(), plan.until, reason);
        if (!until) {
            err << kToolName << ": --until " << plan.until << ": " << reason << '\n';
            return kExitUsage;
        }
    }
    LoadResult loaded;
    // With a stop point the limit is a safety budget, without one it is the exact length asked
    // for: 100000 against 100 by the defaults above.
    const bool ran = measureRun(session, period, until, until ? plan.maxCycles : plan.cycles, outcome, loaded, reason);
    // Reported before ran is tested, so a shortened load is mentioned even when the run was then
    // refused.
    reportTruncatedLoad(loaded, session.assembler(), "the program", err);
    if (!ran) {
        err << kToolName << ": " << reason << '\n';
        return kExitUsage;
    }
    return kExitOk;
}

// Left-aligned in `width`, or followed by two spaces when longer.
std::string cell(const std::string& text, std::size_t width, bool right = false) {
    // Text that fills the width or exceeds it is kept whole and pushes the rest of its row to the
    // right. Otherwise, with right set, "5 ns" in width 6 becomes two spaces, the text, and the
    // two spaces that separate columns.
    if (text.size() >= width) return text + "  ";
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text + "  " : text + pad + "  ";
}

bool readProgram(const std::string& file, std::string& text, std::ostream& err) {
    std::string reason;
    if (!readSourceFile(file, text, reason)) {
        err << kToolName << ": " << reason << '\n';
        return false;
    }
    return true;
}

// "LO..HI" within the clock's range.
bool parseRange(const std::string& range, std::int32_t& lo, std::int32_t& hi, std::ostream& err) {
    // For "1..20" dots is 1, so LO is the text before it, "1", and HI starts at index 3, "20".
    const std::size_t dots = range.find("..");
    // The whole piece must be a number: "20ns" fails because from_chars stops before the n, and an
    // empty side, as in "..20", fails too.
    auto number = [](std::string_view s, std::int32_t& v) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && ec == std::errc() && end == s.data() + s.size();
    };
    // The tests run left to right, so dots + 2 is used only once npos is ruled out, and lo and hi
    // are compared only after both have been parsed. With lo <= hi, one test against each end of
    // the clock's range bounds both.
    if (dots == std::string::npos || !number(std::string_view(range).substr(0, dots), lo) ||
        !number(std::string_view(range).substr(dots + 2), hi) || lo < Processor::kMinNsPerCycle ||
        hi > Processor::kMaxNsPerCycle || lo > hi) {
        err << kToolName << ": --ns-per-cycle " << range << ": write the periods as LO..HI, " << Processor::kMinNsPerCycle
            << " <= LO <= HI <= " << Processor::kMaxNsPerCycle << " (for example 1..20)\n";
        return false;
    }
    return true;
}

// Needs an outcome whose machine is set. The keys keep the order in which they are assigned here,
// because Json is the ordered variant.
Json outcomeJson(const Outcome& o) {
    Json j;
    j["machine"] = o.machine->name;
    j["nsPerCycle"] = o.period;
    j["minNsPerCycle"] = o.minPeriod;
    // True when clock edges were missed, which tells the reader to take minNsPerCycle as a lower
    // bound only.
    j["minNsPerCycleIsLowerBound"] = o.missedEdges;
    j["warnings"] = o.warnings;
    j["completed"] = o.completed;
    j["cycles"] = o.cycles;
    j["cpi"] = o.cpi ? Json(*o.cpi) : Json(nullptr);
    j["stallCycles"] = o.stallCycles;
    Json causes = Json::object();
    // Every cause starts at 0, so the object has the same keys for every machine, including causes
    // that never stalled it.
    for (int k = 0; k < Statistics::kCauses; ++k) causes[causeKey(static_cast<Statistics::Cause>(k))] = 0;
    // The outcome names causes by their table text while JSON uses causeKey, so each entry is
    // matched by comparing that text with every cause in turn. A name that matches none adds
    // nothing.
    for (const auto& [name, count] : o.stallsByCause)
        for (int k = 0; k < Statistics::kCauses; ++k)
            if (name == compareCauseText(static_cast<Statistics::Cause>(k))) causes[causeKey(static_cast<Statistics::Cause>(k))] = count;
    j["stallsByCause"] = causes;
    j["staleReads"] = o.staleReads;
    j["runTimeNs"] = o.runTimeNs();
    j["untilReached"] = o.untilReached;
    return j;
}

// --until, --cycles and --max-cycles: how long each run goes.
void addRunLength(CLI::App& c, std::string& until, std::int32_t& cycles, std::int32_t& maxCycles) {
    c.add_option("--until", until, "end each run after the instruction at this label or address has been in write-back");
    // Zero cycles are allowed here, while the budget for --until starts at 1. Both options may be
    // given together; runOn uses the one that applies.
    c.add_option("--cycles", cycles, "cycles to run without --until")
        ->capture_default_str()
        ->transform(DecimalRange(0, 10000000));
    c.add_option("--max-cycles", maxCycles, "the cycle budget with --until")
        ->capture_default_str()
        ->transform(DecimalRange(1, 10000000));
}

}  // namespace

CLI::App* addCompareCommand(CLI::App& app, CompareOptions& o) {
    CLI::App* c = app.add_subcommand("compare", "Run one program on several machines and compare them.");
    c->add_option("FILE", o.file, "assembly source file")->required();
    // The names are looked up later, in compareCommand. Repeats are kept as separate columns, so
    // one machine can be compared with itself under different caches. Each --machine takes one
    // value, which leaves a following FILE alone.
    c->add_option("--machine", o.machines, "a machine to run on (repeatable; the first is the baseline): " + machineNames())
        ->allow_extra_args(false);
    c->add_option("--delay", o.delaySpecs, "NAME=NS: a component's delay on every machine that has it (repeatable)")
        ->allow_extra_args(false);
    c->add_option("--delay-file", o.delayFile, "a JSON file of component delays, {\"ALU\": 4, ...}");
    addRunLength(*c, o.until, o.cycles, o.maxCycles);
    c->add_option("--ns-per-cycle", o.nsPerCycle, "the clock period on every machine (default: each machine's own)")
        ->transform(DecimalRange(Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle));
    c->add_option("--icache", o.icache,
                  "an instruction cache for every machine, or one per --machine in order (none: no cache there)")
        ->allow_extra_args(false);
    c->add_option("--dcache", o.dcache, "a data cache for every machine, or one per --machine in order (none: no cache)")
        ->allow_extra_args(false);
    c->add_flag("--json", o.json, "print one JSON document instead of the table");
    return c;
}

CLI::App* addSweepCommand(CLI::App& app, SweepOptions& o) {
    CLI::App* c = app.add_subcommand("sweep", "Run one program at every clock period of a range.");
    c->add_option("FILE", o.file, "assembly source file")->required();
    // Kept as text because it holds two numbers; sweepCommand has parseRange take it apart.
    c->add_option("--ns-per-cycle", o.range, "the periods, LO..HI (for example 1..20)")->required();
    addMachineOptions(*c, o.machine);
    addRunLength(*c, o.until, o.cycles, o.maxCycles);
    c->add_flag("--json", o.json, "print one JSON document instead of the table");
    return c;
}

CLI::App* addMachinesCommand(CLI::App& app, MachinesOptions& o) {
    CLI::App* c = app.add_subcommand("machines", "List the machines, or one machine's components and delays.");
    // Not required: without a name the command lists all machines.
    c->add_option("NAME", o.machine, "a machine: list its components with their delays");
    return c;
}

int compareCommand(const CompareOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<const MachineDesign*> machines;
    // Without --machine there is a single column, "standard". The list is therefore never empty,
    // which the front() call below depends on.
    for (const std::string& name : o.machines.empty() ? std::vector<std::string>{"standard"} : o.machines) {
        const MachineDesign* m = findMachine(name);
        if (m == nullptr) {
            err << kToolName << ": --machine " << name << ": no such machine (the machines: " << machineNames() << ")\n";
            return kExitUsage;
        }
        machines.push_back(m);
    }
    // The delays, given to each machine that has the component.
    MachineChoice choice;
    // Only the delay fields are filled in, because the delays are read once for all columns and
    // the machines were chosen above.
    choice.delaySpecs = o.delaySpecs;
    choice.delayFile = o.delayFile;
    DelayChanges all;
    if (!readDelays(choice, all, err)) return kExitUsage;
    // A component that only some of the machines have is accepted and later dropped for the
    // others. One that no machine has is refused, since it would change nothing.
    for (const DelayChange& d : all) {
        bool known = false;
        for (const MachineDesign* m : machines) known = known || m->find(d.component) >= 0;
        if (!known) {
            err << kToolName << ": no machine compared has a component \"" << d.component
                << "\" (velatrix-cli machines NAME lists a machine's components)\n";
            return kExitUsage;
        }
    }

    // The caches of each column.
    std::vector<CacheChoice> caches(machines.size());
    // Both options go through the same checks, and isData selects which half of the column's
    // choice is set.
    for (const auto& [specs, option, isData] : {std::tuple{&o.icache, "--icache", false}, std::tuple{&o.dcache, "--dcache", true}}) {
        if (specs->empty()) continue;
        if (specs->size() != 1 && specs->size() != machines.size()) {
            err << kToolName << ": " << option << " is given " << specs->size() << " times for " << machines.size()
                << " machines: give it once for all, or once per machine\n";
            return kExitUsage;
        }
        for (std::size_t k = 0; k < machines.size(); ++k) {
            // A single spec serves every column through index 0; otherwise column k takes spec k.
            const std::string& spec = (*specs)[specs->size() == 1 ? 0 : k];
            // "none" keeps its place in the list, so the specs after it still line up with their
            // machines.
            if (spec == "none") continue;
            std::string error;
            std::optional<CacheConfig> c = parseCacheConfig(spec, error);
            if (!c) {
                err << kToolName << ": " << option << " " << spec << ": " << error << '\n';
                return kExitUsage;
            }
            (isData ? caches[k].data : caches[k].instruction) = c;
        }
    }
    // Looks at the options, not at the resulting caches, so it is true even when every spec is
    // "none".
    const bool anyCaches = !o.icache.empty() || !o.dcache.empty();

    std::string text;
    if (!readProgram(o.file, text, err)) return kExitUsage;
    const RunPlan plan{o.file, text, o.until, o.cycles, o.maxCycles};
    std::vector<Outcome> outcomes;
    for (std::size_t column = 0; column < machines.size(); ++column) {
        const MachineDesign* m = machines[column];
        // Each machine gets only the delays of components it has, so that checkDelays is not given
        // a name foreign to that machine.
        DelayChanges delays;
        for (const DelayChange& d : all)
            if (m->find(d.component) >= 0) delays.push_back(d);
        if (const std::string reason = checkDelays(*m, delays); !reason.empty()) {
            err << kToolName << ": " << reason << '\n';
            return kExitUsage;
        }
        Outcome outcome;
        // A period of 0 stands for no --ns-per-cycle, and each machine then runs at its own
        // default.
        const int status = runOn(plan, *m, delays, caches[column],
                                 o.nsPerCycle != 0 ? o.nsPerCycle : m->defaultNsPerCycle, outcome, err);
        if (status != kExitOk) return status;
        outcomes.push_back(std::move(outcome));
    }

    // The verdict holds one list of differences per outcome, in column order, so index k below
    // means the same run in both.
    const CompareVerdict verdict = judge(outcomes);
    const bool agree = verdict.agree;
    const Outcome& first = outcomes.front();
    const std::vector<std::vector<std::string>>& diffs = verdict.differences;

    if (o.json) {
        Json doc;
        doc["program"] = o.file;
        doc["until"] = o.until.empty() ? Json(nullptr) : Json(o.until);
        // Lists the delays as given, not the subset each machine received.
        Json delays = Json::object();
        for (const DelayChange& d : all) delays[d.component] = d.ns;
        doc["delays"] = delays;
        doc["machines"] = Json::array();
        for (std::size_t k = 0; k < outcomes.size(); ++k) {
            Json row = outcomeJson(outcomes[k]);
            // The baseline's time divided by this one's: 400 ns against 200 ns gives 2.0, and the
            // baseline itself gives 1.0. A run that took no time gives null instead of a division
            // by zero.
            row["speedUp"] = outcomes[k].runTimeNs() == 0
                                 ? Json(nullptr)
                                 : Json(static_cast<double>(first.runTimeNs()) / static_cast<double>(outcomes[k].runTimeNs()));
            // The key is present only if a cache option was used; a column without one of the
            // caches then shows null for it.
            if (anyCaches) {
                const CacheChoice& c = outcomes[k].caches;
                row["caches"] = {{"instruction", c.instruction ? Json(c.instruction->text()) : Json(nullptr)},
                                 {"data", c.data ? Json(c.data->text()) : Json(nullptr)}};
            }
            row["sameResults"] = diffs[k].empty();
            row["differences"] = diffs[k];
            doc["machines"].push_back(row);
        }
        doc["agree"] = agree;
        out << doc.dump(2) << '\n';
    } else {
        out << compareTableText(compareTable(outcomes, verdict, anyCaches));
    }
    return agree ? kExitOk : kExitAssemblyError;  // 1: the results disagree
}

int sweepCommand(const SweepOptions& o, std::ostream& out, std::ostream& err) {
    std::int32_t lo = 0, hi = 0;
    if (!parseRange(o.range, lo, hi, err)) return kExitUsage;
    const MachineDesign* machine = nullptr;
    DelayChanges delays;
    if (!resolveMachine(o.machine, machine, delays, err)) return kExitUsage;
    std::string text;
    if (!readProgram(o.file, text, err)) return kExitUsage;
    const RunPlan plan{o.file, text, o.until, o.cycles, o.maxCycles};

    std::vector<Outcome> outcomes;
    // The outcomes therefore stand in descending order of period, which the loops below rely on.
    for (std::int32_t p = hi; p >= lo; --p) {  // the longest first: it is the reference
        Outcome outcome;
        const int status = runOn(plan, *machine, delays, {}, p, outcome, err);
        if (status != kExitOk) return status;
        outcomes.push_back(std::move(outcome));
    }
    const Outcome& reference = outcomes.front();
    std::optional<std::int32_t> shortest;
    const Outcome* fastest = nullptr;
    // A run is correct when it reached the end with the reference's results
    // and no clock-period warning: equal results despite a warning are luck
    // of the program, not a period the machine can run at.
    std::vector<bool> same, correct;
    for (const Outcome& r : outcomes) {
        // The reference passes through the same test as the others, so it too fails to count as
        // correct if it was warned or did not finish.
        same.push_back(resultDifferences(reference, r).empty() && r.untilReached);
        correct.push_back(same.back() && r.warnings == 0);
        if (correct.back()) {
            if (!shortest || r.period < *shortest) shortest = r.period;
            // Periods come in falling, so <= gives a tie to the shorter one: 200 ns at both 10 and
            // 8 ns per cycle selects 8. The pointer leads into outcomes, which must not grow from
            // here on.
            if (fastest == nullptr || r.runTimeNs() <= fastest->runTimeNs()) fastest = &r;
        }
    }
    if (o.json) {
        Json doc;
        doc["program"] = o.file;
        doc["machine"] = machine->name;
        doc["until"] = o.until.empty() ? Json(nullptr) : Json(o.until);
        doc["periods"] = Json::array();
        // Walks backwards to list the shortest period first. The test comes before the decrement,
        // so for three runs k is 2, 1, 0 and the unsigned index does not wrap.
        for (std::size_t k = outcomes.size(); k-- > 0;) {
            const Outcome& r = outcomes[k];
            // The casts turn the proxy objects that vector<bool> returns into plain booleans for
            // the JSON value.
            doc["periods"].push_back({{"nsPerCycle", r.period},
                                      {"warnings", r.warnings},
                                      {"correct", static_cast<bool>(correct[k])},
                                      {"sameResults", static_cast<bool>(same[k])},
                                      {"cycles", r.cycles},
                                      {"runTimeNs", r.runTimeNs()},
                                      {"untilReached", r.untilReached}});
        }
        // Null here and in the two fields below means that no period gave a correct run.
        doc["shortestCorrectNsPerCycle"] = shortest ? Json(*shortest) : Json(nullptr);
        doc["fastestRunTimeNs"] = fastest != nullptr ? Json(fastest->runTimeNs()) : Json(nullptr);
        doc["fastestNsPerCycle"] = fastest != nullptr ? Json(fastest->period) : Json(nullptr);
        out << doc.dump(2) << '\n';
    } else {
        out << "machine " << machine->name << (o.until.empty() ? "" : ", until " + o.until)
            << "; results compared with those at " << hi << " ns\n";
        std::vector<std::string> results;
        constexpr std::string_view kWarnedSame = "equal, warned";
        std::size_t width = 9;  // "unfinished" may stand out of it
        for (std::size_t k = 0; k < outcomes.size(); ++k) {
            // The unfinished test must come first: same and correct are both false for such a run,
            // and it would otherwise be shown as "wrong".
            results.emplace_back(!outcomes[k].untilReached ? "unfinished"
                                 : correct[k]              ? "correct"
                                 : same[k]                 ? kWarnedSame
                                                           : "wrong");
            // Widens the column from 9 to 13 only for a table that contains this text.
            if (results.back() == kWarnedSame) width = kWarnedSame.size();
        }
        // The widths and alignment must match those of the rows below, or the headings drift off
        // their columns.
        out << cell("period", 6, true) << cell("warnings", 8, true) << cell("results", width)
            << cell("cycles", 7, true) << "run time\n";
        for (std::size_t k = outcomes.size(); k-- > 0;) {
            const Outcome& r = outcomes[k];
            out << cell(std::to_string(r.period) + " ns", 6, true) << cell(std::to_string(r.warnings), 8, true)
                << cell(results[k], width) << cell(std::to_string(r.cycles), 7, true) << r.runTimeNs() << " ns\n";
        }
        if (shortest) out << "shortest correct period: " << *shortest << " ns\n";
        if (fastest != nullptr)
            out << "fastest correct run: " << fastest->runTimeNs() << " ns at " << fastest->period << " ns per cycle\n";
    }
    // Comes after the report, so the table or document is complete even when this status is
    // returned. Only the reference decides it: shorter periods that give wrong results are an
    // expected finding and leave the status at success.
    if (!reference.untilReached) {
        err << kToolName << ": the run at " << hi << " ns did not reach --until " << o.until << " within "
            << o.maxCycles << " cycles\n";
        return kExitAssemblyError;
    }
    return kExitOk;
}

int machinesCommand(const MachinesOptions& o, std::ostream& out, std::ostream& err) {
    if (o.machine.empty()) {
        for (const MachineDesign* m : machineRegistry())
            out << cell(m->name, 15) << cell(std::to_string(m->defaultNsPerCycle) + " ns", 6, true) << m->description
                << '\n';
        return kExitOk;
    }
    const MachineDesign* m = findMachine(o.machine);
    if (m == nullptr) {
        err << kToolName << ": no machine \"" << o.machine << "\" (the machines: " << machineNames() << ")\n";
        return kExitUsage;
    }
    // One component per line, name and delay separated by a tab. These are the names that --delay
    // accepts.
    for (const Part& part : m->parts) out << part.name << '\t' << part.delayNs << '\n';
    return kExitOk;
}

}  // namespace velatrix::cli
