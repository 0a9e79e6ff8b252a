/*
 * Turns the command-line choice of a machine and its component delays into a machine pointer and a
 * list of delay changes. addMachineOptions binds the flags to a MachineChoice; once the command
 * line is parsed, resolveMachine looks the machine up, has readDelays collect the changes and
 * checks them against that machine. Entries from the file and from the flags end up in one list of
 * the same name and number pairs. The two parsers only build a reason, and their caller puts the
 * tool name and the flag before it.
 */
#include "cli/MachineOptions.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/CliOutput.h"
#include "cli/CliRun.h"

namespace velatrix::cli {

namespace {

// At most nine characters are taken, so the largest value, 999999999, fits an int32. The parse
// must end exactly at the end of the text: "4ns", " 4" and "+4" are refused. A minus sign does
// pass, since the range is not checked here.
bool wholeNanoseconds(std::string_view text, std::int32_t& ns) {
    if (text.empty() || text.size() > 9) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, ns);
    return ec == std::errc() && ptr == end;
}

}  // namespace

// The options keep references to the fields of `choice`, so it must outlive the parsing of the
// command line.
void addMachineOptions(CLI::App& command, MachineChoice& choice) {
    command.add_option("--machine", choice.machine,
                       "the machine to run on: " + machineNames() + " (default standard)");
    // Without allow_extra_args(false) a vector option goes on taking the arguments behind it, and
    // "--delay ALU=4 FILE" would swallow FILE as a second delay.
    command.add_option("--delay", choice.delaySpecs,
                       "NAME=NS: the delay of the component NAME (the Event Manager's name), 0..20 ns (repeatable)")
        ->allow_extra_args(false);
    command.add_option("--delay-file", choice.delayFile,
                       "a JSON file of component delays, {\"ALU\": 4, ...}, applied before the --delay flags");
}

bool parseDelaySpec(std::string_view spec, DelayChange& change, std::string& reason) {
    // Splits at the last '=', so a component name may itself contain one: "A=B=4" is the component
    // "A=B" with 4 ns.
    const std::size_t eq = spec.rfind('=');
    if (eq == std::string_view::npos || eq == 0) {
        reason = "write a delay as NAME=NS, for example ALU=4";
        return false;
    }
    change.component = std::string(spec.substr(0, eq));
    if (!wholeNanoseconds(spec.substr(eq + 1), change.ns)) {
        reason = "the delay of \"" + change.component + "\" must be a whole number of nanoseconds, 0 to " +
                 std::to_string(kMaxDelayNs);
        return false;
    }
    return true;
}

bool delaysFromJson(const nlohmann::json& object, DelayChanges& delays, std::string& reason) {
    if (!object.is_object()) {
        reason = "delays must be a JSON object of component names and nanoseconds";
        return false;
    }
    if (object.size() > kMaxDelayEntries) {
        reason = "more than " + std::to_string(kMaxDelayEntries) + " delays";
        return false;
    }
    for (const auto& [name, value] : object.items()) {
        if (!value.is_number_integer()) {
            reason = "the delay of \"" + name + "\" must be a whole number of nanoseconds, 0 to " +
                     std::to_string(kMaxDelayNs);
            return false;
        }
        // Read as 64 bits and compared before narrowing, so a large number is refused instead of
        // being cut down to one that looks in range. An unsigned value beyond int64 turns negative
        // and fails the first test.
        const auto ns = value.get<std::int64_t>();
        if (ns < 0 || ns > kMaxDelayNs) {
            reason = "the delay of \"" + name + "\" must be 0 to " + std::to_string(kMaxDelayNs) + " ns, not " +
                     std::to_string(ns);
            return false;
        }
        delays.push_back({name, static_cast<std::int32_t>(ns)});
    }
    return true;
}

bool readDelays(const MachineChoice& choice, DelayChanges& delays, std::ostream& err) {
    delays.clear();
    std::string reason;
    if (!choice.delayFile.empty()) {
        std::string text;
        if (!readSourceFile(choice.delayFile, text, reason)) {
            err << kToolName << ": --delay-file " << reason << '\n';
            return false;
        }
        // With exceptions off, a syntax error comes back as a discarded value, tested next.
        const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
        if (object.is_discarded()) {
            err << kToolName << ": --delay-file " << choice.delayFile << ": not valid JSON\n";
            return false;
        }
        if (!delaysFromJson(object, delays, reason)) {
            err << kToolName << ": --delay-file " << choice.delayFile << ": " << reason << '\n';
            return false;
        }
    }
    // Appended after the file's entries, since the order of the list decides which change of a
    // component wins.
    for (const std::string& spec : choice.delaySpecs) {
        DelayChange change;
        if (!parseDelaySpec(spec, change, reason)) {
            err << kToolName << ": --delay " << spec << ": " << reason << '\n';
            return false;
        }
        delays.push_back(change);
    }
    return true;
}

bool resolveMachine(const MachineChoice& choice, const MachineDesign*& machine, DelayChanges& delays,
                    std::ostream& err) {
    const std::string name = choice.machine.empty() ? std::string("standard") : choice.machine;
    machine = findMachine(name);
    if (machine == nullptr) {
        err << kToolName << ": --machine " << name << ": no such machine (the machines: " << machineNames() << ")\n";
        return false;
    }
    // The list may already hold some entries when this fails, so a caller must not use `delays`
    // after false.
    if (!readDelays(choice, delays, err)) return false;
    const std::string reason = checkDelays(*machine, delays);
    if (!reason.empty()) {
        err << kToolName << ": " << reason << '\n';
        return false;
    }
    return true;
}

}  // namespace velatrix::cli
