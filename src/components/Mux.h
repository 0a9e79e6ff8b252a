#pragma once
// Mux — multiplexer.
//
//   inputs   0            select
//            1..count-1   data
//   outputs  0            data input 1 + select; 0 when the select names no
//                         data input
//   delay    always 0

#include "kernel/Component.h"

namespace velatrix {

class Mux final : public Component {
public:
    Mux(std::int32_t id, std::int32_t inputCount, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<Mux>; }
};

}  // namespace velatrix
