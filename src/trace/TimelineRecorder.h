#pragma once
// TimelineRecorder: an observer that keeps what happened in every nanosecond
// of the last N clock cycles, for the timeline view, waveform export and the
// critical-path analysis.
//
// Per nanosecond it keeps, in the order the run reported them: every output
// change (component, slot, new value), every booking (component, the time the
// input changed, the due time, taken or dropped by a full table), every
// evaluation of a delayed component, and per cycle the clock edge with its
// warning flag. The registers' publications at an edge are kept as edge
// changes at the edge time, before the next cycle's first settle at that same
// time.
//
// Storage: a chain of chunks of whole cycles. Each chunk starts with a key
// frame (every output slot of every component, and the events pending in the
// table, as they stand before the chunk's first settle) followed by its
// events as a compact byte stream (2 to 6 bytes per event; a time mark only
// where the time moves on). When more than keepCycles() cycles are held, the
// oldest chunk is dropped whole and its buffers reused: memory stays bounded
// on long runs, at most keepCycles() plus one chunk of cycles.
// droppedCycles() and historyNotice() say honestly what is gone.
//
// Values: valueAt(c, k, t) is output slot k of component c after the settle
// of nanosecond t (so including the edge at t, when there is one): the key
// frame of the chunk holding t, then the changes up to t.
//
// Recording starts at onLoad (a program load, time 0) or at start(p) when a
// recorder is attached to a processor that has already run. Not attached, it
// costs the run nothing.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/Observer.h"
#include "trace/TraceNetlist.h"

namespace velatrix::trace {

enum class EventKind : std::uint8_t {
    Change,      // an output slot changed during the settle of `time`
    EdgeChange,  // a register published at the clock edge at `time`
    Booking,     // an input changed at `time`; evaluation asked for at due()
    Evaluation,  // a delayed component evaluated for its event due at `time`
};

struct TimelineEvent {
    EventKind kind = EventKind::Change;
    std::int32_t component = 0;
    int slot = 0;             // changes only
    std::int32_t time = 0;
    std::int32_t value = 0;   // changes: the new value; bookings: the due time
    bool taken = true;        // bookings: false when the full table dropped it
    std::int32_t due() const { return value; }
};

struct CycleInfo {
    static constexpr std::int32_t kOpen = -1;
    std::uint64_t number = 0;  // 1 = the first cycle after the load
    std::int32_t start = 0;    // time of its first settle
    std::int32_t edge = kOpen; // time of the edge that ended it; kOpen while under way
    bool warning = false;      // events were still pending at that edge
    bool closed() const { return edge != kOpen; }
    std::int32_t periodNs() const { return edge - start; }
};

// An event of the table: due at `due`, booked when its input changed at
// `bookedAt` (due minus the component's delay).
struct PendingEntry {
    std::int32_t component = 0;
    std::int32_t bookedAt = 0;
    std::int32_t due = 0;
    bool operator==(const PendingEntry&) const = default;
};

// Output slot values of every component: index component * kSlots + slot.
using ValueTable = std::vector<std::int32_t>;
inline std::size_t valueIndex(std::int32_t component, int slot) {
    return static_cast<std::size_t>(component) * static_cast<std::size_t>(kSlots) + static_cast<std::size_t>(slot);
}

class TimelineRecorder final : public Observer {
public:
    static constexpr std::int32_t kDefaultKeepCycles = 10000;

    explicit TimelineRecorder(std::int32_t keepCycles = kDefaultKeepCycles);

    // Starts a new recording from the processor as it stands. onLoad calls it;
    // call it yourself after attaching to a processor that has run already.
    // Part-way through a cycle, the recording starts at the last settle
    // (firstTime() and lastTime() are timeNs - 1) and that cycle is held from
    // then on; its start (cycle(0).start) then lies at or before firstTime().
    void start(const Processor& processor);
    // The machine was put back to an earlier moment (a step back, which runs
    // without observers): forgets what is held after that moment; running on
    // records it again. A moment the history does not reach starts a new
    // recording there.
    void rewindTo(const Processor& processor);
    void onRestore(const Processor& processor) override { rewindTo(processor); }
    bool started() const { return !chunks_.empty(); }

