// Fuzz target: program image -> load -> run a few hundred cycles.
//
// The input (RunInput.h) gives the clock period, the number of cycles, the
// host services to install and the image: any instruction words, not only
// what the assembler writes. Besides a crash or a sanitizer report, a
// finding is any of:
//   - the simulated time after the run is not cycles x period;
//   - a nanosecond notice that is not "Time starting ( in nanoseconds ) :k"
//     for k = 1 .. period in turn, a warning with another text or with no
//     event pending, an Event Manager line that is not "NAME ,TIME" of a
//     pending entry;
//   - observing the run changes it: with services installed, the machine
//     state after the run differs from that of a run without any.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "RunInput.h"
#include "datapath/Machine.h"
#include "display/StateText.h"
#include "display/TextWindows.h"
#include "kernel/Processor.h"

namespace {

using velatrix::Processor;
using velatrix::fuzz::RunInput;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "fuzz_run: %s\n", what);
    std::abort();
}

// The machine's program loading and the Processor's run call, and the
// typed access to the memories, are used here and nowhere else in this file.
void loadAndRun(Processor& processor, const RunInput& input) {
    processor.nsPerCycle = input.nsPerCycle;
    velatrix::loadProgram(processor, input.words.data(), static_cast<std::int32_t>(input.words.size()),
                          input.data.data(), static_cast<std::int32_t>(input.data.size()));
    if (processor.run(input.cycles, (input.services & RunInput::kNanosecondNotices) != 0 ? 1 : 0) != input.cycles) {
        finding("the run ended before its cycles");
    }
}

void appendMachineMemories(const Processor& processor, std::string& state) {
    for (const velatrix::Memory* memory : {&velatrix::instructionMemory(processor), &velatrix::dataMemory(processor)}) {
        state.append(reinterpret_cast<const char*>(memory->storage.data()), memory->storage.size());
    }
    const auto& registers = velatrix::registerFile(processor).storage;
    state.append(reinterpret_cast<const char*>(registers.data()), registers.size() * sizeof(registers[0]));
}

// Everything a run leaves behind: the tool windows' text, every component's
// values, the memories, the pending events and the time.
std::string machineState(const Processor& processor) {
    velatrix::TextWindows windows;
    velatrix::refreshStateWindows(processor, windows);
    std::string state;
    for (const velatrix::ToolList list : {velatrix::ToolList::Registers, velatrix::ToolList::PipelineRegisters,
                                          velatrix::ToolList::DataMemoryWords}) {
        for (const std::string& line : windows.lines(list)) {
            state += line;
            state += '\n';
        }
    }
    state += windows.charFormat();
    state += std::to_string(windows.cyclesExecuted()) + '\n';
    for (std::int32_t id = 0; id < processor.componentCount; ++id) {
        const velatrix::Component& c = processor.component(id);
        for (const auto* values : {&c.outputs, &c.nextOutputs, &c.seenInputs}) {
            state.append(reinterpret_cast<const char*>(values->data()), values->size() * sizeof(std::int32_t));
        }
    }
    appendMachineMemories(processor, state);
    for (const velatrix::PendingEvent& e : processor.events.entries) {
        if (e.active != 0) {
            state += std::to_string(e.componentId) + '@' + std::to_string(e.time) + ';';
        }
    }
    state += std::to_string(processor.timeNs);
    return state;
}

// Installs the services the input asks for, each checking what it is shown.
void installServices(Processor& processor, const RunInput& input, std::int64_t& nanosecondNotices) {
    velatrix::HostServices host;
    if ((input.services & RunInput::kNanosecondNotices) != 0) {
        host.nanosecondNotice = [&nanosecondNotices, period = input.nsPerCycle](std::string_view text) {
            const std::string expected = std::string(velatrix::kNanosecondNoticePrefix) +
                                         std::to_string(nanosecondNotices % period + 1);
            if (text != expected) {
                finding("unexpected nanosecond notice");
            }
            ++nanosecondNotices;
        };
    }
    if ((input.services & RunInput::kWarningNotices) != 0) {
        host.warningNotice = [&processor](std::string_view text) {
            if (text != velatrix::kClockWarning || processor.events.activeCount() == 0) {
                finding("unexpected clock warning");
            }
        };
    }
    if ((input.services & RunInput::kEventList) != 0) {
        host.eventList = [&processor](std::span<const std::string_view> lines) {
            if (static_cast<int>(lines.size()) != processor.events.activeCount()) {
                finding("the Event Manager list does not have a line per pending event");
            }
            std::size_t n = 0;
            for (const velatrix::PendingEvent& e : processor.events.entries) {
                if (e.active == 0) continue;
                const std::string expected = processor.component(e.componentId).name + " ," + std::to_string(e.time);
                if (n >= lines.size() || lines[n] != expected) {
                    finding("an Event Manager line does not show its pending event");
                }
                ++n;
            }
        };
    }
    processor.setHostServices(std::move(host));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RunInput input = RunInput::decode(std::span<const std::uint8_t>(data, size));

    auto observed = velatrix::buildProcessor(velatrix::standardMachine());
    std::int64_t nanosecondNotices = 0;
    installServices(*observed, input, nanosecondNotices);
    loadAndRun(*observed, input);
    if (observed->timeNs != input.cycles * input.nsPerCycle) {
        finding("the run did not take cycles x period nanoseconds");
    }
    if ((input.services & RunInput::kNanosecondNotices) != 0 && nanosecondNotices != observed->timeNs) {
        finding("not one nanosecond notice per nanosecond");
    }

    if (input.services != 0) {
        auto plain = velatrix::buildProcessor(velatrix::standardMachine());
        loadAndRun(*plain, input);
        if (machineState(*plain) != machineState(*observed)) {
            finding("the host services changed the run");
        }
    } else {
        (void)machineState(*observed);  // the windows' text of any state
    }
    return 0;
}
