// Fuzz target: assembler text -> image -> disassembly -> the same image.
//
// For every source that assembles, the disassembly must assemble back to
// the same instruction words and data bytes (disassembleProgram's promise
// for the images the assembler makes). The one image it cannot promise is
// one whose branches and calls go to more places than a source may have
// labels; velatrix-cli warns about that, and it is left out here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "assembler/Assembler.h"
#include "assembler/Disassembler.h"
#include "assembler/LineSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto assembler = std::make_unique<velatrix::Assembler>();
    if (assembler->Assemble(velatrix::TextLineSource(text)) != 0) {
        return 0;
    }
    const std::span<const std::uint32_t> code(assembler->m_code.data(),
                                              static_cast<std::size_t>(assembler->m_instructionCount));
    const std::span<const std::uint8_t> bytes(assembler->m_data.data(),
                                              static_cast<std::size_t>(assembler->m_dataSize));
    std::set<std::int32_t> targets;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (const auto target = velatrix::transferTarget(code[i], static_cast<std::int32_t>(4 * i))) {
            targets.insert(*target);
        }
    }
    if (targets.size() > static_cast<std::size_t>(velatrix::Assembler::kMaxLabels)) {
        return 0;
    }
    const std::string source = velatrix::disassembleProgram(code, bytes);
    const std::string difference = velatrix::imageDifference(source, code, bytes);
    if (!difference.empty()) {
        std::fprintf(stderr, "fuzz_disassemble: the disassembly assembles to another image: %s\n%s\n",
                     difference.c_str(), source.c_str());
        std::abort();
    }
    return 0;
}
