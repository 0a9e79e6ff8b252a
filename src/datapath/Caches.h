#pragma once
// Caches as a change to a built netlist: an instruction cache beside
// instruction memory and a data cache beside data memory (components/Cache.h
// has the rules). The change appends the caches to the component table
// (after every component of the machine, so every other id stays), wires
// them to the PC and to the memory stage's operation and address, and puts
// them between the units that drive the PC and IFID enables and the bubble
// select (the hazard unit) and the registers: hazard unit -> data cache ->
// instruction cache -> PC, IFID, the bubble select; the data cache also
// drives the enables of IDEX, EXMEM and MEMWB.
//
// On a machine without the bubble select into IDEX ("s2_stallMux": no
// hazard unit) the instruction cache holds every stage, as the data cache
// does, and the two chain the back's enable: data cache -> instruction
// cache -> IDEX, EXMEM, MEMWB.
//
// A machine with caches runs on the event kernel's schedulers (fast, generic,
// reference) like any other netlist: the caches are ordinary components
// there. needsEventKernel() says so to any faster path that knows only the
// standard kinds.

#include <memory>
#include <optional>
#include <string>

#include "components/Cache.h"
#include "components/CacheConfig.h"
#include "datapath/Machines.h"
#include "kernel/Processor.h"

namespace velatrix {

struct CacheChoice {
    std::optional<CacheConfig> instruction;
    std::optional<CacheConfig> data;
    bool any() const { return instruction.has_value() || data.has_value(); }
    bool operator==(const CacheChoice&) const = default;
};

// Adds the caches chosen to a built netlist; throws std::logic_error (the
// design check's kind of message) when the machine lacks a part the caches
// hang on (PC, IFID, the bubble select, the memory stage's registers).
void addCaches(Processor& processor, const CacheChoice& caches);

// A builder: `machine` with `delays`, then addCaches.
Processor::NetlistBuilder netlistWithCaches(const MachineDesign& machine, DelayChanges delays,
                                            const CacheChoice& caches);
// The same on the standard machine.
Processor::NetlistBuilder standardWithCaches(const CacheChoice& caches);
// The factory (Machines.h) with caches: the machine's Processor with the
// caches chosen added (none: exactly what buildProcessor(machine, delays)
// builds).
std::unique_ptr<Processor> buildProcessor(const MachineDesign& machine, const DelayChanges& delays,
                                          const CacheChoice& caches);

// The caches of a built machine, nullptr for none.
const Cache* instructionCache(const Processor& processor);
const Cache* dataCache(const Processor& processor);

// True when the netlist holds a component kind that only the event kernel's
// schedulers run (the caches).
bool needsEventKernel(const Processor& processor);

}  // namespace velatrix