    // --- a run it does not watch, recorded afterwards ---
    // A long run need not be watched as it goes: its last cycles can be
    // recorded afterwards by running them again from a saved state, and the
    // recording is then the very one that watching would have made.
    //
    // What `cycles` more whole cycles from now (between cycles, started())
    // would leave held: whether the oldest chunk then held is one held now
    // (then only a run again of all of them records them exactly), else the
    // number of the first cycle of that oldest chunk and the cycles dropped
    // in all by then.
    struct Continuation {
        bool keepsHeld = true;
        std::uint64_t firstCycle = 0;
        std::uint64_t dropped = 0;
    };
    Continuation continuation(std::uint64_t cycles) const;
    // Whole cycles from now (between cycles) until the next chunk begins.
    std::uint64_t cyclesToNextChunk() const;
    std::int32_t chunkCycles() const { return chunkCycles_; }
    // The number of the cycle to begin next.
    std::uint64_t nextCycle() const { return nextCycle_; }
    // Goes on recording at the processor as it stands, the start of cycle
    // `firstCycle` of a continuation, as the recording would hold it then:
    // every chunk held before is gone, `dropped` cycles in all were dropped,
    // and a new chunk begins here.
    void resumeAt(const Processor& processor, std::uint64_t firstCycle, std::uint64_t dropped);
    bool startedAtLoad() const { return startedAtLoad_; }
    std::int32_t startTime() const { return startTime_; }

    // Cycles to keep at least (1 or more); fewer are dropped at once.
    void setKeepCycles(std::int32_t cycles);
    std::int32_t keepCycles() const { return keepCycles_; }

    const TraceNetlist& netlist() const { return netlist_; }

    // --- what is held ---
    // The earliest time whose values and events are held (the start of the
    // oldest chunk) and the latest time reached (the end of the last settle or
    // the last edge).
    std::int32_t firstTime() const;
    std::int32_t lastTime() const { return lastTime_; }
    // Whole cycles dropped from the front since the recording started.
    std::uint64_t droppedCycles() const { return droppedCycles_; }
    // Empty while nothing was dropped; otherwise one sentence saying from
    // which cycle on the history is held and why.
    std::string historyNotice() const;
    // Bytes held by the recording (buffers included), for measurements.
    std::size_t memoryBytes() const;

    // --- cycles: index 0 is the oldest held; the last may be under way ---
    std::size_t cycleCount() const { return heldCycles_; }
    CycleInfo cycle(std::size_t index) const;
    // The cycle whose nanoseconds include t (start <= t < edge, or the cycle
    // under way), or nothing when t is outside the held cycles.
    std::optional<std::size_t> cycleIndexAt(std::int32_t t) const;

    // --- queries by time ---
    // Calls f for every held event with from <= time <= to, in the order the
    // run reported them; f returns false to stop early.
    void forEachEvent(std::int32_t from, std::int32_t to,
                      const std::function<bool(const TimelineEvent&)>& f) const;
    // Every output slot after the settle of t; false when t is before
    // firstTime(). For t past lastTime() the latest values.
    bool valuesAt(std::int32_t t, ValueTable& values) const;
    std::optional<std::int32_t> valueAt(std::int32_t component, int slot, std::int32_t t) const;
    // The events pending in the table after the settle of t (booked at or
    // before t, due after t), oldest booking first.
    std::vector<PendingEntry> pendingAt(std::int32_t t) const;

    // --- Observer ---
    void onLoad(const Processor& p) override;
    void onNanosecondStart(const Processor& p, std::int32_t t) override;
    void onEvaluate(std::int32_t componentId, std::int32_t t) override;
    void onOutputChange(std::int32_t componentId, int slot, std::int32_t value, std::int32_t t) override;
    void onBooking(std::int32_t componentId, std::int32_t t, std::int32_t due, bool taken) override;
    void onNanosecondEnd(const Processor& p, std::int32_t t) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;

private:
    struct CycleRecord {
        std::int32_t start = 0;
        std::int32_t edge = CycleInfo::kOpen;
        std::uint32_t offset = 0;  // where its events start in the chunk's bytes
        bool warning = false;
    };
    // A growing byte stream that events are encoded straight into: when
    // hasRoom(), one event fits at end(); commit() keeps what was written
    // there. Pointers, not sizes, so that the per-event path is a compare,
    // the stores and one add.
    class Bytes {
    public:
        static constexpr std::size_t kMaxEvent = 8;  // the longest event, mark included
        Bytes() = default;
        Bytes(Bytes&& other) noexcept { *this = std::move(other); }
        Bytes& operator=(Bytes&& other) noexcept;
        const std::uint8_t* data() const { return data_.get(); }
        std::size_t size() const { return static_cast<std::size_t>(end_ - data_.get()); }
        std::size_t capacity() const { return capacity_; }
        void clear() { end_ = data_.get(); }
        void resize(std::size_t n) {  // shrinks only
            if (n < size()) end_ = data_.get() + n;
        }
        bool hasRoom() const { return end_ < limit_; }
        std::uint8_t* end() { return end_; }
        std::uint8_t* room() {
            if (!hasRoom()) grow();
            return end_;
        }
        void commit(std::size_t n) { end_ += n; }
        void reserve(std::size_t capacity);

