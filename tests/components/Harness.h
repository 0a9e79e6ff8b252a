/*
 * Lets a test feed a component by hand: wire() points its inputs at the cells once, and later
 * set() calls change what compute() reads. The component keeps those pointers, so the Inputs must
 * stay in place while it is used.
 */
#pragma once
// Drives one component's compute() from local input cells.

#include <array>
#include <cstdint>
#include <initializer_list>

#include "kernel/Component.h"
#include "kernel/EventManager.h"

namespace velatrix::testing {

struct Inputs {
    std::array<std::int32_t, Component::kSlots> cells{};
    std::int32_t now = 0;
    EventManager events;

    void wire(Component& c) {
        for (int k = 0; k < Component::kSlots; ++k) c.inputs[static_cast<std::size_t>(k)] = &cells[static_cast<std::size_t>(k)];
        c.eventTable = &events;
        c.now = &now;
    }
    // Cells past the end of the list keep their old values.
    void set(std::initializer_list<std::int32_t> values) {
        std::size_t k = 0;
        for (std::int32_t v : values) cells[k++] = v;
    }
};

template <typename Kind>
std::int32_t evaluate(Kind& c, Inputs& in, std::initializer_list<std::int32_t> values, int slot = 0) {
    in.set(values);
    c.compute();
    return c.out(slot);
}

}  // namespace velatrix::testing
