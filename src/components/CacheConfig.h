#pragma once
// CacheConfig — what a cache is made of, as plain data, and the one-line
// text that names it on the command line and in files:
//
//   sets=16,ways=2,block=16,policy=lru,write=back,allocate=on,hit=0,miss=10
//
//   key       values                               default
//   sets      1, 2, 4 ... 256 (a power of two)     16
//   ways      1, 2, 4, 8 (a power of two)          1
//   block     4, 8, 16, 32, 64 bytes               16
//   policy    lru | fifo | random                  lru
//   seed      0 .. 4294967295 (random only)        1
//   write     back | through                       back
//   allocate  on | off (write-allocate)            on
//   hit       0 .. 100 extra cycles per access     0
//   miss      0 .. 1000 cycles per miss            10
//
// Keys may come in any order and each at most once; every key left out takes
// its default. An empty text, an unknown key, a repeated key, a value out of
// range or not a power of two is refused with a message that names it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velatrix {

struct CacheConfig {
    enum class Policy : std::uint8_t { Lru, Fifo, Random };

    std::int32_t sets = 16;
    std::int32_t ways = 1;
    std::int32_t blockBytes = 16;
    Policy policy = Policy::Lru;
    std::uint32_t seed = 1;
    bool writeBack = true;
    bool writeAllocate = true;
    std::int32_t hitCycles = 0;
    std::int32_t missCycles = 10;

    static constexpr std::int32_t kMaxSets = 256;
    static constexpr std::int32_t kMaxWays = 8;
    static constexpr std::int32_t kMinBlock = 4;
    static constexpr std::int32_t kMaxBlock = 64;
    static constexpr std::int32_t kMaxHitCycles = 100;
    static constexpr std::int32_t kMaxMissCycles = 1000;

    std::int32_t lines() const { return sets * ways; }
    std::int32_t sizeBytes() const { return sets * ways * blockBytes; }
    // Where an address falls: its block's set, and the tag the set keeps.
    std::int32_t setOf(std::uint32_t address) const {
        return static_cast<std::int32_t>((address / static_cast<std::uint32_t>(blockBytes)) %
                                         static_cast<std::uint32_t>(sets));
    }
    std::uint32_t tagOf(std::uint32_t address) const {
        return address / static_cast<std::uint32_t>(blockBytes) / static_cast<std::uint32_t>(sets);
    }

    // The text form, every key spelled out (seed only for random).
    std::string text() const;
    bool operator==(const CacheConfig&) const = default;
};

// The text as a configuration, or nullopt with `error` saying what is wrong
// ("unknown key \"size\"", "ways=3 is not a power of two", ...).
std::optional<CacheConfig> parseCacheConfig(std::string_view text, std::string& error);

const char* policyName(CacheConfig::Policy p);

}  // namespace velatrix
