// One loop, timed the same way in every build: simulated cycles per second of
// the whole netlist at 5 ns per cycle on the counting loop of
// pipeline_bench.cpp. It needs nothing beyond the core and the standard
// library, so the native build and the WebAssembly build (run under node)
// measure the very same code; scripts/web-bench.sh runs both.
//
//   loop_bench [cycles per run] [runs] [cycle-level|fast]
//     prints the best run as "cycles/s <rate> cycles <n> seconds <t>".
//     cycle-level (the default): the fast scheduler with whole cycles
//     settled at once where that is exact, as the session runs; fast: the
//     fast scheduler by the nanosecond.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CountingLoop.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace {

// The page's worker runs a long Execute... in pieces of about 20 ms, each a
// call into the core, and a WebAssembly engine gives a function its
// optimised code from its next call on (not the call under way). So the
// loop runs in pieces too, each through a call no optimiser can fold into
// main: run whole, the WebAssembly build would be timed in its baseline code.
constexpr std::int32_t kPiece = 1000;
void runPiece(velatrix::Processor& p, std::int32_t cycles) { p.run(cycles, 0); }
void (*volatile runPieceCall)(velatrix::Processor&, std::int32_t) = &runPiece;

}  // namespace

int main(int argc, char** argv) {
    const long cycles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
    const long runs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5;
    const std::string mode = argc > 3 ? argv[3] : "cycle-level";
    if (cycles < 1 || cycles > 100000000 || runs < 1 || runs > 100 || (mode != "cycle-level" && mode != "fast")) {
        std::fprintf(stderr, "loop_bench: usage: loop_bench [cycles 1..100000000] [runs 1..100] [cycle-level|fast]\n");
        return 2;
    }
    velatrix::Processor p{velatrix::standardNetlist()};
    p.setCycleLevel(mode == "cycle-level");
    double best = 0.0;
    for (long r = 0; r < runs; ++r) {
        velatrix::bench::loadCountingLoop(p);
        const auto start = std::chrono::steady_clock::now();
        for (long done = 0; done < cycles; done += kPiece)
            runPieceCall(p, static_cast<std::int32_t>(cycles - done < kPiece ? cycles - done : kPiece));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (best == 0.0 || took.count() < best) best = took.count();
    }
    std::printf("cycles/s %.0f cycles %ld seconds %.4f\n", static_cast<double>(cycles) / best, cycles, best);
    return 0;
}
