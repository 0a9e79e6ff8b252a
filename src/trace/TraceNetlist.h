#pragma once
// TraceNetlist: what the trace tools need to know about a Processor's
// netlist, copied once when a recording starts so that a recording stays
// readable without the Processor: the component names, delays and clocking,
// which output slots anybody reads, and for every component the output slots
// its inputs read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/Component.h"
#include "kernel/Processor.h"

namespace velatrix::trace {

inline constexpr int kMaxComponents = Processor::kMaxComponents;
inline constexpr int kSlots = Component::kSlots;

struct TraceNetlist {
    struct Part {
        std::string name;
        std::int32_t delayNs = 0;
        bool clocked = false;
        // Bit k: output slot k is read by some input or clock enable of the
        // netlist.
        std::uint16_t readSlots = 0;
    };
    std::vector<Part> parts;  // by component id
    // sourceSlots[reader][source], bit k: an input of `reader` reads output
    // slot k of `source` (clock enables excluded: a change of an enable books
    // nothing).
    std::array<std::array<std::uint16_t, kMaxComponents>, kMaxComponents> sourceSlots{};
    std::int32_t maxDelayNs = 0;

    int count() const { return static_cast<int>(parts.size()); }
    const Part& part(std::int32_t id) const { return parts[static_cast<std::size_t>(id)]; }
    bool reads(std::int32_t reader, std::int32_t source, int slot) const {
        return ((sourceSlots[static_cast<std::size_t>(reader)][static_cast<std::size_t>(source)] >> slot) & 1u) != 0;
    }

    // Finds the readers by comparing every input and enable reference with the
    // output slot addresses.
    static TraceNetlist of(const Processor& processor);
};

}  // namespace velatrix::trace
