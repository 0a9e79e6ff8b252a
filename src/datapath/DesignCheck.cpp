// The design check run once when a Processor's netlist has been built: every
// id equals its table position, every input and every clocked enable is wired,
// the recorded special ids name components of the right kind, and no loop is
// made only of zero-delay combinational components (such a loop could keep the
// settle passes of a nanosecond going forever).
//
// Caches (datapath/Caches.h): each recorded cache id names a Cache of its
// role, reads its own cycle stamp, and the PC and IFID take their enables
// from the last cache of the chain (a data cache also drives IDEX, EXMEM
// and MEMWB). The caches are zero-delay clocked components with a compute
// of their own: the event kernel's three schedulers run them as they run
// every other component. The cycle-level path does not cover them: its
// proof (cycleLevelProof below) refuses a clocked component that does more
// than capture its inputs, so a machine with caches always runs on the
// event kernel (cycleLevelObstacle() names the cache; needsEventKernel() in
// datapath/Caches.h says the same without the proof).

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/Cache.h"
#include "components/Memory.h"
#include "components/PipelineRegister.h"
#include "components/RegisterFile.h"
#include "kernel/Processor.h"

namespace velatrix {

namespace {

[[noreturn]] void fault(const std::string& what) { throw std::logic_error("netlist: " + what); }

// The component whose output slot `cell` is, or -1 for a constant cell.
int ownerOf(const Processor& p, const std::int32_t* cell) {
    const std::less<const std::int32_t*> before;
    for (int i = 0; i < p.componentCount; ++i) {
        const auto& outs = p.component(i).outputs;
        const std::int32_t* first = outs.data();
        const std::int32_t* last = outs.data() + outs.size();
        if (!before(cell, first) && before(cell, last)) return i;
    }
    return -1;
}

template <typename Kind>
void expectKind(const Processor& p, std::int32_t id, const char* field) {
    if (id < 0 || id >= p.componentCount) fault(std::string(field) + " is not set");
    if (dynamic_cast<const Kind*>(&p.component(id)) == nullptr)
        fault(std::string(field) + " names \"" + p.component(id).name + "\", a component of the wrong kind");
}

void checkCache(const Processor& p, std::int32_t id, Cache::Role role, const char* field) {
    if (id < 0) return;
    expectKind<Cache>(p, id, field);
    const auto& c = static_cast<const Cache&>(p.component(id));
    if (c.role() != role) fault(std::string(field) + " names \"" + c.name + "\", a cache of the other role");
    if (c.inputs[Cache::kStampIn] != &c.outputs[Cache::kStamp])
        fault("\"" + c.name + "\" does not read its own cycle stamp");
}

void checkCaches(const Processor& p) {
    checkCache(p, p.instructionCacheId, Cache::Role::Instruction, "instructionCacheId");
    checkCache(p, p.dataCacheId, Cache::Role::Data, "dataCacheId");
    const std::int32_t last = p.instructionCacheId >= 0 ? p.instructionCacheId : p.dataCacheId;
    if (last < 0) return;
    const Component& c = p.component(last);
    if (p.component(p.pcId).enable != &c.outputs[Cache::kPcEnable] ||
        p.component(p.ifidId).enable != &c.outputs[Cache::kIfidEnable])
        fault("the PC and IFID do not take their enables from \"" + c.name + "\"");
    const std::int32_t holder = p.instructionCacheId >= 0 && static_cast<const Cache&>(c).holdsAll()
                                    ? p.instructionCacheId
                                    : p.dataCacheId;
    if (holder >= 0) {
        const std::int32_t* back = &p.component(holder).outputs[Cache::kBackEnable];
        for (const std::int32_t id : {p.idexId, p.exmemId, p.memwbId})
            if (p.component(id).enable != back)
                fault("\"" + p.component(id).name + "\" is not held by the data cache");
    }
}

}  // namespace

void Processor::checkDesign() const {
    if (componentCount <= 0) fault("no components");
    for (int i = 0; i < componentCount; ++i) {
        if (!components[static_cast<std::size_t>(i)]) fault("empty place " + std::to_string(i));
        const Component& c = component(i);
        if (c.id != i) fault("\"" + c.name + "\" has id " + std::to_string(c.id) + " at place " + std::to_string(i));
        for (int k = 0; k < c.inputCount; ++k)
            if (!c.isWired(k)) fault("input " + std::to_string(k) + " of \"" + c.name + "\" is not wired");
        if (c.clocked != 0 && c.enable == &Component::kUnwired) fault("enable of \"" + c.name + "\" is not wired");
    }
    expectKind<Memory>(*this, instructionMemoryId, "instructionMemoryId");
    expectKind<Memory>(*this, dataMemoryId, "dataMemoryId");
    expectKind<RegisterFile>(*this, registerFileId, "registerFileId");
    expectKind<PipelineRegister>(*this, pcId, "pcId");
    // A machine without pipeline registers (single-cycle) has none of the
    // four; one with them has all four.
    const bool pipelined = ifidId >= 0 || idexId >= 0 || exmemId >= 0 || memwbId >= 0;
    if (pipelined) {
        expectKind<PipelineRegister>(*this, ifidId, "ifidId");
        expectKind<PipelineRegister>(*this, idexId, "idexId");
        expectKind<PipelineRegister>(*this, exmemId, "exmemId");
        expectKind<PipelineRegister>(*this, memwbId, "memwbId");
    }
    checkCaches(*this);

    // Zero-delay loops: depth-first search over the combinational components.
    // An input read only at the clock edge carries nothing within a cycle.
    auto combinational = [this](int i) { return component(i).delayNs == 0 && component(i).clocked == 0; };
    enum Mark { kNew, kOnPath, kDone };
    std::array<Mark, kMaxComponents> mark{};
    std::function<void(int)> visit = [&](int i) {
        mark[static_cast<std::size_t>(i)] = kOnPath;
        const Component& c = component(i);
        for (int k = 0; k < c.inputCount; ++k) {
            if (((c.edgeInputs >> k) & 1) != 0) continue;
            const int from = ownerOf(*this, c.inputs[static_cast<std::size_t>(k)]);
            if (from < 0 || !combinational(from)) continue;
            if (mark[static_cast<std::size_t>(from)] == kOnPath)
                fault("a loop of zero-delay components runs through \"" + component(from).name + "\" and \"" +
                      c.name + "\"");
            if (mark[static_cast<std::size_t>(from)] == kNew) visit(from);
        }
        mark[static_cast<std::size_t>(i)] = kDone;
    };
    for (int i = 0; i < componentCount; ++i)
        if (combinational(i) && mark[static_cast<std::size_t>(i)] == kNew) visit(i);
}

// The proofs the cycle-level path rests on (kernel/CycleLevel.h), from the
// netlist tables alone:
//   - the event table cannot fill: a part with delay d has at most d
//     evaluations pending (due in the next d nanoseconds), so when the delays
//     add up to the table's 100 entries or less no booking is ever dropped;
//   - every input reads a component's output or a constant cell;
//   - every clocked part only captures its inputs (its outputs then move at
//     the edge alone), and no part writes its storage at the clock edge
//     (Component::edgeInputs: the path does not model that write);
//   - the non-clocked parts can be put in an order in which each comes after
//     those it reads (no loop that avoids the clocked registers);
//   - the inputs that decide what a part leaves behind (a write into its
//     storage, an output kept from an earlier evaluation:
//     Component::stateInputs) hold their final values at every evaluation:
//     for a delayed part they come from clocked registers or constants
//     through zero-delay parts only, so they are settled by the end of the
//     first nanosecond, before its first evaluation; for a zero-delay part,
//     evaluated from the first pass on, straight from a register or a
//     constant.
std::string Processor::cycleLevelProof(std::vector<int>& order) const {
    order.clear();
    const auto quoted = [this](int i) { return "\"" + component(i).name + "\""; };
    long long delays = 0;
    for (int i = 0; i < componentCount; ++i) {
        const Component& c = component(i);
        if (c.delayNs < 0) return quoted(i) + " has a negative delay";
        delays += c.delayNs;
    }
    if (delays > EventManager::kCapacity)
        return "the delays add up to " + std::to_string(delays) + " ns, so more evaluations could be pending than the " +
               std::to_string(EventManager::kCapacity) + " entries of the event table hold";

    // source[i][k]: the component input k of i reads, or -1 for a constant.
    std::vector<std::array<int, Component::kSlots>> source(static_cast<std::size_t>(componentCount));
    for (int i = 0; i < componentCount; ++i) {
        const Component& c = component(i);
        if (c.clocked != 0 && c.form.op != InlineForm::Op::Latch)
            return quoted(i) + " is clocked but does more than capture its inputs";
        if (c.writesAtEdge()) return quoted(i) + " writes its storage at the clock edge";
        for (int k = 0; k < c.inputCount; ++k) {
            const std::int32_t* cell = c.inputs[static_cast<std::size_t>(k)];
            std::int32_t from = -1;
            int slot = 0;
            const bool constant = cell == &constOne || cell == &constTwo || cell == &constFour ||
                                  cell == &constFifteen || cell == &constZero;
            if (!constant && !outputCell(cell, from, slot))
                return "input " + std::to_string(k) + " of " + quoted(i) + " reads a cell outside the netlist";
            source[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = constant ? -1 : from;
        }
    }
    const auto clockedOrConstant = [this](int from) { return from < 0 || component(from).clocked != 0; };

    // The order: repeatedly the lowest id whose non-clocked sources are all placed.
    std::vector<char> placed(static_cast<std::size_t>(componentCount), 0);
    int left = 0;
    for (int i = 0; i < componentCount; ++i) left += component(i).clocked == 0 ? 1 : 0;
    while (left > 0) {
        int next = -1;
        for (int i = 0; i < componentCount && next < 0; ++i) {
            const Component& c = component(i);
            if (c.clocked != 0 || placed[static_cast<std::size_t>(i)] != 0) continue;
            bool ready = true;
            for (int k = 0; k < c.inputCount && ready; ++k) {
                const int from = source[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
                ready = clockedOrConstant(from) || placed[static_cast<std::size_t>(from)] != 0;
            }
            if (ready) next = i;
        }
        if (next < 0) {
            // Every part left reads another part left: walking back from
            // one through such sources must come round to one of them.
            int at = 0;
            while (component(at).clocked != 0 || placed[static_cast<std::size_t>(at)] != 0) ++at;
            std::vector<char> seen(static_cast<std::size_t>(componentCount), 0);
            while (seen[static_cast<std::size_t>(at)] == 0) {
                seen[static_cast<std::size_t>(at)] = 1;
                const Component& c = component(at);
                for (int k = 0; k < c.inputCount; ++k) {
                    const int from = source[static_cast<std::size_t>(at)][static_cast<std::size_t>(k)];
                    if (!clockedOrConstant(from) && placed[static_cast<std::size_t>(from)] == 0) {
                        at = from;
                        break;
                    }
                }
            }
            return "a loop that no clocked register breaks runs through " + quoted(at);
        }
        placed[static_cast<std::size_t>(next)] = 1;
        order.push_back(next);
        --left;
    }

    // settled[i]: the outputs of non-clocked i are final from the end of the
    // first nanosecond (zero delay, reading only such parts, registers and
    // constants).
    std::vector<char> settled(static_cast<std::size_t>(componentCount), 0);
    for (int i : order) {
        const Component& c = component(i);
        bool all = c.delayNs == 0;
        for (int k = 0; k < c.inputCount && all; ++k) {
            const int from = source[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            all = clockedOrConstant(from) || settled[static_cast<std::size_t>(from)] != 0;
        }
        settled[static_cast<std::size_t>(i)] = all ? 1 : 0;
    }
    for (int i = 0; i < componentCount; ++i) {
        const Component& c = component(i);
        for (std::uint32_t m = c.stateInputs() & c.allInputs(); m != 0; m &= m - 1) {
            const int k = __builtin_ctz(m);
            const int from = source[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            if (clockedOrConstant(from)) continue;
            if (c.delayNs > 0 && settled[static_cast<std::size_t>(from)] != 0) continue;
            return "input " + std::to_string(k) + " of " + quoted(i) + ", which decides what it writes or keeps, comes from " +
                   quoted(from) +
                   (c.delayNs > 0 ? ", which can still change after the first nanosecond"
                                  : ", which can change while it is evaluated");
        }
    }
    return {};
}

}  // namespace velatrix
