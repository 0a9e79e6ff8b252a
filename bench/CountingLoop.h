#pragma once
// The program every benchmark runs: r1 counts down from a large number; the
// loop body keeps the ALU, the forwarding paths, data memory and the branch
// unit busy.
//   0: sethi 1000, %r1        4: add %r0, 3, %r2
//   8: loop: add %r2, %r1, %r3
//  12: st %r0, 16, %r3       16: ld %r0, 16, %r4
//  20: subcc %r1, 1, %r1     24: bne loop
//  28: add %r4, %r2, %r5     (delay slot)

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "assembler/Assembler.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"
#include "session/Session.h"

namespace velatrix::bench {

inline constexpr std::array<std::uint32_t, 8> kCountingLoop = {
    0x030003E8u, 0x84002003u, 0x86008001u, 0xC6202010u,
    0xC8402010u, 0x82A06001u, 0x12BFFFFBu, 0x8A010002u,
};

inline void loadCountingLoop(Processor& p) {
    loadProgram(p, kCountingLoop.data(), static_cast<std::int32_t>(kCountingLoop.size()), nullptr, 0);
}

// The same program as source text, for runs through a Session.
inline constexpr const char* kCountingLoopSource =
    ".org\n"
    "        sethi 1000, %r1\n"
    "        add %r0, 3, %r2\n"
    "loop:   add %r2, %r1, %r3\n"
    "        st %r0, 16, %r3\n"
    "        ld %r0, 16, %r4\n"
    "        subcc %r1, 1, %r1\n"
    "        bne loop\n"
    "        add %r4, %r2, %r5\n";

// Assembles and loads it; a source that does not give the very words above
// ends the program (the figures would be of another loop).
inline void loadCountingLoop(Session& s) {
    const Assembler& image = s.assembler();
    if (s.assemble(kCountingLoopSource) != 0 || image.m_instructionCount != static_cast<std::int32_t>(kCountingLoop.size()) ||
        !std::equal(kCountingLoop.begin(), kCountingLoop.end(), image.m_code.begin())) {
        std::fprintf(stderr, "bench: the counting loop's source does not assemble to its words\n");
        std::exit(2);
    }
    s.load();
}

// The Session options of the desktop program, and of a session with every
// view off (the bare kernel behind the same calls).
inline Session::Options desktopOptions() { return Session::Options{.statistics = true}; }
inline Session::Options bareOptions() {
    return Session::Options{.history = false, .chartCycles = 0, .timelineCycles = 0, .criticalPaths = false, .statistics = false};
}

// Execute... as the desktop runs it: one call, the progress callback after
// every cycle (the dialog itself is left out).
inline std::int32_t execute(Session& s, std::int32_t cycles) {
    return s.runCycles(cycles, false, [](std::int32_t) { return true; }).ran;
}

}  // namespace velatrix::bench
