/*
 * Sets the inline form to Latch, so that compute has nothing to do but call the shared
 * computeForm.
 */
#include "components/PipelineRegister.h"

#include <utility>

namespace velatrix {

PipelineRegister::PipelineRegister(std::int32_t delay, std::int32_t id_, std::int32_t inputCount_,
                                   std::string name_)
    : Component(std::move(name_), id_, delay, inputCount_, 1) {
    form.op = InlineForm::Op::Latch;
}

void PipelineRegister::compute() { computeForm(); }

}  // namespace velatrix
