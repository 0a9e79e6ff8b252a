#include "session/LongRunRecording.h"

#include <algorithm>

#include "trace/TimelineRecorder.h"

namespace velatrix {

bool LongRunRecording::maySkip(std::int32_t cycles) const {
    if (!recorder_.started() || processor_.phase() != 0) return false;
    return static_cast<std::int64_t>(cycles) >
           static_cast<std::int64_t>(recorder_.keepCycles()) + 2 * static_cast<std::int64_t>(recorder_.chunkCycles());
}

void LongRunRecording::begin(std::int32_t cycles, bool skip) {
    run_ = {};
    if (!skip || !maySkip(cycles)) return;
    run_.active = true;
    run_.chunk = static_cast<std::uint64_t>(recorder_.chunkCycles());
    run_.firstChunk = recorder_.cyclesToNextChunk();
    run_.nextChunk = run_.firstChunk;
    // The ring holds every chunk the recorder may keep, and the one being filled.
    const auto ring = static_cast<std::size_t>(recorder_.keepCycles() / recorder_.chunkCycles()) + 3;
    if (chunkStarts_.size() < ring) chunkStarts_.resize(ring);
    processor_.saveState(runStart_);
    slots_.holdBack(ObserverSlots::Slot::Timeline, true);
    slots_.holdBack(ObserverSlots::Slot::Datapath, true);
}

std::int64_t LongRunRecording::untilNextChunk(std::int32_t done, std::int64_t until) {
    if (!run_.active) return until;
    if (static_cast<std::uint64_t>(done) == run_.nextChunk) {
        processor_.saveState(chunkStarts_[static_cast<std::size_t>(run_.saved % chunkStarts_.size())]);
        ++run_.saved;
        run_.nextChunk += run_.chunk;
    }
    return std::min<std::int64_t>(until, static_cast<std::int64_t>(run_.nextChunk));
}

void LongRunRecording::end(std::int32_t ran) {
    if (!run_.active) return;
    if (ran > 0) record(ran);
    run_.active = false;
    slots_.holdBack(ObserverSlots::Slot::Timeline, false);
    slots_.holdBack(ObserverSlots::Slot::Datapath, false);
}

const MachineState* LongRunRecording::savedChunkStart(std::uint64_t offset) const {
    if (offset < run_.firstChunk || (offset - run_.firstChunk) % run_.chunk != 0) return nullptr;
    const std::uint64_t k = (offset - run_.firstChunk) / run_.chunk;  // the k-th chunk start saved
    if (k >= run_.saved || run_.saved - k > chunkStarts_.size()) return nullptr;  // none, or written over
    return &chunkStarts_[static_cast<std::size_t>(k % chunkStarts_.size())];
}

void LongRunRecording::record(std::int32_t ran) {
    const trace::TimelineRecorder::Continuation next = recorder_.continuation(static_cast<std::uint64_t>(ran));
    // From the start of the run, unless the recording would by now have
    // dropped everything it held and the chunk it would begin with was saved.
    const MachineState* from = &runStart_;
    std::uint64_t skipped = 0;
    if (!next.keepsHeld) {
        const std::uint64_t offset = next.firstCycle - recorder_.nextCycle();
        if (const MachineState* saved = savedChunkStart(offset)) {
            from = saved;
            skipped = offset;
        }
    }
    const HostServices services = processor_.hostServices();
    processor_.setHostServices({});
    // Back to where the recording begins; running the cycles again ends
    // where the run did.
    processor_.restoreState(*from);
    if (from != &runStart_) recorder_.resumeAt(processor_, next.firstCycle, next.dropped);
    // The datapath watcher, when a view has one, hears the last cycles too:
    // what it holds (the changes of the last edge) is what a watched run left.
    ObserverList replay;
    replay.add(&recorder_);
    replay.add(slots_.at(ObserverSlots::Slot::Datapath));
    processor_.setObserver(&replay);
    processor_.run(static_cast<std::int32_t>(static_cast<std::uint64_t>(ran) - skipped), 0);
    processor_.setObserver(nullptr);
    processor_.setHostServices(services);
}

}  // namespace velatrix
