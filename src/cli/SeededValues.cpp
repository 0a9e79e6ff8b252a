// Seeded values: the same seed gives the same numbers on every machine, so
// that a grade can be reproduced (CheckExpectation.h).
#include "cli/CheckExpectation.h"

#include <random>

namespace velatrix::cli {

std::vector<std::int32_t> settingValues(const WordSetting& setting, std::string_view submission) {
    std::vector<std::int32_t> values;
    if (!setting.random) {
        for (const std::int64_t v : setting.values)
            values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        return values;
    }
    const RandomValues& r = *setting.random;
    std::uint64_t seed = r.seed;
    if (r.perSubmission) {
        // FNV-1a of the name, folded into the seed: fixed on every machine.
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : submission) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        seed ^= hash;
    }
    // mt19937_64's sequence is fixed by the standard; the distributions are
    // not, so the range is taken by hand.
    std::mt19937_64 generator(seed);
    const auto span = static_cast<std::uint64_t>(r.max - r.min) + 1;
    for (std::int32_t i = 0; i < r.count; ++i) {
        // (min..max may reach 4294967295, written unsigned: the word's bits)
        values.push_back(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(r.min + static_cast<std::int64_t>(generator() % span))));
    }
    return values;
}

std::vector<std::int32_t> seededRegisterValues(std::uint64_t seed) {
    // mt19937_64's sequence is fixed by the standard, so a seed means the
    // same values on every machine; distributions are not, so none is used.
    std::mt19937_64 generator(seed);
    std::vector<std::int32_t> values(32, 0);
    for (std::size_t r = 1; r < 32; ++r) {
        values[r] = static_cast<std::int32_t>(static_cast<std::uint32_t>(generator() >> 32));
    }
    return values;
}

StartingState startingState(const Expectation& expectation, std::string_view submission) {
    StartingState state;
    if (expectation.initRegistersSeed) {
        const std::vector<std::int32_t> values = seededRegisterValues(*expectation.initRegistersSeed);
        for (int r = 1; r < 32; ++r) state.registers.emplace_back(r, values[static_cast<std::size_t>(r)]);
    }
    for (const RegisterSetting& r : expectation.setRegisters) {
        state.registers.emplace_back(r.number, static_cast<std::int32_t>(static_cast<std::uint32_t>(r.value)));
    }
    for (const WordSetting& w : expectation.setWords) {
        std::int32_t address = w.place.address;
        for (const std::int32_t v : settingValues(w, submission)) {
            state.words.emplace_back(address, v);
            address += 4;
        }
    }
    return state;
}

}  // namespace velatrix::cli
