/*
 * Builds the netlist copy in two passes: names, delays and clocking of each component first, then
 * the output slots that input and enable references point at, kept as bit masks.
 */
#include "trace/TraceNetlist.h"

namespace velatrix::trace {


TraceNetlist TraceNetlist::of(const Processor& processor) {
    TraceNetlist n;
    // Sized for all ids before the second pass, so a reader can mark a source whose id is higher
    // than its own.
    n.parts.resize(static_cast<std::size_t>(processor.componentCount));
    for (int id = 0; id < processor.componentCount; ++id) {
        const Component& c = processor.component(id);
        Part& part = n.parts[static_cast<std::size_t>(id)];
        part.name = c.name;
        part.delayNs = c.delayNs;
        part.clocked = c.clocked != 0;
        if (c.delayNs > n.maxDelayNs) n.maxDelayNs = c.delayNs;
    }
    for (int reader = 0; reader < processor.componentCount; ++reader) {
        const Component& c = processor.component(reader);
        int owner = 0;
        int slot = 0;
        for (int i = 0; i < c.inputCount; ++i) {
            if (!processor.outputCell(c.inputs[static_cast<std::size_t>(i)], owner, slot)) continue;
            // Two inputs reading the same source merge by OR: slots 0 and 2 give mask 5.
            n.sourceSlots[static_cast<std::size_t>(reader)][static_cast<std::size_t>(owner)] |=
                static_cast<std::uint16_t>(1u << slot);
            n.parts[static_cast<std::size_t>(owner)].readSlots |= static_cast<std::uint16_t>(1u << slot);
        }
        if (processor.outputCell(c.enable, owner, slot))
            n.parts[static_cast<std::size_t>(owner)].readSlots |= static_cast<std::uint16_t>(1u << slot);
    }
    return n;
}

}  // namespace velatrix::trace
