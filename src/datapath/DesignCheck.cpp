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
// every other component, and any cycle-level path that knows only the
// standard kinds must leave a machine with caches to the event kernel
// (needsEventKernel() in datapath/Caches.h says which machines those are).

#include <functional>
#include <stdexcept>
#include <string>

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
    auto combinational = [this](int i) { return component(i).delayNs == 0 && component(i).clocked == 0; };
    enum Mark { kNew, kOnPath, kDone };
    std::array<Mark, kMaxComponents> mark{};
    std::function<void(int)> visit = [&](int i) {
        mark[static_cast<std::size_t>(i)] = kOnPath;
        const Component& c = component(i);
        for (int k = 0; k < c.inputCount; ++k) {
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

}  // namespace velatrix
