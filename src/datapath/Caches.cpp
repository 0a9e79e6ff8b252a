/*
 * Inserts caches into a netlist that is already wired, and offers builders that do this right
 * after wiring the base machine. addCaches threads the control signals through the caches as a
 * chain: a new cache takes the current enables and bubble select as inputs, and its own outputs
 * then become the current ones. Only when the chain is complete are its ends connected to the
 * pipeline registers and the bubble select. The ids it stores in the processor are what the
 * accessors at the end use to find the caches.
 */
#include "datapath/Caches.h"

#include <memory>
#include <stdexcept>

#include "components/Memory.h"
#include "components/Mux.h"

namespace velatrix {

namespace {

[[noreturn]] void fault(const std::string& what) { throw std::logic_error("netlist: caches: " + what); }

// Returns the slot's address, not its value, because a wire here is a pointer to the output that
// drives it.
const std::int32_t* outputOf(const Processor& p, std::int32_t id, int slot) {
    return &p.component(id).outputs[static_cast<std::size_t>(slot)];
}

// Checks the id before component() is called with it, so a machine lacking the part fails with a
// message that names it.
Component& required(Processor& p, std::int32_t id, const char* what) {
    if (id < 0 || id >= p.componentCount)
        fault(std::string("a cache holds the pipeline registers, and the machine has no ") + what);
    return p.component(id);
}

}  // namespace

void addCaches(Processor& p, const CacheChoice& caches) {
    if (!caches.any()) return;
    Component& pc = required(p, p.pcId, "PC");
    Component& ifid = required(p, p.ifidId, "IFID");
    // The bubble select into IDEX, by its name (a variant may have
    // renumbered it, or bypassed it).
    Component* bubbleMux = nullptr;
    for (int i = 0; i < p.componentCount; ++i)
        if (p.component(i).name == "s2_stallMux" && dynamic_cast<Mux*>(&p.component(i)) != nullptr)
            bubbleMux = &p.component(i);
    // What drives the front's enables and the bubble select now.
    const std::int32_t* pcEnable = pc.enable;
    const std::int32_t* ifidEnable = ifid.enable;
    const std::int32_t* bubble = bubbleMux != nullptr ? bubbleMux->inputs[0] : &p.constZero;

    // Without a bubble select an instruction cache holds every stage.
    const bool fetchHoldsAll = bubbleMux == nullptr;
    // Still pointing at constOne after the caches are added means that no cache holds the back of
    // the pipeline.
    const std::int32_t* back = &p.constOne;
    // Call order is chain order. With both caches, the data cache takes the original PC enable,
    // the instruction cache takes the data cache's output, and the PC ends up on the instruction
    // cache's output.
    const auto addOne = [&](Cache::Role role, const CacheConfig& config, const char* name,
                            const std::int32_t* operation, const std::int32_t* address) -> Cache& {
        const std::int32_t id = p.componentCount;
        if (id >= Processor::kMaxComponents) fault("no room for another component");
        const bool holdsAll = role == Cache::Role::Data || fetchHoldsAll;
        auto cache = std::make_unique<Cache>(role, config, id, name, holdsAll);
        // Taken before the move, which leaves the unique_ptr empty; the processor owns the cache
        // from then on.
        Cache& c = *cache;
        p.add(std::move(cache));
        c.enable = &p.constOne;
        c.inputs[Cache::kOperation] = operation;
        c.inputs[Cache::kAddress] = address;
        // The cache's own output is fed back to it, so add must come first for the id to be found.
        c.inputs[Cache::kStampIn] = outputOf(p, id, Cache::kStamp);
        c.inputs[Cache::kPcEnableIn] = pcEnable;
        c.inputs[Cache::kIfidEnableIn] = ifidEnable;
        // An instruction cache that holds every stage receives the data cache's back enable here,
        // or constOne if there is no data cache.
        c.inputs[Cache::kBubbleIn] = role == Cache::Role::Instruction && holdsAll ? back : bubble;
        pcEnable = outputOf(p, id, Cache::kPcEnable);
        ifidEnable = outputOf(p, id, Cache::kIfidEnable);
        if (holdsAll) back = outputOf(p, id, Cache::kBackEnable);
        else bubble = outputOf(p, id, Cache::kBubble);
        return c;
    };
    if (caches.data) {
        required(p, p.dataMemoryId, "data memory");
        Component& dmem = p.component(p.dataMemoryId);
        // Shares the operation and address wires of the data memory, whose own inputs stay as they
        // are.
        Cache& d = addOne(Cache::Role::Data, *caches.data, "Data Cache", dmem.inputs[0], dmem.inputs[1]);
        p.dataCacheId = d.id;
    }
    if (caches.instruction) {
        Cache& i = addOne(Cache::Role::Instruction, *caches.instruction, "Instruction Cache", &p.constOne,
                          outputOf(p, p.pcId, 0));
        p.instructionCacheId = i.id;
    }
    pc.enable = pcEnable;
    ifid.enable = ifidEnable;
    // If no cache holds the back, these registers keep the enables they had.
    if (back != &p.constOne)
        for (const std::int32_t id : {p.idexId, p.exmemId, p.memwbId}) required(p, id, "pipeline register").enable = back;
    if (bubbleMux != nullptr) bubbleMux->inputs[0] = bubble;
}

Processor::NetlistBuilder netlistWithCaches(const MachineDesign& machine, DelayChanges delays,
                                            const CacheChoice& caches) {
    Processor::NetlistBuilder base = netlistOf(machine, std::move(delays));
    if (!caches.any()) return base;
    // The lambda owns base and a copy of the choice, so it can run after this call has returned.
    return [base = std::move(base), caches](Processor& p) {
        // Must run first, as addCaches looks up and rewires the components that base creates.
        base(p);
        addCaches(p, caches);
    };
}

Processor::NetlistBuilder standardWithCaches(const CacheChoice& caches) {
    return netlistWithCaches(standardMachine(), {}, caches);
}

std::unique_ptr<Processor> buildProcessor(const MachineDesign& machine, const DelayChanges& delays,
                                          const CacheChoice& caches) {
    if (!caches.any()) return buildProcessor(machine, delays);
    auto p = std::make_unique<Processor>(netlistWithCaches(machine, delays, caches));
    p->nsPerCycle = machine.defaultNsPerCycle;
    return p;
}

const Cache* instructionCache(const Processor& p) {
    // A negative id means no cache; the static_cast relies on any other id naming a Cache.
    return p.instructionCacheId >= 0 ? static_cast<const Cache*>(&p.component(p.instructionCacheId)) : nullptr;
}

const Cache* dataCache(const Processor& p) {
    return p.dataCacheId >= 0 ? static_cast<const Cache*>(&p.component(p.dataCacheId)) : nullptr;
}

bool needsEventKernel(const Processor& p) { return p.instructionCacheId >= 0 || p.dataCacheId >= 0; }

}  // namespace velatrix
