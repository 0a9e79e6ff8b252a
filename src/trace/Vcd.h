#pragma once
// Value change dumps (IEEE 1364 VCD) of a run, with nanosecond timestamps.
//
//   $timescale 1 ns $end
//   $scope module velatrix $end
//     $var wire 1 ! clk $end
//     $scope module <component name, spaces as _> $end
//       $var wire 32 <id> outK $end     for every output slot K that an
//                                       input or clock enable reads
//     $upscope $end ...
//   $upscope $end
//
// Timing. The program load is time 0 and nanosecond t is the settle that runs
// while the clock reads t. The value at time t of every variable is its
// output slot's value after the settle of nanosecond t; the clock edge that
// ends a cycle and the next cycle's first settle share that time, so a
// register's new value and what the first settle made of it appear together.
// A value is written only when it changed since the last time written, in
// binary without leading zeros ("b1010 <id>").
//
// clk is 1 at the time of every clock edge and 0 at every other time: it
// rises at each edge and falls one nanosecond later (a 1 ns pulse; the
// resolution allows nothing finer). At 1 ns per cycle every time is an edge
// and clk stays 1.
//
// Two sources: VcdStream writes while a run goes on (constant memory, for
// long runs), writeVcd() writes a stretch of a TimelineRecorder's history.
// Both give the same text for the same run.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/Observer.h"
#include "trace/TimelineRecorder.h"
#include "trace/TraceNetlist.h"

namespace velatrix::trace {

// "Instruction Memory" -> "Instruction_Memory".
std::string vcdScopeName(std::string_view componentName);

// The format: declarations, then values collected per time and flushed.
class VcdWriter {
public:
    VcdWriter(std::ostream& out, const TraceNetlist& netlist, std::string_view version);

    void writeHeader();
    bool hasVariable(std::int32_t component, int slot) const;
    // The current value of a slot; slots without a variable are ignored.
    void set(std::int32_t component, int slot, std::int32_t value);
    void setAll(const ValueTable& values);
    // A clock edge happened at the time being collected.
    void clockEdge() { edge_ = true; }
    // Ends time t: the first call writes every value under $dumpvars, later
    // calls the values that changed since the last time written (nothing at
    // all when none did).
    void flush(std::int32_t t);

private:
    struct Variable {
        std::int32_t component;
        int slot;
        std::string id;
    };
    void writeValue(std::int32_t value, const std::string& id);

    std::ostream& out_;
    const TraceNetlist& netlist_;
    std::string version_;
    std::string clockId_;
    std::vector<Variable> variables_;
    std::vector<int> variableOf_;  // by valueIndex(component, slot); -1: none
    std::vector<std::int32_t> current_;
    std::vector<std::int32_t> written_;
    std::vector<char> dirtyFlag_;
    std::vector<int> dirty_;
    bool edge_ = false;
    int clockWritten_ = -1;  // -1: nothing written yet
    std::string line_;
};

// Writes while the run goes on. Attach it before the program load (or call
// start() after attaching), and call finish() after the last run: it writes
// what the last clock edge published, which no settle has followed yet. One
// stream holds one run from one start: a later load (time back to 0) or a
// step back is not written; a recording's writeVcd() serves those.
class VcdStream final : public Observer {
public:
    explicit VcdStream(std::ostream& out, std::string version = "Velatrix");
    ~VcdStream() override;

    void start(const Processor& processor);
    void finish();

    void onLoad(const Processor& p) override { start(p); }
    void onNanosecondStart(const Processor& p, std::int32_t t) override;
    void onOutputChange(std::int32_t componentId, int slot, std::int32_t value, std::int32_t t) override;
    void onNanosecondEnd(const Processor& p, std::int32_t t) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;

private:
    std::ostream& out_;
    std::string version_;
    TraceNetlist netlist_;
    std::optional<VcdWriter> writer_;  // from the start on
    std::int32_t pendingTime_ = 0;
    bool unflushed_ = false;
};

// The recorder's history from `from` to `to` (clipped to what it holds):
// the values at `from` under $dumpvars, then every change up to `to`.
// Returns false when the recorder holds nothing.
bool writeVcd(const TimelineRecorder& recorder, std::ostream& out, std::int32_t from, std::int32_t to,
              std::string_view version = "Velatrix");

}  // namespace velatrix::trace
