/*
 * Builds a processor from a machine's netlist, loads a program and data into it, and steps it
 * cycle by cycle. Host callbacks fill the counters and the latest event list while it runs; the
 * accessors read state straight from its components.
 */
#pragma once
// Runs hand-encoded programs on the real datapath and records what a user
// would see: warnings, stalls, notices and Event Manager lists.

#include <cstdint>
#include <string>
#include <vector>

#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "datapath/Datapath.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix::testing {

// The host callbacks capture this, so the object must stay in place while the processor can call
// them.
struct PipelineRun {
    Processor processor;
    int warnings = 0;
    int stalls = 0;  // cycles whose clock edge held the PC and IFID
    std::vector<std::string> lastEventList;

    explicit PipelineRun(const std::vector<std::uint32_t>& program, std::int32_t nsPerCycle = 5,
                         const std::vector<std::uint8_t>& data = {},
                         const MachineDesign& machine = standardMachine())
        : processor(netlistOf(machine)) {
        processor.nsPerCycle = nsPerCycle;
        HostServices host;
        host.warningNotice = [this](std::string_view) { ++warnings; };
        host.eventList = [this](std::span<const std::string_view> lines) {
            lastEventList.assign(lines.begin(), lines.end());
        };
        // Set before loading, so that a warning raised during the load would count too.
        processor.setHostServices(host);
        loadProgram(processor, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                              static_cast<std::int32_t>(data.size()));
    }

    void cycles(int n) {
        for (int k = 0; k < n; ++k) {
            processor.run(1, 0);
            // Sampled after every single cycle, since one longer run would show only the last
            // output. A negative id skips the check, leaving stalls at 0.
            if (processor.hazardUnitId >= 0 && processor.component(processor.hazardUnitId).out(0) == 0) ++stalls;
        }
    }

    // r indexes the storage directly, so it must be non-negative and below its size.
    std::int32_t reg(int r) const { return registerFile(processor).storage[static_cast<std::size_t>(r)]; }
    std::int32_t word(std::int32_t address) const { return dataMemory(processor).readWord(address); }
    std::int32_t pc() const { return processor.component(processor.pcId).out(0); }
};

}  // namespace velatrix::testing
