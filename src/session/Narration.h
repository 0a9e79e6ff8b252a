#pragma once
// Narration: a short text description of what the last command did, for
// those who cannot see the pictures (a screen reader announces it; the page
// puts it in a live region, the desktop program sends it as an accessible
// event, `velatrix-cli run --narrate` prints it).
//
//   after a cycle: the instruction in each stage during that cycle, a stall
//   and its cause, the forwarded operands, the registers and data words that
//   changed;
//   after a nanosecond: the components whose outputs changed in it, with
//   their new values, and the evaluations still pending.
//
// Take a Before right before the command, then narrate after it:
//
//     const NarrationBefore before = narrationBefore(session);
//     session.runCycles(1);
//     announce(narrateCycles(session, before));
//
// The session needs its pipeline chart (Options::chartCycles) for the
// stages, and for a nanosecond the datapath watcher (watchDatapath(true)).

#include <cstdint>
#include <string>
#include <vector>

namespace velatrix {

class Session;

struct NarrationBefore {
    std::uint64_t cycle = 0;
    std::int32_t timeNs = 0;
    std::vector<std::int32_t> registers;
    std::vector<std::int32_t> dataWords;
};
NarrationBefore narrationBefore(const Session& session);

// After running whole cycles: the last cycle in words, and what changed since
// `before` (all cycles of the command). "Nothing is loaded" before a load.
std::string narrateCycles(const Session& session, const NarrationBefore& before);
// After running nanoseconds: the last nanosecond in words, and what changed
// since `before`.
std::string narrateNanosecond(const Session& session, const NarrationBefore& before);

}  // namespace velatrix
