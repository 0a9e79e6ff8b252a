/*
 * Copies a program image into the two memories and gives typed references to the memories and the
 * register file. Components are found through ids stored in the Processor: loadProgram skips a
 * memory whose id is negative, while the accessors need a valid one.
 */
#include "datapath/Machine.h"

#include <cstring>

namespace velatrix {

LoadResult loadProgram(Processor& p, const std::uint32_t* words, std::int32_t wordCount,
                       const std::uint8_t* bytes, std::int32_t byteCount) {
    LoadResult result;
    p.load([&] {
        Memory* data = p.dataMemoryId >= 0 ? dynamic_cast<Memory*>(&p.component(p.dataMemoryId)) : nullptr;
        Memory* code =
            p.instructionMemoryId >= 0 ? dynamic_cast<Memory*>(&p.component(p.instructionMemoryId)) : nullptr;

        // A null pointer or a negative count makes an empty request, so nothing is read through it
        // below.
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
            for (std::int32_t i = 0; i < result.wordsLoaded; ++i) code->writeWord(4 * i, static_cast<std::int32_t>(words[i]));
        }
        // A memory that was not found leaves its count at 0, so a non-empty image meant for it
        // also reports truncated.
        result.truncated = result.bytesLoaded < requestedBytes || result.wordsLoaded < requestedWords;
    });
    return result;
}

// The cast is static, so the recorded id must belong to a Memory.
const Memory& instructionMemory(const Processor& p) {
    return static_cast<const Memory&>(p.component(p.instructionMemoryId));
}
const Memory& dataMemory(const Processor& p) { return static_cast<const Memory&>(p.component(p.dataMemoryId)); }
const RegisterFile& registerFile(const Processor& p) {
    return static_cast<const RegisterFile&>(p.component(p.registerFileId));
}

}  // namespace velatrix
