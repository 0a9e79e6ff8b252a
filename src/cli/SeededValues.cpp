// Seeded values: the same seed gives the same numbers on every machine, so
// that a grade can be reproduced (CheckExpectation.h).
#include "cli/CheckExpectation.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace velatrix::cli {

namespace {

// The seed for a submission: FNV-1a of its name folded in, fixed on every
// machine.
std::uint64_t seedFor(const RandomValues& r, std::string_view submission) {
    std::uint64_t seed = r.seed;
    if (r.perSubmission) {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : submission) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        seed ^= hash;
    }
    return seed;
}

// A count from its range, from a generator of its own, so that the values
// drawn after it are those of a fixed count.
std::int32_t drawCount(const RandomValues& r, std::uint64_t seed) {
    if (!r.countMax) return r.count;
    std::mt19937_64 generator(seed ^ 0x636F756E74ULL);  // "count"
    const auto span = static_cast<std::uint64_t>(*r.countMax - r.count) + 1;
    return r.count + static_cast<std::int32_t>(generator() % span);
}

}  // namespace

std::vector<std::int32_t> settingValues(const WordSetting& setting, std::string_view submission,
                                        std::int32_t* drawnCount) {
    std::vector<std::int32_t> values;
    if (!setting.random) {
        for (const std::int64_t v : setting.values)
            values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        return values;
    }
    const RandomValues& r = *setting.random;
    const std::uint64_t seed = seedFor(r, submission);
    const std::int32_t count = drawCount(r, seed);
    if (drawnCount != nullptr) *drawnCount = count;
    // mt19937_64's sequence is fixed by the standard; the distributions are
    // not, so the range is taken by hand.
    std::mt19937_64 generator(seed);
    const auto span = static_cast<std::uint64_t>(r.max - r.min) + 1;
    if (!r.packed()) {
        for (std::int32_t i = 0; i < count; ++i) {
            // (min..max may reach 4294967295, written unsigned: the word's bits)
            values.push_back(static_cast<std::int32_t>(
                static_cast<std::uint32_t>(r.min + static_cast<std::int64_t>(generator() % span))));
        }
        return values;
    }
    // Characters or bytes, then the terminator, packed into words.
    std::vector<std::uint8_t> bytes;
    while (static_cast<std::int32_t>(bytes.size()) < count) {
        const auto byte = static_cast<std::uint8_t>(
            r.text ? (*r.text)[generator() % r.text->size()] : r.min + static_cast<std::int64_t>(generator() % span));
        if (byte != r.terminator) bytes.push_back(byte);
    }
    bytes.push_back(static_cast<std::uint8_t>(r.terminator));
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        values.push_back(static_cast<std::int32_t>((std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                                                   (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]}));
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

StartingState startingState(const Expectation& expectation, std::string_view submission, std::int32_t dataSize) {
    StartingState state;
    if (expectation.initRegistersSeed) {
        const std::vector<std::int32_t> values = seededRegisterValues(*expectation.initRegistersSeed);
        for (int r = 1; r < 32; ++r) state.registers.emplace_back(r, values[static_cast<std::size_t>(r)]);
    }
    for (const RegisterSetting& r : expectation.setRegisters) {
        state.registers.emplace_back(r.number, static_cast<std::int32_t>(static_cast<std::uint32_t>(r.value)));
    }
    if (expectation.fillMemorySeed) {
        std::mt19937_64 generator(*expectation.fillMemorySeed);
        for (std::int32_t a = (std::max(0, dataSize) + 3) / 4 * 4; a <= kLastWordAddress; a += 4) {
            state.words.emplace_back(a, static_cast<std::int32_t>(static_cast<std::uint32_t>(generator() >> 32)));
        }
        state.shown.push_back("data memory from " + std::to_string((std::max(0, dataSize) + 3) / 4 * 4) +
                              " on filled with random words");
    }
    for (const WordSetting& w : expectation.setWords) {
        std::int32_t address = w.place.address;
        std::int32_t drawn = 0;
        const std::vector<std::int32_t> values = settingValues(w, submission, &drawn);
        for (const std::int32_t v : values) {
            state.words.emplace_back(address, v);
            address += 4;
        }
        if (!w.random) continue;
        std::string text = w.place.key + " =";
        if (w.random->packed()) {
            text += " \"";
            for (std::int32_t i = 0; i < drawn; ++i) {
                const auto c = static_cast<unsigned char>(
                    static_cast<std::uint32_t>(values[static_cast<std::size_t>(i / 4)]) >> (24 - 8 * (i % 4)));
                if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
                    text += static_cast<char>(c);
                } else {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                    text += escaped;
                }
            }
            text += "\" and the terminator " + std::to_string(w.random->terminator);
        } else {
            constexpr std::size_t kShown = 16;
            for (std::size_t i = 0; i < values.size() && i < kShown; ++i) {
                text += (i ? ", " : " ") + std::to_string(values[i]);
            }
            if (values.size() > kShown) text += ", ... (" + std::to_string(values.size()) + " words)";
        }
        if (w.random->countTo) {
            state.words.emplace_back(w.random->countTo->address, drawn);
            text += "; " + w.random->countTo->key + " = " + std::to_string(drawn);
        }
        state.shown.push_back(std::move(text));
    }
    return state;
}

}  // namespace velatrix::cli
