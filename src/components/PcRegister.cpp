/*
 * Fixes the slot count at one and inherits all latching behaviour.
 */
#include "components/PcRegister.h"

#include <utility>

namespace velatrix {

PcRegister::PcRegister(std::int32_t delay, std::int32_t id_, std::string name_)
    : PipelineRegister(delay, id_, 1, std::move(name_)) {}

}  // namespace velatrix
