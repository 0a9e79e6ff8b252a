#pragma once
// Shared by the trace tests: programs, and an observer that keeps what the
// kernel itself shows at each nanosecond, to hold the recordings against.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "datapath/Datapath.h"
#include "datapath/Machine.h"
#include "kernel/Observer.h"
#include "kernel/Processor.h"
#include "support/Encode.h"
#include "trace/TimelineRecorder.h"

namespace velatrix::trace::testing {

using namespace encode;

// r1 = 1; subcc r1 - 1 sets Z while the bne right behind it is decoded:
// ALU (2 ns), Branch Unit (1 ns) and ControlUnit (1 ns) after the edge.
// The subcc is in execute in cycle 4.
inline const std::vector<std::uint32_t> kSubccBne = {
    ri(ADD, 0, 1, 1), ri(SUBCC, 1, 1, 1), branch(BNE, -2), nop(), branch(BA, -1), nop(),
};
inline constexpr std::size_t kSubccExecuteCycle = 3;  // index of cycle 4

// A loop of 1000 passes (7 cycles each) that keeps the forwarding paths,
// data memory and the branch unit busy, with negative and large values.
inline const std::vector<std::uint32_t> kBusyLoop = {
    sethi(0x3FFFFF, 6),  ri(ADD, 0, 1000, 1), ri(SUB, 0, 7, 2),   rr(ADD, 2, 1, 3), st(0, 16, 3),
    ld(0, 16, 4),        ri(SUBCC, 1, 1, 1),  branch(BNE, -5),    rr(ADD, 4, 6, 5), branch(BA, -1),
    nop(),
};

inline void load(Processor& p, const std::vector<std::uint32_t>& program) {
    loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0);
}

// Assembles examples/NAME and loads it.
inline void loadExample(Processor& p, const std::string& name) {
    std::ifstream in(std::string(VELATRIX_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto assembler = std::make_unique<Assembler>();
    assembler->setMessageService([](std::string_view) {});
    assembler->Clear();
    if (text.empty() || assembler->Assemble(TextLineSource(text)) != 0) throw std::runtime_error(name + " does not assemble");
    loadProgram(p, assembler->m_code.data(), assembler->m_instructionCount, assembler->m_data.data(),
                assembler->m_dataSize);
}

// What the kernel shows: every call in order, and after the settle of each
// nanosecond (and after each edge) the outputs and the event table.
class KernelView final : public Observer {
public:
    struct Call {
        EventKind kind;
        std::int32_t component;
        int slot;
        std::int32_t time;
        std::int32_t value;
        bool taken;
        bool operator==(const Call&) const = default;
    };
    using Pending = std::set<std::pair<std::int32_t, std::int32_t>>;  // (component, due)

    std::vector<Call> calls;
    std::map<std::int32_t, ValueTable> valuesAfterSettle;  // by time
    std::map<std::int32_t, Pending> pendingAfterSettle;
    std::map<std::int32_t, ValueTable> valuesAfterEdge;
    std::map<std::int32_t, Pending> pendingAtEdge;
    std::map<std::int32_t, std::int32_t> lastEvaluation;  // by cycle start: the latest evaluation time

    void onNanosecondStart(const Processor& p, std::int32_t t) override {
        inNanosecond_ = true;
        if (!cycleOpen_) cycleStart_ = t;
        cycleOpen_ = true;
        (void)p;
    }
    void onEvaluate(std::int32_t c, std::int32_t t) override {
        calls.push_back({EventKind::Evaluation, c, 0, t, 0, true});
        lastEvaluation[cycleStart_] = t;
    }
    void onOutputChange(std::int32_t c, int slot, std::int32_t v, std::int32_t t) override {
        calls.push_back({inNanosecond_ ? EventKind::Change : EventKind::EdgeChange, c, slot, t, v, true});
    }
    void onBooking(std::int32_t c, std::int32_t t, std::int32_t due, bool taken) override {
        calls.push_back({EventKind::Booking, c, 0, t, due, taken});
    }
    void onNanosecondEnd(const Processor& p, std::int32_t t) override {
        inNanosecond_ = false;
        valuesAfterSettle[t] = values(p);
        pendingAfterSettle[t] = pending(p);
    }
    void onClockEdge(const Processor& p, std::int32_t t, bool) override {
        valuesAfterEdge[t] = values(p);
        pendingAtEdge[t] = pending(p);
        cycleOpen_ = false;
    }

    static ValueTable values(const Processor& p) {
        ValueTable v;
        for (int c = 0; c < p.componentCount; ++c)
            v.insert(v.end(), p.component(c).outputs.begin(), p.component(c).outputs.end());
        return v;
    }
    static Pending pending(const Processor& p) {
        Pending s;
        for (const PendingEvent& e : p.events.entries) {
            if (e.active != 0) s.insert({e.componentId, e.time});
        }
        return s;
    }

private:
    bool inNanosecond_ = false;
    bool cycleOpen_ = false;
    std::int32_t cycleStart_ = 0;
};

inline KernelView::Call asCall(const TimelineEvent& e) {
    return {e.kind, e.component, e.slot, e.time, e.value, e.taken};
}

}  // namespace velatrix::trace::testing
