// velatrix_cycle_level_bench: the three ways to run a cycle side by side, in
// one run: the cycle-level path (the fast scheduler, with whole cycles
// settled at once where the timing bound proves that exact), the fast
// scheduler by the nanosecond, and the reference scheduler. For the counting
// loop at 5 ns, every example at 5 ns and random programs at 4 and 5 ns it
// prints the simulated cycles per second (best of three runs), the share
// of the cycles settled at once and, in brackets, of those by a plan kept
// from an earlier cycle (kernel/CycleLevel.h). A random program is loaded again every 100
// cycles (it runs out after about 80), so its figures are of programs at
// work, each first cycle after a load by the nanosecond included.
//
//   velatrix_cycle_level_bench [EXAMPLES_DIR]
//
// Under callgrind it prints instructions per cycle instead, counting only the
// runs themselves (bench/cycle-level.sh does both):
//   valgrind --tool=callgrind --collect-atstart=no velatrix_cycle_level_bench

#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CountingLoop.h"
#include "assembler/Assembler.h"
#include "datapath/Machine.h"
#include "datapath/Machines.h"
#include "kernel/Processor.h"
#include "support/ProgramGenerator.h"

namespace {

using velatrix::Processor;

struct Workload {
    std::string name;
    std::int32_t period = 5;
    std::vector<std::uint32_t> code;
    std::vector<std::uint8_t> data;
    long cyclesPerLoad = 0;  // 0: one load for the whole run; else load again after so many
};

enum class Way { CycleLevel, Fast, Reference };
constexpr Way kWays[] = {Way::CycleLevel, Way::Fast, Way::Reference};

struct Result {
    double cyclesPerSecond = 0;
    double share = 0;    // of the cycles settled at once
    double planned = 0;  // of the cycles settled at once by a plan (CycleLevel.h)
};

Result run(const Workload& w, Way way, long cycles, int rounds) {
    Processor p(velatrix::standardNetlist());
    p.setScheduler(way == Way::Reference ? Processor::Scheduler::Reference : Processor::Scheduler::Fast);
    p.setCycleLevel(way == Way::CycleLevel);
    p.nsPerCycle = w.period;
    Result r;
    double best = 0;
    const long piece = w.cyclesPerLoad > 0 ? w.cyclesPerLoad : cycles;
    const auto load = [&] {
        velatrix::loadProgram(p, w.code.data(), static_cast<std::int32_t>(w.code.size()), w.data.data(),
                              static_cast<std::int32_t>(w.data.size()));
    };
    for (int round = 0; round < rounds; ++round) {
        const std::uint64_t before = p.cyclesAtOnce();
        const std::uint64_t plannedBefore = p.cycleLevelPath().plannedCycles();
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        const auto start = std::chrono::steady_clock::now();
        for (long done = 0; done < cycles; done += piece) {
            load();
            p.run(static_cast<std::int32_t>(std::min(piece, cycles - done)), 0);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        CALLGRIND_TOGGLE_COLLECT;
        if (best == 0 || took.count() < best) best = took.count();
        r.share = static_cast<double>(p.cyclesAtOnce() - before) / static_cast<double>(cycles);
        r.planned = static_cast<double>(p.cycleLevelPath().plannedCycles() - plannedBefore) / static_cast<double>(cycles);
    }
    r.cyclesPerSecond = static_cast<double>(cycles) / best;
    return r;
}

std::vector<Workload> workloads(const std::filesystem::path& examples) {
    std::vector<Workload> list;
    list.push_back(
        {"counting loop", 5, {velatrix::bench::kCountingLoop.begin(), velatrix::bench::kCountingLoop.end()}, {}, 0});
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(examples, ec))
        if (e.path().extension() == ".s") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream text;
        text << in.rdbuf();
        // The assembler's image is large: one on the heap.
        auto image = std::make_unique<velatrix::Assembler>();
        velatrix::Assembler& a = *image;
        const std::string source = text.str();
        if (a.Assemble(velatrix::TextLineSource(source)) != 0) continue;
        Workload w{f.filename().string(), 5, {}, {}, 0};
        w.code.assign(a.m_code.begin(), a.m_code.begin() + a.m_instructionCount);
        w.data.assign(a.m_data.begin(), a.m_data.begin() + a.m_dataSize);
        list.push_back(std::move(w));
    }
    for (std::int32_t period : {4, 5}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            velatrix::testing::ProgramGenerator gen(seed);
            // A program runs out after about 80 cycles: each load runs 100.
            Workload w{"random " + std::to_string(seed), period, gen.generate(40), {}, 100};
            w.data = gen.data();
            list.push_back(std::move(w));
        }
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path examples = argc > 1 ? argv[1] : VELATRIX_EXAMPLES_DIR;
    const bool counting = RUNNING_ON_VALGRIND != 0;
    // Under callgrind: one round of fewer cycles, the reference fewer still.
    const long cycles = counting ? 20000 : 200000;
    std::printf("%-16s %3s  %14s %14s %14s  %7s %7s  %s\n", "workload", "ns",
                counting ? "cycle-lvl I/c" : "cycle-level/s", counting ? "fast I/c" : "fast/s",
                counting ? "reference I/c" : "reference/s", "x fast", "x ref", "settled at once (by a plan)");
    for (const Workload& w : workloads(examples)) {
        Result r[3];
        for (int k = 0; k < 3; ++k) {
            const long n = kWays[k] == Way::Reference ? cycles / 10 : cycles;
            r[k] = run(w, kWays[k], n, counting ? 1 : 3);
            if (counting) {
                // Instructions per cycle: what callgrind counted since the zero.
                char label[64];
                std::snprintf(label, sizeof label, "%s@%d/%d/%ld", w.name.c_str(), w.period, k, n);
                CALLGRIND_DUMP_STATS_AT(label);
            }
        }
        if (counting) {
            std::printf("%-16s %3d  (see the dumps)  settled at once %.1f%%\n", w.name.c_str(), w.period, 100 * r[0].share);
            continue;
        }
        std::printf("%-16s %3d  %14.0f %14.0f %14.0f  %7.2f %7.1f  %.1f%% (%.1f%%)\n", w.name.c_str(), w.period,
                    r[0].cyclesPerSecond, r[1].cyclesPerSecond, r[2].cyclesPerSecond,
                    r[0].cyclesPerSecond / r[1].cyclesPerSecond, r[0].cyclesPerSecond / r[2].cyclesPerSecond,
                    100 * r[0].share, 100 * r[0].planned);
    }
    return 0;
}
