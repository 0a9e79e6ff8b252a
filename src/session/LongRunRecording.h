#pragma once
// LongRunRecording: a run of more cycles than the timeline recorder keeps
// (and two of its chunks more) goes without the recorder, so that nothing
// watches its steps and it runs at the speed of the bare kernel. On the way
// this saves the machine at the start of every chunk the recorder would have
// begun (a ring of those it may keep, about 3 MB for the default window);
// after the run it runs the cycles the recorder would still hold once more,
// from the saved state where they begin, with only the recorder attached and
// no host services. The recording is then the very one a watched run makes
// (same steps, same chunks, same dropped cycles). The datapath watcher, when
// a view has one, sits out the run too and hears those last cycles again
// with the recorder, which leaves it as a watched run would.
//
// The session drives it around its run loop:
//   begin(cycles)               before the run: holds the recorder back when the run may skip it
//   untilNextChunk(done, until) for each piece of the run: where it must pause
//   end(ran)                    after it: records the cycles and releases the recorder

#include <cstdint>
#include <vector>

#include "kernel/Processor.h"
#include "session/ObserverSlots.h"

namespace velatrix {

namespace trace {
class TimelineRecorder;
}

class LongRunRecording {
public:
    LongRunRecording(Processor& processor, trace::TimelineRecorder& recorder, ObserverSlots& slots)
        : processor_(processor), recorder_(recorder), slots_(slots) {}

    // Whether a run of `cycles` from the machine now may go without the recorder.
    bool maySkip(std::int32_t cycles) const;
    // Starts a run of `cycles`: without the recorder when `skip`.
    void begin(std::int32_t cycles, bool skip);
    bool active() const { return run_.active; }
    // `until` (cycles into the run), or the next chunk start before it;
    // saves the chunk start that `done` stands at.
    std::int64_t untilNextChunk(std::int32_t done, std::int64_t until);
    // After `ran` cycles: records them and puts the recorder back.
    void end(std::int32_t ran);

private:
    struct Run {
        bool active = false;           // false: the recorder watches the run
        std::uint64_t chunk = 0;       // the recorder's chunkCycles()
        std::uint64_t firstChunk = 0;  // cycles into the run where the first chunk begins
        std::uint64_t nextChunk = 0;   // ... and the next one to save
        std::uint64_t saved = 0;       // chunk starts saved
    };
    // Records the last cycles of a run of `ran` cycles made without the
    // recorder, from the start of the run or from a saved chunk start.
    void record(std::int32_t ran);
    // The saved start of the chunk that begins `offset` cycles into the run;
    // null when no chunk begins there or the ring has written over it.
    const MachineState* savedChunkStart(std::uint64_t offset) const;

    Processor& processor_;
    trace::TimelineRecorder& recorder_;
    ObserverSlots& slots_;
    Run run_;
    // The machine at the start of the run, and at the start of each of the
    // last chunks (a ring, index k mod its size).
    MachineState runStart_;
    std::vector<MachineState> chunkStarts_;
};

}  // namespace velatrix
