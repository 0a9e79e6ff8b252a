#include "trace/TraceNetlist.h"

namespace velatrix::trace {

namespace {

// The component and slot whose output cell `p` is, or false for a constant
// cell or an unwired input.
bool findSlot(const Processor& processor, const std::int32_t* p, int& owner, int& slot) {
    for (int j = 0; j < processor.componentCount; ++j) {
        const auto& outs = processor.component(j).outputs;
        if (p >= outs.data() && p < outs.data() + outs.size()) {
            owner = j;
            slot = static_cast<int>(p - outs.data());
            return true;
        }
    }
    return false;
}

}  // namespace

TraceNetlist TraceNetlist::of(const Processor& processor) {
    TraceNetlist n;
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
            if (!findSlot(processor, c.inputs[static_cast<std::size_t>(i)], owner, slot)) continue;
            n.sourceSlots[static_cast<std::size_t>(reader)][static_cast<std::size_t>(owner)] |=
                static_cast<std::uint16_t>(1u << slot);
            n.parts[static_cast<std::size_t>(owner)].readSlots |= static_cast<std::uint16_t>(1u << slot);
        }
        if (findSlot(processor, c.enable, owner, slot))
            n.parts[static_cast<std::size_t>(owner)].readSlots |= static_cast<std::uint16_t>(1u << slot);
    }
    return n;
}

}  // namespace velatrix::trace
