/*
 * Turns argv into one options object per subcommand and runs the command that was named. The
 * options objects are locals of runCli that CLI11 fills through references during the parse, so
 * each is declared before its options are registered and lives until the dispatch. Checks and
 * transforms attached to an option run inside the parse, so a command receives only values that
 * passed them. A parse error returns the usage status; otherwise the command's status leaves
 * through finishCommand.
 */
#include <CLI/CLI.hpp>

#include <cerrno>
#include <limits>
#include <optional>
#include <ostream>

#include "cli/CliCheck.h"
#include "cli/CliCompare.h"
#include "cli/CliDisassemble.h"
#include "cli/CliGrade.h"
#include "cli/CliOutput.h"
#include "cli/CliRun.h"
#include "cli/DecimalRange.h"
#include "cli/Lint.h"
#include "display/NumberText.h"
#include "kernel/Processor.h"
#include "Version.h"

// velatrix-cli's command line: the subcommands and their options (CLI11), and
// the dispatch to the command, whose status passes the one output check.

namespace velatrix::cli {

namespace {

// --format: a number format's short name, handed on as its value; anything
// else is named with the choices ("oct is not bin, hex, dec or udec").
std::string numberFormatByName(std::string& value) {
    // CLI11 takes an empty return as acceptance and then converts the rewritten text, so the
    // format has to be handed on as the number of its enumerator.
    if (const std::optional<NumberFormat> format = parseNumberFormat(value)) {
        value = std::to_string(static_cast<int>(*format));
        return {};
    }
    std::string choices;
    for (std::size_t k = 0; k < kNumberFormats.size(); ++k) {
        // The last name is joined with " or " and those between with a comma: four names read
        // "bin, hex, dec or udec".
        if (k > 0) choices += k + 1 == kNumberFormats.size() ? " or " : ", ";
        choices += kNumberFormats[k].name;
    }
    return (value.empty() ? std::string("the name is empty") : value + " is not a number format") + ": " + choices;
}

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"Assemble and run programs on the Velatrix five-stage pipelined processor.", std::string(kToolName)};
    // Exactly one subcommand must be given. The last branch of the dispatch relies on this to mean
    // run.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string(kToolName) + " " + std::string(kVersion));

    AssembleOptions assembleOptions;
    CLI::App* assemble = app.add_subcommand(
        "assemble", "Print the source followed by the binary listing of its instruction words.");
    assemble->add_option("FILE", assembleOptions.file, "assembly source file")->required();
    assemble->add_option("-o,--output", assembleOptions.output, "write the text to this file instead")
        ->check(emptyPathProblem);

    RunOptions runOptions;
    CLI::App* run = app.add_subcommand("run", "Assemble, load and run a program, then print the tool windows.");
    run->add_option("FILE", runOptions.file, "assembly source file")->required();
    // capture_default_str reads the field at this moment, so the help shows the initial value that
    // RunOptions gives it.
    run->add_option("--cycles", runOptions.cycles, "clock cycles to run (0 runs nothing)")
        ->capture_default_str()
        ->transform(DecimalRange(0, std::numeric_limits<std::int32_t>::max()));
    run->add_option("--ns-per-cycle", runOptions.nsPerCycle, "nanoseconds per clock cycle")
        ->capture_default_str()
        ->transform(DecimalRange(Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle));
    run->add_flag("--nanoseconds", runOptions.nanoseconds,
                  "stop before each nanosecond: print the notice and the Event Manager list");
    // Kept so that --jsonl and --narrate can be declared incompatible with it. An exclusion works
    // in both directions, whichever flag comes first on the command line.
    CLI::Option* json = run->add_flag("--json", runOptions.json, "print one JSON document instead of the windows");
    run->add_flag("--jsonl", runOptions.jsonLines,
                  "print JSON Lines instead: one object per notice as it occurs, then the state")
        ->excludes(json);
    run->add_flag("--narrate", runOptions.narrate,
                  "describe each cycle in words (each nanosecond with --nanoseconds) instead of the windows")
        ->excludes(json);
    run->add_flag("--pipeline", runOptions.pipeline,
                  "also print the pipeline chart: the stage of every instruction in every cycle");
    // Kept so that --gtkw can require it: a save file without a dump is refused during the parse.
    CLI::Option* vcdOption =
        run->add_option("--vcd", runOptions.vcdPath, "write a value change dump of the run (1 ns steps) to this file")
            ->check(emptyPathProblem);
    run->add_option("--gtkw", runOptions.gtkwPath,
                    "write a GTKWave save file for the dump: clock, PC, pipeline registers, ALU by stage")
        ->check(emptyPathProblem)
        ->needs(vcdOption);
    run->add_flag("--stats", runOptions.stats,
                  "also print the run statistics: CPI, stalls by cause, forwarded operands, a profile by address");
    run->add_flag("--critical-path", runOptions.criticalPath,
                  "after the run, print each cycle's settle time and the chain of components that settled last");
    CLI::Option* svg = run->add_option(
        "--svg", runOptions.svg, "also write the datapath schematic with the values after the run to this SVG file")
        ->check(emptyPathProblem);
    // The parse bounds this only by the longest period allowed, because the K of this run comes
    // from a different option.
    run->add_option("--at-ns", runOptions.atNs,
                    "with --svg: the values after the settle of this nanosecond (1..K) of the last cycle instead")
        ->transform(DecimalRange(1, Processor::kMaxNsPerCycle))
        ->needs(svg);
    // The transform replaces the name by its number before the value is stored; the second
    // argument is only the description that help shows.
    run->add_option("--format", runOptions.format,
                    "the number format of the text blocks' values: bin (the default), hex, dec or udec")
        ->transform(CLI::Validator(numberFormatByName, "bin|hex|dec|udec"));
    // Each --break takes one value. Without this limit a list option would also swallow the
    // arguments after it: in "--break loop prog.s", prog.s must be left for FILE.
    run->add_option("--break", runOptions.breaks,
                    "stop after the first clock edge that brings the PC here: an address or a code label (repeatable)")
        ->allow_extra_args(false);
    run->add_option("--watch", runOptions.watches,
                    "stop after the first cycle that changes %rN or the data word at ADDR; %rN=V or ADDR=V: when it "
                    "becomes V (repeatable)")
        ->allow_extra_args(false);
    run->add_option("--icache", runOptions.icache,
                    "add an instruction cache, e.g. sets=16,ways=2,block=16,policy=lru,miss=10 (docs/caches.md)");
    run->add_option("--dcache", runOptions.dcache,
                    "add a data cache, e.g. sets=16,ways=2,block=16,policy=lru,write=back,miss=10");
    run->add_option("--cache-trace", runOptions.cacheTrace,
                    "write every cache access to this file (cycle,cache,address,result,set,way,evicted)")
        ->check(emptyPathProblem);

