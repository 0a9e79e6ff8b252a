#include "kernel/Processor.h"

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>

#include "components/Memory.h"
#include "components/RegisterFile.h"

namespace velatrix {

Processor::Processor(const NetlistBuilder& build) {
    events.clearActive();
    build(*this);
    checkDesign();
    nsPerCycle = kDefaultNsPerCycle;
    timeNs = 0;
}

Processor::~Processor() {
    // Components go in table order.
    for (auto& c : components) c.reset();
}

Component& Processor::add(std::unique_ptr<Component> component) {
    if (!component) throw std::logic_error("netlist: null component");
    if (componentCount >= kMaxComponents)
        throw std::logic_error("netlist: more than " + std::to_string(kMaxComponents) + " components");
    if (component->id != componentCount)
        throw std::logic_error("netlist: component \"" + component->name + "\" has id " +
                               std::to_string(component->id) + " at position " +
                               std::to_string(componentCount));
    component->eventTable = &events;
    component->now = &timeNs;
    component->enable = &constOne;
    auto& slot = components[static_cast<std::size_t>(componentCount)];
    slot = std::move(component);
    stepTable_[static_cast<std::size_t>(componentCount)] = slot.get();
    ++componentCount;
    return *slot;
}

const Memory& Processor::instructionMemory() const {
    return static_cast<const Memory&>(component(instructionMemoryId));
}
const Memory& Processor::dataMemory() const { return static_cast<const Memory&>(component(dataMemoryId)); }
const RegisterFile& Processor::registerFile() const {
    return static_cast<const RegisterFile&>(component(registerFileId));
}

std::uint32_t Processor::cyclesExecuted() const {
    const auto ns = static_cast<std::uint32_t>(timeNs);
    const auto period = static_cast<std::uint32_t>(nsPerCycle);
    return period == 0 ? 0 : ns / period;
}

void Processor::settle() {
    const int count = componentCount;
    Component* const* table = stepTable_.data();
    std::int32_t active = 1;
    while (active != 0) {
        active = 0;
        for (int i = 0; i < count; ++i) active |= table[i]->step(0);
        stepsTaken += static_cast<std::uint64_t>(count);
    }
}

int Processor::eventLines(std::array<std::string_view, EventManager::kCapacity>& lines) {
    int n = 0;
    for (const PendingEvent& e : events.entries) {
        if (e.active == 0) continue;
        auto& buf = lineText_[static_cast<std::size_t>(n)];
        std::string_view name = "?";
        if (e.componentId >= 0 && e.componentId < componentCount) name = component(e.componentId).name;
        // Leave room for " ," and a signed 32-bit number.
        const std::size_t room = buf.size() - 14;
        const std::size_t len = name.size() < room ? name.size() : room;
        std::memcpy(buf.data(), name.data(), len);
        char* p = buf.data() + len;
        *p++ = ' ';
        *p++ = ',';
        p = std::to_chars(p, buf.data() + buf.size(), e.time).ptr;
        lines[static_cast<std::size_t>(n)] = std::string_view(buf.data(), static_cast<std::size_t>(p - buf.data()));
        ++n;
    }
    return n;
}

void Processor::publishEventList() {
    if (!host_.eventList) return;
    const int n = eventLines(lineViews_);
    host_.eventList(std::span<const std::string_view>(lineViews_.data(), static_cast<std::size_t>(n)));
}

void Processor::run(std::int32_t cycles, std::int32_t showNanoseconds) {
    if (cycles <= 0) return;
    for (std::int32_t cycle = 0; cycle < cycles; ++cycle) {
        // nsPerCycle is read anew before every nanosecond.
        for (std::int32_t k = 1; k <= nsPerCycle; ++k) {
            if (showNanoseconds != 0 && host_.nanosecondNotice) {
                char* p = noticeText_.data();
                std::memcpy(p, kNanosecondNoticePrefix.data(), kNanosecondNoticePrefix.size());
                p += kNanosecondNoticePrefix.size();
                p = std::to_chars(p, noticeText_.data() + noticeText_.size(), k).ptr;
                host_.nanosecondNotice(std::string_view(noticeText_.data(), static_cast<std::size_t>(p - noticeText_.data())));
            }
            settle();
            timeNs = static_cast<std::int32_t>(static_cast<std::uint32_t>(timeNs) + 1u);
            publishEventList();
        }
        for (int i = 0; i < componentCount; ++i) stepTable_[static_cast<std::size_t>(i)]->step(1);
        stepsTaken += static_cast<std::uint64_t>(componentCount);
        if (events.activeCount() > 0 && host_.warningNotice) host_.warningNotice(kClockWarning);
    }
}

LoadResult Processor::loadProgram(const std::uint32_t* words, std::int32_t wordCount,
                                  const std::uint8_t* bytes, std::int32_t byteCount) {
    for (int i = 0; i < componentCount; ++i) {
        Component& c = *components[static_cast<std::size_t>(i)];
        c.clearValues();
        c.reset();
    }
    timeNs = 0;

    LoadResult result;
    Memory* data = dataMemoryId >= 0 ? dynamic_cast<Memory*>(&component(dataMemoryId)) : nullptr;
    Memory* code = instructionMemoryId >= 0 ? dynamic_cast<Memory*>(&component(instructionMemoryId)) : nullptr;

    const std::int32_t requestedBytes = (bytes == nullptr || byteCount < 0) ? 0 : byteCount;
    const std::int32_t requestedWords = (words == nullptr || wordCount < 0) ? 0 : wordCount;
    if (data != nullptr) {
        result.bytesLoaded = requestedBytes < Memory::kSize ? requestedBytes : Memory::kSize;
        if (result.bytesLoaded > 0)
            std::memcpy(data->storage.data(), bytes, static_cast<std::size_t>(result.bytesLoaded));
    }
    if (code != nullptr) {
        constexpr std::int32_t kWords = Memory::kSize / 4;
        result.wordsLoaded = requestedWords < kWords ? requestedWords : kWords;
        for (std::int32_t i = 0; i < result.wordsLoaded; ++i) {
            const std::uint32_t w = words[i];
            auto* p = &code->storage[static_cast<std::size_t>(4 * i)];
            p[0] = static_cast<std::uint8_t>(w >> 24);
            p[1] = static_cast<std::uint8_t>(w >> 16);
            p[2] = static_cast<std::uint8_t>(w >> 8);
            p[3] = static_cast<std::uint8_t>(w);
        }
    }
    result.truncated = result.bytesLoaded < requestedBytes || result.wordsLoaded < requestedWords;
    events.clearActive();
    return result;
}

}  // namespace velatrix
