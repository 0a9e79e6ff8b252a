#pragma once
// The sentences a front end's status shows after a run or a step back, the
// same in the desktop program and the page.

#include <cstdint>
#include <string>

#include "session/Session.h"

namespace velatrix {

// "1 cycle", "12 cycles".
std::string cyclesText(std::int64_t cycles);

// Why a run of `asked` cycles ended early: "Stopped after 3 cycles:
// breakpoint on line 5 (address 16)." (`line` from 1 as the front end shows
// it; 0 when the address is on no line), "Stopped after 3 cycles: watch %r1:
// 0 -> 5.", "Stopped by Cancel after 3 of 100 cycles.", the refusal itself;
// empty for a run that did what it was asked.
std::string runStopSentence(const Session::RunResult& run, std::int64_t asked, std::int32_t pc, int line);

// A Run to Breakpoint that reached none in `ran` cycles; `noneOnCode` when
// the text has breakpoints but none stands on an instruction loaded.
std::string noBreakpointSentence(std::int64_t ran, bool noneOnCode);

// Where a step back left the machine: "Stepped back to the end of cycle 4
// (20 ns)." or "Stepped back to 23 ns, 3 ns into cycle 5."
std::string stepBackSentence(const Session& session);

}  // namespace velatrix
