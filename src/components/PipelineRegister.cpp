#include "components/PipelineRegister.h"

#include <utility>

namespace velatrix {

PipelineRegister::PipelineRegister(std::int32_t delay, std::int32_t id_, std::int32_t inputCount_,
                                   std::string name_)
    : Component(std::move(name_), id_, delay, inputCount_, 1) {
    settleFn = &settleAs<PipelineRegister>;
}

void PipelineRegister::compute() {
    for (int i = 0; i < inputCount; ++i) nextOutputs[static_cast<std::size_t>(i)] = in(i);
}

}  // namespace velatrix