    // check and sweep register their machine options through this same helper, so a change to it
    // reaches all three subcommands.
    addMachineOptions(*run, runOptions.machine);

    DisassembleOptions disassembleOptions;
    CLI::App* disassemble = addDisassembleCommand(app, disassembleOptions);

    CheckOptions checkOptions;
    CLI::App* check = addCheckCommand(app, checkOptions);

    GradeOptions gradeOptions;
    CLI::App* grade = addGradeCommand(app, gradeOptions);

    LintOptions lintOptions;
    CLI::App* lint = addLintCommand(app, lintOptions);

    CompareOptions compareOptions;
    CLI::App* compare = addCompareCommand(app, compareOptions);
    SweepOptions sweepOptions;
    CLI::App* sweep = addSweepCommand(app, sweepOptions);
    MachinesOptions machinesOptions;
    CLI::App* machines = addMachinesCommand(app, machinesOptions);

    // CLI11 reports by exception everything that keeps a command from running, requests for help
    // and version included.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --version arrives here too, since both requests carry exit code 0. errno is cleared
        // first so that a value left over from parsing cannot be taken for a failure to write the
        // text.
        if (e.get_exit_code() == 0) {  // --help
            errno = 0;
            app.exit(e, out, err);
            return finishOutput(out, err);
        }
        // Every other parse error gets the one usage status in place of CLI11's own range of exit
        // codes.
        err << kToolName << ": " << e.what() << "\nRun with --help for more information.\n";
        return kExitUsage;
    }
    // Starts the command with a clean errno, so that what is found there afterwards does not stem
    // from the parse.
    errno = 0;
    int status = kExitOk;
    if (assemble->parsed()) {
        status = assembleCommand(assembleOptions, out, err);
    } else if (disassemble->parsed()) {
        status = disassembleCommand(disassembleOptions, out, err);
    } else if (check->parsed()) {
        status = checkCommand(checkOptions, out, err);
    } else if (grade->parsed()) {
        status = gradeCommand(gradeOptions, out, err);
    } else if (lint->parsed()) {
        status = lintCommand(lintOptions, out, err);
    } else if (compare->parsed()) {
        status = compareCommand(compareOptions, out, err);
    } else if (sweep->parsed()) {
        status = sweepCommand(sweepOptions, out, err);
    } else if (machines->parsed()) {
        status = machinesCommand(machinesOptions, out, err);
    } else {
        // nsPerCycle has a value whether or not the option was used, so the count is what tells
        // them apart. Giving the default value explicitly also counts as given.
        runOptions.periodGiven = run->count("--ns-per-cycle") > 0;
        status = runCommand(runOptions, out, err);
    }
    return finishCommand(status, out, err);
}

}  // namespace velatrix::cli
