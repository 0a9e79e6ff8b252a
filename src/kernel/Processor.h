#pragma once
// Processor: the whole simulated machine — the component table, the event
// table, the simulated time and the clock period.
//
// The default constructor builds the five-stage pipelined datapath (see
// datapath/Datapath.h). Another netlist can be built by passing a builder; the
// design is checked once when built (every input wired, ids equal to table
// positions, no loop made only of zero-delay combinational parts).
//
// run(cycles, showNanoseconds): for each cycle, for each nanosecond k of
// nsPerCycle: [notice "Time starting ( in nanoseconds ) :k"], settle passes of
// step(0) over all components until a pass reports no activity, timeNs += 1,
// event list refresh; then the clock edge step(1) over all components, and the
// warning "WARNING! Clock period too low.\nEvents remaining in Event
// Manager!!!" when events remain.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "kernel/Component.h"
#include "kernel/EventManager.h"
#include "kernel/HostServices.h"

namespace velatrix {

class Memory;
class RegisterFile;

inline constexpr std::string_view kNanosecondNoticePrefix = "Time starting ( in nanoseconds ) :";
inline constexpr std::string_view kClockWarning =
    "WARNING! Clock period too low.\nEvents remaining in Event Manager!!!";

// What loadProgram did with an image that does not fit the memories.
struct LoadResult {
    std::int32_t wordsLoaded = 0;
    std::int32_t bytesLoaded = 0;
    bool truncated = false;  // some words or bytes did not fit and were left out
};

class Processor {
public:
    static constexpr int kMaxComponents = EventManager::kMaxComponents;
    static constexpr std::int32_t kDefaultNsPerCycle = 5;
    static constexpr std::int32_t kMinNsPerCycle = 1;
    static constexpr std::int32_t kMaxNsPerCycle = 100;

    using NetlistBuilder = std::function<void(Processor&)>;

    Processor();  // the pipelined datapath
    explicit Processor(const NetlistBuilder& build);
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    void run(std::int32_t cycles, std::int32_t showNanoseconds);

    LoadResult loadProgram(const std::uint32_t* words, std::int32_t wordCount,
                           const std::uint8_t* bytes, std::int32_t byteCount);

    void setHostServices(HostServices services) { host_ = std::move(services); }
    const HostServices& hostServices() const { return host_; }

    // --- building a netlist (used by builders) ---
    // Adds a component at position componentCount; its id must equal that
    // position. Wires it to the event table and the time.
    Component& add(std::unique_ptr<Component> component);
    // Runs the design check; throws std::logic_error describing the fault.
    void checkDesign() const;

    // --- read access ---
    Component& component(std::int32_t id) { return *components[static_cast<std::size_t>(id)]; }
    const Component& component(std::int32_t id) const { return *components[static_cast<std::size_t>(id)]; }
    const Memory& instructionMemory() const;
    const Memory& dataMemory() const;
    const RegisterFile& registerFile() const;
    // timeNs / nsPerCycle as an unsigned division.
    std::uint32_t cyclesExecuted() const;
    // The Event Manager lines for the current table ("ALU ,12"), in index order.
    int eventLines(std::array<std::string_view, EventManager::kCapacity>& lines);

    // --- fields ---
    std::array<std::unique_ptr<Component>, kMaxComponents> components{};
    std::int32_t componentCount = 0;
    EventManager events;
    std::int32_t timeNs = 0;
    std::int32_t nsPerCycle = kDefaultNsPerCycle;
    std::int32_t instructionMemoryId = -1;
    std::int32_t dataMemoryId = -1;
    std::int32_t ifidId = -1;
    std::int32_t idexId = -1;
    std::int32_t exmemId = -1;
    std::int32_t memwbId = -1;
    std::int32_t registerFileId = -1;
    std::int32_t pcId = -1;
    const std::int32_t constOne = 1;
    const std::int32_t constTwo = 2;
    const std::int32_t constFour = 4;
    const std::int32_t constFifteen = 15;
    const std::int32_t constZero = 0;

    // Component steps taken since construction (evaluate and clock edge), for
    // measuring the simulator's speed.
    std::uint64_t stepsTaken = 0;

private:
    void settle();
    void publishEventList();

    HostServices host_;
    // Plain pointers to the components, in table order, for the settle loop.
    std::array<Component*, kMaxComponents> stepTable_{};
    // Text buffers for the notices and the event list lines: filled in place,
    // so a run allocates nothing.
    static constexpr int kLineCapacity = 64;
    std::array<std::array<char, kLineCapacity>, EventManager::kCapacity> lineText_{};
    std::array<std::string_view, EventManager::kCapacity> lineViews_{};
    std::array<char, 64> noticeText_{};
};

}  // namespace velatrix
