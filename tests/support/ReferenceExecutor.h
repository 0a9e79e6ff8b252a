#pragma once
// A plain instruction-by-instruction executor of the instruction set, written
// from the instruction set's description and not from the datapath: the
// oracle of the differential tests. Control transfers take effect after their
// delay slot (pc / npc).

#include <array>
#include <cstdint>
#include <vector>

namespace velatrix {

class ReferenceExecutor {
public:
    static constexpr std::int32_t kMemory = 10000;

    explicit ReferenceExecutor(std::vector<std::uint32_t> program, std::vector<std::uint8_t> data = {});

    // Executes one instruction.
    void step();
    // Executes until the pc leaves the program or `limit` instructions ran;
    // returns the number executed.
    int runToEnd(int limit);

    // Every memory access in program order, when a log is given: each fetch
    // (instruction), then the load or store of that instruction (data).
    struct Access {
        bool instruction = true;
        bool write = false;
        std::uint32_t address = 0;
        bool operator==(const Access&) const = default;
    };
    std::vector<Access>* accessLog = nullptr;

    std::array<std::int32_t, 32> registers{};
    std::array<std::uint8_t, kMemory> memory{};
    std::int32_t icc = 0;
    std::uint32_t pc = 0;
    std::uint32_t npc = 4;

private:
    std::uint32_t fetch(std::uint32_t address) const;
    std::int32_t readWord(std::int32_t address) const;
    void writeWord(std::int32_t address, std::int32_t value);
    void write(std::uint32_t rd, std::int32_t value);

    std::vector<std::uint32_t> program_;
};

}  // namespace velatrix
