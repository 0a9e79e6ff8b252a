#pragma once
// The input of the run fuzz target: how to run, and a program image.
//
//   byte 0        clock period: 1 + byte % 100 nanoseconds
//   byte 1        bit 0: nanosecond notices, bit 1: the event-list service,
//                 bit 2: warning notices (the host services installed)
//   bytes 2..3    cycles: 1 + (big-endian value % the most cycles), where the
//                 most is kMaxCycles, fewer for a period above 10 ns so that
//                 a run lasts at most kMaxNs nanoseconds
//   bytes 4..5    n: the number of data bytes (big-endian), cut to what follows
//   n bytes       the data image
//   the rest      instruction words, big-endian; a last partial word is left out
//
// Any byte string decodes to something; a short one to a run of an empty
// image. encode() writes an input that decodes to the given fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velatrix::fuzz {

struct RunInput {
    static constexpr std::int32_t kMaxCycles = 300;
    static constexpr std::int32_t kMaxNs = 3000;
    static constexpr std::uint8_t kNanosecondNotices = 1, kEventList = 2, kWarningNotices = 4;

    std::int32_t nsPerCycle = 5;
    std::uint8_t services = 0;
    std::int32_t cycles = 1;
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> words;

    static RunInput decode(std::span<const std::uint8_t> bytes) {
        const auto byteAt = [&bytes](std::size_t i) -> std::uint32_t { return i < bytes.size() ? bytes[i] : 0; };
        RunInput input;
        input.nsPerCycle = 1 + static_cast<std::int32_t>(byteAt(0) % 100);
        input.services = static_cast<std::uint8_t>(byteAt(1) & 7u);
        const std::int32_t mostCycles = std::min(kMaxCycles, kMaxNs / input.nsPerCycle);
        input.cycles = 1 + static_cast<std::int32_t>(((byteAt(2) << 8) | byteAt(3)) % static_cast<std::uint32_t>(mostCycles));
        std::size_t pos = 6;
        const std::size_t rest = bytes.size() > pos ? bytes.size() - pos : 0;
        std::size_t dataSize = (byteAt(4) << 8) | byteAt(5);
        if (dataSize > rest) {
            dataSize = rest;
        }
        input.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                          bytes.begin() + static_cast<std::ptrdiff_t>(pos + dataSize));
        for (pos += dataSize; pos + 4 <= bytes.size(); pos += 4) {
            input.words.push_back(byteAt(pos) << 24 | byteAt(pos + 1) << 16 | byteAt(pos + 2) << 8 | byteAt(pos + 3));
        }
        return input;
    }

    std::vector<std::uint8_t> encode() const {
        const auto cyclesField = static_cast<std::uint32_t>(cycles - 1);
        const auto dataSize = static_cast<std::uint32_t>(data.size());
        std::vector<std::uint8_t> bytes = {
            static_cast<std::uint8_t>(nsPerCycle - 1), services,
            static_cast<std::uint8_t>(cyclesField >> 8), static_cast<std::uint8_t>(cyclesField),
            static_cast<std::uint8_t>(dataSize >> 8), static_cast<std::uint8_t>(dataSize),
        };
        bytes.insert(bytes.end(), data.begin(), data.end());
        for (const std::uint32_t word : words) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.push_back(static_cast<std::uint8_t>(word >> shift));
            }
        }
        return bytes;
    }
};

}  // namespace velatrix::fuzz
