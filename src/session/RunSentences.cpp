/*
 * Words the messages shown when a run stops, when no breakpoint was reached and when the session
 * steps back. Each function builds its text from the values passed in and changes nothing, and
 * cyclesText supplies the singular or plural for the counts.
 */
#include "session/RunSentences.h"

#include <string>

#include "kernel/Processor.h"

namespace velatrix {

std::string cyclesText(std::int64_t cycles) {
    return cycles == 1 ? std::string("1 cycle") : std::to_string(cycles) + " cycles";
}

// A `line` of 0 or less means no source line is known, and the address stands alone. A run that
// ended normally or at its write-back target gives an empty string, so callers have to allow for
// no message.
std::string runStopSentence(const Session::RunResult& run, std::int64_t asked, std::int32_t pc, int line) {
    const std::string after = "Stopped after " + cyclesText(run.ran) + ": ";
    switch (run.cause) {
        case Session::StopCause::Breakpoint:
            return line > 0 ? after + "breakpoint on line " + std::to_string(line) + " (address " + std::to_string(pc) +
                                  ")."
                            : after + "breakpoint at address " + std::to_string(pc) + ".";
        case Session::StopCause::Watch: return after + run.description + ".";
        case Session::StopCause::Refused: return run.description;
        case Session::StopCause::Cancelled:
            return "Stopped by Cancel after " + std::to_string(run.ran) + " of " + std::to_string(asked) + " cycles.";
        case Session::StopCause::None:
        case Session::StopCause::WriteBack: break;
    }
    return {};
}

std::string noBreakpointSentence(std::int64_t ran, bool noneOnCode) {
    std::string text = "No breakpoint reached in " + cyclesText(ran) + " (the run limit of Set parameters).";
    if (noneOnCode) text += " No breakpoint is on an instruction of the program loaded.";
    return text;
}

std::string stepBackSentence(const Session& session) {
    const std::int32_t phase = session.processor().phase();
    const std::int32_t now = session.processor().timeNs;
    // Phase 0 is a cycle boundary. Otherwise the current cycle is unfinished, hence the + 1: cycle
    // 4 with phase 2 is "2 ns into cycle 5".
    if (phase == 0)
        return "Stepped back to the end of cycle " + std::to_string(session.cycle()) + " (" + std::to_string(now) +
               " ns).";
    return "Stepped back to " + std::to_string(now) + " ns, " + std::to_string(phase) + " ns into cycle " +
           std::to_string(session.cycle() + 1) + ".";
}

}  // namespace velatrix
