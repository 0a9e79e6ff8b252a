#pragma once
// The machine a command runs on, as every command that runs takes it:
//   --machine NAME        a machine of the registry (datapath/Machines.h);
//                         standard when not given
//   --delay NAME=NS       a component's delay (the Event Manager's name),
//                         0..20 ns; repeatable, a later one wins
//   --delay-file FILE     a JSON object of the same: {"ALU": 4, "Dmemory": 3}
//                         (applied before the --delay flags)
// An unknown machine or component, a value that is not a whole number of
// nanoseconds in range, a bad or over-size file, or a loop of zero-delay
// components is a usage error (exit 2) with a one-line reason.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "datapath/Machines.h"

namespace CLI {
class App;
}

namespace velatrix::cli {

struct MachineChoice {
    std::string machine;                  // empty: standard
    std::vector<std::string> delaySpecs;  // NAME=NS
    std::string delayFile;                // empty: none
};

// Adds --machine, --delay and --delay-file to `command`.
void addMachineOptions(CLI::App& command, MachineChoice& choice);

// The delay changes of a JSON object (name -> whole ns); false with a
// one-line reason. At most kMaxDelayEntries entries.
inline constexpr std::size_t kMaxDelayEntries = 256;
bool delaysFromJson(const nlohmann::json& object, DelayChanges& delays, std::string& reason);

// NAME=NS; false with a one-line reason.
bool parseDelaySpec(std::string_view spec, DelayChange& change, std::string& reason);

// The delay changes of the file and the flags, unchecked against any
// machine; false after saying why on `err`.
bool readDelays(const MachineChoice& choice, DelayChanges& delays, std::ostream& err);

// The machine and its delay changes, checked against the machine (unknown
// names, range, zero-delay loops); false after saying why on `err`.
bool resolveMachine(const MachineChoice& choice, const MachineDesign*& machine, DelayChanges& delays,
                    std::ostream& err);

}  // namespace velatrix::cli
