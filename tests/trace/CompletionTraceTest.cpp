// The completion trace against the plain executor: the same instructions in
// the same order, delay slots included, and the registers as the executor
// leaves them after each one.
#include <gtest/gtest.h>

#include <vector>

#include "components/CacheConfig.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
#include "datapath/Machines.h"
#include "support/Encode.h"
#include "support/ProgramGenerator.h"
#include "support/ReferenceExecutor.h"
#include "trace/CompletionTrace.h"

namespace velatrix::trace {
namespace {

using namespace encode;

struct Completions final : CompletionTrace::Listener {
    std::vector<std::uint16_t> addresses;
    std::vector<std::array<std::int32_t, 32>> registers;
    void onStart(const Processor&) override {
        addresses.clear();
        registers.clear();
    }
    void onCompleted(const Processor& p, std::uint16_t address) override {
        addresses.push_back(address);
        std::array<std::int32_t, 32> r{};
        for (std::size_t k = 0; k < r.size(); ++k) r[k] = registerFile(p).storage[k];
        registers.push_back(r);
    }
};

// Small caches that miss often: while one holds the pipeline nothing
// completes.
CacheChoice smallCaches() {
    std::string error;
    return {parseCacheConfig("sets=4,ways=1,block=8,miss=6", error),
            parseCacheConfig("sets=4,ways=1,block=8,miss=6", error)};
}

// Runs `program` until `n` instructions completed (or a cycle limit).
Completions traced(const std::vector<std::uint32_t>& program, const MachineDesign& machine, std::size_t n,
                   const CacheChoice& caches) {
    Completions seen;
    CompletionTrace trace(seen);
    const std::unique_ptr<Processor> p = buildProcessor(machine, {}, caches);
    p->nsPerCycle = machine.defaultNsPerCycle;
    p->setObserver(&trace);
    loadProgram(*p, program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0);
    for (int cycle = 0; cycle < 4000 && seen.addresses.size() < n; ++cycle) p->run(1, 0);
    p->setObserver(nullptr);
    return seen;
}

void expectExecutorOrder(const std::vector<std::uint32_t>& program, const MachineDesign& machine, std::size_t n,
                         const std::string& what, const CacheChoice& caches = {}) {
    ReferenceExecutor reference(program);
    const Completions seen = traced(program, machine, n, caches);
    ASSERT_EQ(seen.addresses.size(), n) << what << " on " << machine.name;
    for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(seen.addresses[k], reference.pc) << what << " on " << machine.name << ", instruction " << k;
        reference.step();
        ASSERT_EQ(seen.registers[k], reference.registers) << what << " on " << machine.name << ", " << k;
    }
}

TEST(CompletionTrace, CallsAndReturnsCompleteWithTheirDelaySlotsOnEveryMachine) {
    // %r1 = 7; call sub (its delay slot %r2 = 1); sub: %r3 = 14, return
    // by jmpl through %r15 + 8 (its delay slot %r4 = 2); a loop at the end.
    // Far enough apart that no machine reads a register before it is made.
    const std::vector<std::uint32_t> program = {
        ri(ADD, 0, 7, 1), nop(), nop(), nop(), call(10), ri(ADD, 0, 1, 2), nop(), branch(BA, 0), nop(), nop(),
        rr(ADD, 1, 1, 3), ri(ADD, 15, 8, 15), nop(), nop(), nop(), jmpl(15, 0), ri(ADD, 0, 2, 4),
    };
    for (const MachineDesign* machine : machineRegistry()) {
        expectExecutorOrder(program, *machine, 16, "call and return");
    }
    expectExecutorOrder(program, standardMachine(), 16, "call and return with caches", smallCaches());
}

TEST(CompletionTrace, RandomProgramsCompleteInTheExecutorsOrder) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        velatrix::testing::ProgramGenerator gen(seed);
        const std::vector<std::uint32_t> program = gen.generate(40);
        ReferenceExecutor reference(program);
        const auto n = static_cast<std::size_t>(reference.runToEnd(60));
        for (const char* name : {"standard", "single-cycle"}) {
            expectExecutorOrder(program, *findMachine(name), n, "program " + std::to_string(seed));
        }
        expectExecutorOrder(program, standardMachine(), n, "program " + std::to_string(seed) + " with caches",
                            smallCaches());
    }
}

}  // namespace
}  // namespace velatrix::trace
