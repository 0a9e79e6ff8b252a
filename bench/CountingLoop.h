#pragma once
// The program every benchmark runs: r1 counts down from a large number; the
// loop body keeps the ALU, the forwarding paths, data memory and the branch
// unit busy.
//   0: sethi 1000, %r1        4: add %r0, 3, %r2
//   8: loop: add %r2, %r1, %r3
//  12: st %r0, 16, %r3       16: ld %r0, 16, %r4
//  20: subcc %r1, 1, %r1     24: bne loop
//  28: add %r4, %r2, %r5     (delay slot)

#include <array>
#include <cstdint>

#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix::bench {

inline constexpr std::array<std::uint32_t, 8> kCountingLoop = {
    0x030003E8u, 0x84002003u, 0x86008001u, 0xC6202010u,
    0xC8402010u, 0x82A06001u, 0x12BFFFFBu, 0x8A010002u,
};

inline void loadCountingLoop(Processor& p) {
    loadProgram(p, kCountingLoop.data(), static_cast<std::int32_t>(kCountingLoop.size()), nullptr, 0);
}

}  // namespace velatrix::bench
