/*
 * Sets the inline form to Select and leaves the evaluation itself to computeForm.
 */
#include "components/Mux.h"

#include <utility>

namespace velatrix {

Mux::Mux(std::int32_t id_, std::int32_t inputCount_, std::string name_)
    : Component(std::move(name_), id_, 0, inputCount_, 0) {
    form.op = InlineForm::Op::Select;
}

void Mux::compute() { computeForm(); }

}  // namespace velatrix
