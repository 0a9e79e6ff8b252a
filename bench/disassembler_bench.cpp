// Speed of the disassembler, as a view calls it once per visible row.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "assembler/Disassembler.h"

namespace {

// Random words, most of them instructions: bits 12-5 cleared in half of
// them, as in register forms.
std::vector<std::uint32_t> MixedWords() {
    std::mt19937 rng(1);
    std::vector<std::uint32_t> words(4096);
    for (std::size_t k = 0; k < words.size(); ++k) {
        words[k] = rng();
        if (k % 2 == 0) {
            words[k] &= ~0x1FE0u;
        }
    }
    return words;
}

// Allocation-free: the text in the returned value's own buffer.
void BM_DisassembleWord(benchmark::State& state) {
    const std::vector<std::uint32_t> words = MixedWords();
    std::size_t k = 0;
    for (auto _ : state) {
        const velatrix::DisassembledWord d =
            velatrix::disassembleWord(words[k % words.size()], static_cast<std::int32_t>(4 * (k % words.size())));
        benchmark::DoNotOptimize(d.text().data());
        ++k;
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisassembleWord);

// The std::string form, with the note of a word that is no instruction.
void BM_DisassembleToString(benchmark::State& state) {
    const std::vector<std::uint32_t> words = MixedWords();
    std::size_t k = 0;
    for (auto _ : state) {
        std::string text =
            velatrix::disassemble(words[k % words.size()], static_cast<std::int32_t>(4 * (k % words.size())));
        benchmark::DoNotOptimize(text.data());
        ++k;
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisassembleToString);

}  // namespace
