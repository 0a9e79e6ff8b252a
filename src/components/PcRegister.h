#pragma once
// PcRegister — the program counter: a one-slot clocked register.
//
//   inputs   0  the next program counter
//   outputs  0  the program counter
//   delay    constructor parameter (0 in the datapath: it recaptures on every
//            pass and so always latches the value present at the edge)
//   clocked  yes; its enable is the hazard unit's PC write enable.

#include "components/PipelineRegister.h"

namespace velatrix {

class PcRegister final : public PipelineRegister {
public:
    PcRegister(std::int32_t delay, std::int32_t id, std::string name);
};

}  // namespace velatrix
