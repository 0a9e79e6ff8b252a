// Writes seeds for the run fuzz target from assembly sources:
//
//   make_run_seeds OUTDIR FILE.s...
//
// For each source that assembles, OUTDIR/STEM-VARIANT holds its image with
// one of a few ways of running it (see kVariants). fuzz/corpus/run was made
// with it from the programs in fuzz/corpus/assemble.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "RunInput.h"
#include "assembler/Assembler.h"
#include "assembler/LineSource.h"

namespace {

using velatrix::fuzz::RunInput;

struct Variant {
    const char* name;
    std::int32_t nsPerCycle;
    std::uint8_t services;
    std::int32_t cycles;
};

constexpr Variant kVariants[] = {
    {"5ns-observed", 5, RunInput::kNanosecondNotices | RunInput::kEventList | RunInput::kWarningNotices, 40},
    {"4ns-warnings", 4, RunInput::kWarningNotices | RunInput::kEventList, 120},
    {"5ns-plain", 5, 0, 120},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_run_seeds OUTDIR FILE.s...\n");
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    std::filesystem::create_directories(outDir);
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path source = argv[i];
        std::ifstream in(source, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto assembler = std::make_unique<velatrix::Assembler>();
        if (assembler->Assemble(velatrix::TextLineSource(text)) != 0 || assembler->m_instructionCount == 0) {
            std::fprintf(stderr, "make_run_seeds: %s: no program, skipped\n", argv[i]);
            continue;
        }
        RunInput input;
        input.words.assign(assembler->m_code.begin(), assembler->m_code.begin() + assembler->m_instructionCount);
        input.data.assign(assembler->m_data.begin(), assembler->m_data.begin() + assembler->m_dataSize);
        for (const Variant& v : kVariants) {
            input.nsPerCycle = v.nsPerCycle;
            input.services = v.services;
            input.cycles = v.cycles;
            const std::vector<std::uint8_t> bytes = input.encode();
            std::ofstream out(outDir / (source.stem().string() + "-" + v.name), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    return 0;
}
