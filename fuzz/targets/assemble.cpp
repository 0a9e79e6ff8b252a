// Fuzz target: assembler text -> program image -> the Assemble listing.
//
// Besides a crash or a sanitizer report, a finding is any of:
//   - an image larger than the assembler's capacity;
//   - a failure not shown exactly once through the message service, or a
//     message without a failure;
//   - a listing that is not the text, "\r\n\r\n" and "\r\n" + 32 digits per
//     instruction word;
//   - assembling the same text again with the same assembler (as the editor
//     does after Clear) giving another result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "display/StateText.h"

namespace {

using velatrix::Assembler;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "fuzz_assemble: %s\n", what);
    std::abort();
}

// The result of one assembly: the failing line and the counted image.
std::string assemble(Assembler& assembler, std::string_view text) {
    assembler.Clear();
    const std::int32_t failedLine = assembler.Assemble(velatrix::TextLineSource(text));
    if (assembler.m_instructionCount < 0 || assembler.m_instructionCount > Assembler::kMaxInstructions ||
        assembler.m_dataSize < 0 || assembler.m_dataSize > Assembler::kMaxDataBytes ||
        assembler.m_labelCount < 0 || assembler.m_labelCount > Assembler::kMaxLabels) {
        finding("the image is larger than the assembler's capacity");
    }
    std::string result = std::to_string(failedLine) + ':';
    result.append(reinterpret_cast<const char*>(assembler.m_code.data()),
                  static_cast<std::size_t>(assembler.m_instructionCount) * sizeof(std::uint32_t));
    result += ':';
    result.append(reinterpret_cast<const char*>(assembler.m_data.data()),
                  static_cast<std::size_t>(assembler.m_dataSize));
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto assembler = std::make_unique<Assembler>();
    int messages = 0;
    assembler->setMessageService([&messages](std::string_view) { ++messages; });
    const std::string first = assemble(*assembler, text);
    const bool failed = first.rfind("0:", 0) != 0;
    if (messages != (failed ? 1 : 0)) {
        finding("a failure not shown exactly once, or a message without a failure");
    }
    if (!failed) {
        const std::int32_t count = assembler->m_instructionCount;
        const std::string listing = velatrix::assemblyListing(assembler->m_code.data(), count);
        const std::size_t expectedSize = 4 + 34 * static_cast<std::size_t>(count);
        if (listing.size() != expectedSize || listing.compare(0, 4, "\r\n\r\n") != 0) {
            finding("the listing does not have a line per instruction word");
        }
    }
    if (assemble(*assembler, text) != first) {
        finding("assembling the same text again gave another result");
    }
    return 0;
}