    private:
        void grow();
        std::unique_ptr<std::uint8_t[]> data_;
        std::uint8_t* end_ = nullptr;    // where the next byte goes
        std::uint8_t* limit_ = nullptr;  // end_ below it: kMaxEvent bytes fit
        std::size_t capacity_ = 0;
    };
    struct Chunk {
        std::int32_t startTime = 0;
        std::uint64_t firstCycle = 0;  // number of its first cycle
        ValueTable keyValues;
        std::vector<PendingEntry> keyPending;
        Bytes bytes;
        std::vector<CycleRecord> cycles;
    };

    void openChunk(const Processor& p, std::int32_t t);
    void openCycle(const Processor& p, std::int32_t t);
    // The stream's position as one key: the time's 32 bits, and kEdgeKey at
    // the edge. While no cycle is open it is kClosed, which no event's key
    // equals, so the one compare of the per-event path also sends events
    // outside a cycle to the slow path, which drops them.
    static constexpr std::uint64_t kEdgeKey = std::uint64_t{1} << 32;
    static constexpr std::uint64_t kClosed = std::uint64_t{2} << 32;
    static std::uint64_t streamKey(std::int32_t t, std::uint64_t edge) {
        return static_cast<std::uint32_t>(t) | edge;
    }
    std::int32_t streamTime() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(at_)); }
    bool cycleOpen() const { return at_ != kClosed; }
    // No cycle open, and outside a nanosecond.
    void closeStream() {
        at_ = kClosed;
        changeEdge_ = kEdgeKey;
    }
    // A time mark, unless the stream already stands at t (settle or edge).
    void markTime(std::int32_t t, std::uint64_t edge) {
        if (streamKey(t, edge) != at_) putMark(t, edge);
    }
    void putMark(std::int32_t t, std::uint64_t edge);
    // The per-event calls when the stream is not at the event's time, or the
    // bytes are full, or no cycle is open.
    void evaluateSlow(std::int32_t componentId, std::int32_t t);
    void changeSlow(std::int32_t componentId, int slot, std::int32_t value, std::int32_t t);
    void bookingSlow(std::int32_t componentId, std::int32_t t, std::int32_t due, bool taken);
    void dropOld();
    // The chunk holding cycle `number`, and the cycle's place in it.
    const Chunk* chunkOfCycle(std::uint64_t number, std::size_t& local) const;
    // Index of the last chunk starting at or before t (0 when none).
    std::size_t chunkAt(std::int32_t t) const;
    // Number of the last held cycle that started before t (the first held
    // cycle when none did).
    std::uint64_t lastCycleBefore(std::int32_t t) const;
    // Decodes from the cycle numbered `number` on, calling f until it returns false.
    void decodeFrom(std::uint64_t number, const std::function<bool(const TimelineEvent&)>& f) const;

    std::int32_t keepCycles_;
    std::int32_t chunkCycles_;
    TraceNetlist netlist_;
    std::deque<Chunk> chunks_;
    Chunk spare_;  // a dropped chunk's buffers, for the next one
    Bytes* out_ = nullptr;  // the newest chunk's bytes
    std::size_t heldCycles_ = 0;
    std::uint64_t droppedCycles_ = 0;
    std::uint64_t nextCycle_ = 1;  // number of the next cycle to open
    bool startedAtLoad_ = false;
    std::int32_t startTime_ = 0;
    std::int32_t lastTime_ = 0;
    // Encoder state: the key of the time and kind (settle or edge) the
    // stream stands at, and the kind a change is of now: kEdgeKey outside a
    // nanosecond, where only the clock edge publishes, else 0.
    std::uint64_t at_ = kClosed;
    std::uint64_t changeEdge_ = kEdgeKey;
};

}  // namespace velatrix::trace
