#pragma once
// Random programs for the differential tests: every ALU op3, sethi, loads and
// stores, forward branches of every condition, calls, jumps (jmpl through a
// register set by the instruction before) and counted loops. Branches and
// jumps go forward (plus counted loops), so every program ends.

#include <cstdint>
#include <random>
#include <vector>

#include "support/Encode.h"

namespace velatrix::testing {

class ProgramGenerator {
public:
    explicit ProgramGenerator(unsigned seed) : rng_(seed) {}

    // Branch and call targets are chosen once the program is complete, among
    // the places outside loop bodies, so that every loop starts at its counter.
    std::vector<std::uint32_t> generate(int length) {
        using namespace encode;
        std::vector<std::uint32_t> p;
        std::vector<bool> inLoop;  // no target: loop bodies, and jmpl with its delay slot
        std::vector<int> transfers;  // places of forward branches and calls
        std::vector<int> jumps;      // places of jmpl
        auto emit = [&](std::uint32_t w, bool loop) { p.push_back(w); inLoop.push_back(loop); };
        while (static_cast<int>(p.size()) < length) {
            const int kind = pick(0, 99);
            const int room = length - static_cast<int>(p.size());
            if (kind < 3 && room > 4) {
                // %r15 = the target (set when the program is complete), read
                // by the jmpl right behind it through forwarding. No branch
                // lands on the jmpl or its delay slot, past the add.
                emit(ri(ADD, 0, 0, 15), false);
                jumps.push_back(static_cast<int>(p.size()));
                emit(jmpl(15, 0), true);
                emit(plain(), true);  // delay slot
            } else if (kind < 10 && room > 3) {
                transfers.push_back(static_cast<int>(p.size()));
                emit(pick(0, 4) == 0 ? call(0) : branch(kConds[pick(0, 8)], 0), false);
                emit(plain(), false);  // delay slot
            } else if (kind < 14 && room > 8) {
                const auto counter = static_cast<std::uint32_t>(pick(13, 14));
                emit(ri(ADD, 0, pick(1, 4), counter), false);
                const int top = static_cast<int>(p.size());
                for (int k = pick(1, 3); k > 0; --k) emit(plain(), true);
                emit(ri(SUBCC, counter, 1, counter), true);
                const int here = static_cast<int>(p.size());
                emit(branch(BNE, top - (here + 1)), true);
                emit(plain(), true);  // delay slot
            } else {
                emit(plain(), false);
            }
        }
        const auto forwardTarget = [&](int at) {
            std::vector<int> targets;
            for (int t = at + 2; t <= static_cast<int>(p.size()); ++t)
                if (t == static_cast<int>(p.size()) || !inLoop[static_cast<std::size_t>(t)]) targets.push_back(t);
            return targets[static_cast<std::size_t>(pick(0, static_cast<int>(targets.size()) - 1))];
        };
        for (int at : transfers) {
            const int target = forwardTarget(at);
            std::uint32_t& w = p[static_cast<std::size_t>(at)];
            w = (w >> 30) == 1 ? call(static_cast<std::uint32_t>(target))
                               : branch((w >> 25) & 15u, target - (at + 1));
        }
        for (int at : jumps) p[static_cast<std::size_t>(at - 1)] = ri(ADD, 0, 4 * forwardTarget(at), 15);
        return p;
    }

    std::vector<std::uint8_t> data() {
        std::vector<std::uint8_t> d(64);
        for (auto& b : d) b = static_cast<std::uint8_t>(pick(0, 255));
        return d;
    }

private:
    static constexpr std::uint32_t kConds[] = {encode::BE, encode::BLE, encode::BCS, encode::BNEG, encode::BVS,
                                               encode::BA,  encode::BNE, encode::BCC,  encode::BVC};

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Few registers, so that neighbours depend on each other often; r13 and
    // r14 are kept for loop counters.
    std::uint32_t reg() { return static_cast<std::uint32_t>(pick(0, 12)); }
    std::uint32_t plain() {
        using namespace encode;
        static constexpr std::uint32_t kOps[] = {ADD, AND, OR, XOR, SUB, ORN, XNOR, UMUL, SMUL, ANDN, UDIV, SDIV,
                                                 ADDCC, ANDCC, ORCC, XORCC, SUBCC, ORNCC, XNORCC, UMULCC, SMULCC,
                                                 ANDNCC, UDIVCC, SDIVCC, SLL, SRL, SRA, SAVE, RESTORE};
        const int kind = pick(0, 99);
        if (kind < 15) return ld(pick(0, 3) == 0 ? reg() : 0, pick(-4, 70), reg());
        if (kind < 27) return st(pick(0, 3) == 0 ? reg() : 0, pick(-4, 70), reg());
        if (kind < 33) return sethi(static_cast<std::uint32_t>(pick(0, 0x3FFFFF)), reg());
        const std::uint32_t op3 = kOps[pick(0, static_cast<int>(std::size(kOps)) - 1)];
        if (pick(0, 1) == 0) return rr(op3, reg(), reg(), reg());
        return ri(op3, reg(), pick(-4096, 4095), reg());
    }

    std::mt19937 rng_;
};

}  // namespace velatrix::testing
