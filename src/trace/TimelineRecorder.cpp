#include "trace/TimelineRecorder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "trace/ClockTime.h"

namespace velatrix::trace {

namespace {

// The byte stream. First byte: kind in bits 6..7, component id (or the mark
// kind) in bits 0..5.
//   Change      0x00|c, slot << 4 | n, then n bytes (little-endian) of the
//               zigzag-coded value, n = 0..4
//   Booking     0x40|c, varint of zigzag(due - t) << 1 | taken
//   Evaluation  0x80|c
//   Mark        0xC0 settle / 0xC1 edge, varint of zigzag(new time - stream
//               time): the events after it happened at that time, in a
//               settle or at the edge
// Each cycle's events start with the stream at the cycle's start time, in a
// settle, so decoding can begin at any cycle.
constexpr std::uint8_t kChange = 0x00;
constexpr std::uint8_t kBooking = 0x40;
constexpr std::uint8_t kEvaluation = 0x80;
constexpr std::uint8_t kMark = 0xC0;
constexpr std::uint8_t kEdgeMark = 0xC1;

std::uint32_t zigzag(std::int32_t v) {
    return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
std::int32_t unzigzag(std::uint32_t z) {
    return static_cast<std::int32_t>((z >> 1) ^ (~(z & 1u) + 1u));
}
std::size_t putVarint(std::uint8_t* out, std::uint64_t v) {
    std::size_t n = 0;
    while (v >= 0x80) {
        out[n++] = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    out[n++] = static_cast<std::uint8_t>(v);
    return n;
}

// One event at p (room for Bytes::kMaxEvent bytes); returns its length.
// Inlined into both the fast and the slow path of each call.
[[gnu::always_inline]] inline std::size_t putEvaluation(std::uint8_t* p, std::int32_t c) {
    p[0] = static_cast<std::uint8_t>(kEvaluation | (c & 0x3F));
    return 1;
}
[[gnu::always_inline]] inline std::size_t putChange(std::uint8_t* p, std::int32_t c, int slot, std::int32_t value) {
    const std::uint32_t z = zigzag(value);
    // n = bit_width(z) in whole bytes. bit_width(z) is the top bit of 2z + 1
    // (in 64 bits, never 0): no branch for z = 0.
    const auto n = static_cast<unsigned>(63 - __builtin_clzll((std::uint64_t{z} << 1) | 1u) + 7) / 8u;
    p[0] = static_cast<std::uint8_t>(kChange | (c & 0x3F));
    p[1] = static_cast<std::uint8_t>((static_cast<unsigned>(slot) << 4) | n);
    // All four value bytes are stored (there is room); n of them are kept.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p + 2, &z, sizeof z);
    } else {
        for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<std::uint8_t>(z >> (8 * i));
    }
    return 2 + n;
}
[[gnu::always_inline]] inline std::size_t putBooking(std::uint8_t* p, std::int32_t c, std::int32_t t, std::int32_t due, bool taken) {
    p[0] = static_cast<std::uint8_t>(kBooking | (c & 0x3F));
    return 1 + putVarint(p + 1, (static_cast<std::uint64_t>(zigzag(timeDiff(due, t))) << 1) | (taken ? 1u : 0u));
}

struct Decoder {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::int32_t time;
    bool edge = false;

    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; p < end; shift += 7) {
            const std::uint8_t b = *p++;
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
        }
        return v;
    }

    // The next event, or false at the end of the bytes.
    bool next(TimelineEvent& e) {
        while (p < end) {
            const std::uint8_t head = *p++;
            const std::uint8_t kind = head & 0xC0;
            const auto c = static_cast<std::int32_t>(head & 0x3F);
            if (kind == kMark) {
                time = timeAdd(time, unzigzag(static_cast<std::uint32_t>(varint())));
                edge = head == kEdgeMark;
                continue;
            }
            e.component = c;
            e.time = time;
            e.slot = 0;
            e.value = 0;
            e.taken = true;
            if (kind == kChange) {
                const std::uint8_t sn = *p++;
                e.kind = edge ? EventKind::EdgeChange : EventKind::Change;
                e.slot = sn >> 4;
                const int n = sn & 0x0F;
                std::uint32_t z = 0;
                for (int i = 0; i < n; ++i) z |= static_cast<std::uint32_t>(*p++) << (8 * i);
                e.value = unzigzag(z);
            } else if (kind == kBooking) {
                const std::uint64_t v = varint();
                e.kind = EventKind::Booking;
                e.taken = (v & 1u) != 0;
                e.value = timeAdd(time, unzigzag(static_cast<std::uint32_t>(v >> 1)));
            } else {
                e.kind = EventKind::Evaluation;
            }
            return true;
        }
        return false;
    }
};

}  // namespace

TimelineRecorder::TimelineRecorder(std::int32_t keepCycles) : keepCycles_(1), chunkCycles_(1) {
    setKeepCycles(keepCycles);
}

void TimelineRecorder::setKeepCycles(std::int32_t cycles) {
    keepCycles_ = std::max<std::int32_t>(1, cycles);
    // Chunks of about an eighth of the window: at most 1/8 more is held than
    // asked for, and a key frame (49 x 15 values) per 128 cycles at most.
    chunkCycles_ = std::clamp<std::int32_t>(keepCycles_ / 8, 1, 128);
    dropOld();
}

void TimelineRecorder::start(const Processor& p) {
    netlist_ = TraceNetlist::of(p);
    while (!chunks_.empty()) {
        spare_ = std::move(chunks_.front());
        chunks_.pop_front();
    }
    heldCycles_ = 0;
    droppedCycles_ = 0;
    nextCycle_ = p.cyclesSinceLoad() + 1;
    // Between cycles the next settle has the clock's time and the values are
    // those before it. Part-way through a cycle the clock already reads the
    // next nanosecond: the values are those after the settle of the one
    // before, which is the last time reached.
    const std::int32_t now = p.phase() > 0 ? timeAdd(p.timeNs, -1) : p.timeNs;
    startTime_ = now;
    lastTime_ = now;
    startedAtLoad_ = false;
    closeStream();
    openChunk(p, now);
    if (p.phase() > 0) openCycle(p, timeAdd(p.timeNs, -p.phase()));
}

void TimelineRecorder::rewindTo(const Processor& p) {
    const std::int32_t t = p.timeNs;
    const std::int32_t phase = p.phase();
    const std::int32_t cycleStart = timeAdd(t, -phase);
    auto startAfresh = [&] {
        const bool atLoad = started() && startedAtLoad_ && t == startTime_ && phase == 0;
        start(p);
        startedAtLoad_ = atLoad;
    };
    if (!started() || timeDiff(cycleStart, firstTime()) < 0 || timeDiff(t, lastTime_) > 0) {
        startAfresh();
        return;
    }
    // The cycles that had not begun at that moment go; part-way, the cycle
    // under way stays.
    auto notBegun = [&](const CycleRecord& r) {
        return phase == 0 ? timeDiff(r.start, t) >= 0 : timeDiff(r.start, cycleStart) > 0;
    };
    while (chunks_.size() > 1 && (chunks_.back().cycles.empty() || notBegun(chunks_.back().cycles.front()))) {
        heldCycles_ -= chunks_.back().cycles.size();
        spare_ = std::move(chunks_.back());
        chunks_.pop_back();
    }
    Chunk& chunk = chunks_.back();
    std::size_t end = chunk.bytes.size();
    while (!chunk.cycles.empty() && notBegun(chunk.cycles.back())) {
        end = chunk.cycles.back().offset;
        chunk.cycles.pop_back();
        --heldCycles_;
    }
    out_ = &chunk.bytes;
    nextCycle_ = chunk.firstCycle + chunk.cycles.size();
    closeStream();
    lastTime_ = t;
    if (phase == 0 || chunk.cycles.empty()) {
        chunk.bytes.resize(end);
        if (phase > 0) startAfresh();
        return;
    }
    CycleRecord& r = chunk.cycles.back();
    if (r.start != cycleStart) {
        startAfresh();
        return;
    }
    // The cycle under way keeps what happened before t.
    Decoder d{chunk.bytes.data() + r.offset, chunk.bytes.data() + end, r.start};
    TimelineEvent e;
    while (true) {
        const std::uint8_t* before = d.p;
        const std::int32_t time = d.time;
        const bool edge = d.edge;
        if (!d.next(e) || timeDiff(e.time, t) >= 0) {
            end = static_cast<std::size_t>(before - chunk.bytes.data());
            at_ = streamKey(time, edge ? kEdgeKey : 0);
            break;
        }
    }
    chunk.bytes.resize(end);
    r.edge = CycleInfo::kOpen;
    r.warning = false;
    lastTime_ = timeAdd(t, -1);
}

std::uint64_t TimelineRecorder::cyclesToNextChunk() const {
    if (chunks_.empty()) return 0;
    const auto held = static_cast<std::uint64_t>(chunks_.back().cycles.size());
    const auto size = static_cast<std::uint64_t>(chunkCycles_);
    return held >= size ? 0 : size - held;
}

TimelineRecorder::Continuation TimelineRecorder::continuation(std::uint64_t cycles) const {
    // What openCycle and dropOld would do, on the chunks' cycle counts alone.
    struct Held {
        std::uint64_t firstCycle;
        std::uint64_t cycles;
        bool before;  // held now
    };
    std::deque<Held> held;
    for (const Chunk& c : chunks_) held.push_back({c.firstCycle, c.cycles.size(), true});
    std::uint64_t total = heldCycles_;
    std::uint64_t dropped = droppedCycles_;
    std::uint64_t next = nextCycle_;
    const auto size = static_cast<std::uint64_t>(chunkCycles_);
    const auto keep = static_cast<std::uint64_t>(keepCycles_);
    for (std::uint64_t k = 0; k < cycles; ++k) {
        if (held.empty() || held.back().cycles >= size) held.push_back({next, 0, false});
        ++held.back().cycles;
        ++total;
        ++next;
        while (held.size() > 1 && total - held.front().cycles >= keep) {
            total -= held.front().cycles;
            dropped += held.front().cycles;
            held.pop_front();
        }
    }
    Continuation c;
    c.keepsHeld = held.empty() || held.front().before;
    if (!held.empty()) c.firstCycle = held.front().firstCycle;
    c.dropped = dropped;
    return c;
}

void TimelineRecorder::resumeAt(const Processor& p, std::uint64_t firstCycle, std::uint64_t dropped) {
    while (!chunks_.empty()) {
        spare_ = std::move(chunks_.front());
        chunks_.pop_front();
    }
    heldCycles_ = 0;
    droppedCycles_ = dropped;
    nextCycle_ = firstCycle;
    lastTime_ = p.timeNs;
    closeStream();
    // The chunk the first settle of this cycle would have begun.
    openChunk(p, p.timeNs);
}

void TimelineRecorder::onLoad(const Processor& p) {
    start(p);
    startedAtLoad_ = true;
}

void TimelineRecorder::openChunk(const Processor& p, std::int32_t t) {
    // The chunk before is a good guess of this one's size: starting at its
    // capacity, the stream seldom grows (and copies itself) as it fills.
    const std::size_t guess = chunks_.empty() ? 0 : chunks_.back().bytes.capacity();
    chunks_.push_back(std::move(spare_));
    spare_ = Chunk{};
    Chunk& chunk = chunks_.back();
    out_ = &chunk.bytes;  // stays valid: a deque keeps its elements in place
    chunk.startTime = t;
    chunk.firstCycle = nextCycle_;
    chunk.bytes.clear();
    chunk.bytes.reserve(guess);
    chunk.cycles.clear();
    // Every value is written below: no fill first.
    chunk.keyValues.resize(static_cast<std::size_t>(netlist_.count()) * kSlots);
    std::int32_t* values = chunk.keyValues.data();
    for (int c = 0; c < netlist_.count(); ++c) {
        const auto& outputs = p.component(c).outputs;
        static_assert(sizeof(outputs) == kSlots * sizeof(std::int32_t));
        std::memcpy(values + valueIndex(c, 0), outputs.data(), sizeof(outputs));
    }
    chunk.keyPending.clear();
    for (const PendingEvent& e : p.events.entries) {
        if (e.active == 0 || e.componentId < 0 || e.componentId >= netlist_.count()) continue;
        chunk.keyPending.push_back({e.componentId, timeAdd(e.time, -netlist_.part(e.componentId).delayNs), e.time});
    }
    std::sort(chunk.keyPending.begin(), chunk.keyPending.end(), [](const PendingEntry& a, const PendingEntry& b) {
        if (a.bookedAt != b.bookedAt) return timeDiff(b.bookedAt, a.bookedAt) > 0;
        return a.component < b.component;
    });
}

void TimelineRecorder::openCycle(const Processor& p, std::int32_t t) {
    if (chunks_.empty()) start(p);
    if (static_cast<std::int32_t>(chunks_.back().cycles.size()) >= chunkCycles_) openChunk(p, t);
    Chunk& chunk = chunks_.back();
    CycleRecord record;
    record.start = t;
    record.offset = static_cast<std::uint32_t>(chunk.bytes.size());
    chunk.cycles.push_back(record);
    ++heldCycles_;
    ++nextCycle_;
    at_ = streamKey(t, 0);
}

TimelineRecorder::Bytes& TimelineRecorder::Bytes::operator=(Bytes&& other) noexcept {
    data_ = std::move(other.data_);
    end_ = std::exchange(other.end_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

void TimelineRecorder::Bytes::grow() { reserve(capacity_ < 256 ? 512 : 2 * capacity_); }

void TimelineRecorder::Bytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_ || capacity < kMaxEvent) return;
    const std::size_t size = this->size();
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[capacity]);  // no zero fill: written before read
    if (size > 0) std::memcpy(data.get(), data_.get(), size);
    data_ = std::move(data);
    capacity_ = capacity;
    end_ = data_.get() + size;
    limit_ = data_.get() + (capacity - kMaxEvent + 1);
}

void TimelineRecorder::putMark(std::int32_t t, std::uint64_t edge) {
    std::uint8_t* p = out_->room();
    p[0] = edge != 0 ? kEdgeMark : kMark;
    out_->commit(1 + putVarint(p + 1, zigzag(timeDiff(t, streamTime()))));
    at_ = streamKey(t, edge);
}

void TimelineRecorder::onNanosecondStart(const Processor& p, std::int32_t t) {
    if (!cycleOpen()) openCycle(p, t);
    changeEdge_ = 0;
}

void TimelineRecorder::onNanosecondEnd(const Processor&, std::int32_t t) {
    changeEdge_ = kEdgeKey;
    lastTime_ = t;
}

// The three calls per step. Each takes the slow path (a tail call, so that
// the fast one saves no registers) unless the stream already stands at the
// event's time and kind and there is room; that one compare of keys also
// catches an event outside a cycle (see kClosed).

void TimelineRecorder::onEvaluate(std::int32_t componentId, std::int32_t t) {
    if (streamKey(t, 0) != at_ || !out_->hasRoom()) [[unlikely]]
        return evaluateSlow(componentId, t);
    out_->commit(putEvaluation(out_->end(), componentId));
}

void TimelineRecorder::evaluateSlow(std::int32_t componentId, std::int32_t t) {
    if (!cycleOpen()) return;
    markTime(t, 0);
    out_->commit(putEvaluation(out_->room(), componentId));
}

void TimelineRecorder::onOutputChange(std::int32_t componentId, int slot, std::int32_t value, std::int32_t t) {
    if (streamKey(t, changeEdge_) != at_ || !out_->hasRoom()) [[unlikely]]
        return changeSlow(componentId, slot, value, t);
    out_->commit(putChange(out_->end(), componentId, slot, value));
}

void TimelineRecorder::changeSlow(std::int32_t componentId, int slot, std::int32_t value, std::int32_t t) {
    if (!cycleOpen()) return;
    markTime(t, changeEdge_);
    out_->commit(putChange(out_->room(), componentId, slot, value));
}

void TimelineRecorder::onBooking(std::int32_t componentId, std::int32_t t, std::int32_t due, bool taken) {
    if (streamKey(t, 0) != at_ || !out_->hasRoom()) [[unlikely]]
        return bookingSlow(componentId, t, due, taken);
    out_->commit(putBooking(out_->end(), componentId, t, due, taken));
}

void TimelineRecorder::bookingSlow(std::int32_t componentId, std::int32_t t, std::int32_t due, bool taken) {
    if (!cycleOpen()) return;
    markTime(t, 0);
    out_->commit(putBooking(out_->room(), componentId, t, due, taken));
}

void TimelineRecorder::onClockEdge(const Processor&, std::int32_t t, bool warning) {
    if (!cycleOpen()) return;
    CycleRecord& record = chunks_.back().cycles.back();
    record.edge = t;
    record.warning = warning;
    closeStream();
    lastTime_ = t;
    dropOld();
}

void TimelineRecorder::dropOld() {
    while (chunks_.size() > 1 &&
           heldCycles_ - chunks_.front().cycles.size() >= static_cast<std::size_t>(keepCycles_)) {
        heldCycles_ -= chunks_.front().cycles.size();
        droppedCycles_ += chunks_.front().cycles.size();
        spare_ = std::move(chunks_.front());
        chunks_.pop_front();
    }
}

std::int32_t TimelineRecorder::firstTime() const { return chunks_.empty() ? startTime_ : chunks_.front().startTime; }

std::string TimelineRecorder::historyNotice() const {
    if (droppedCycles_ == 0 || chunks_.empty()) return {};
    return "The timeline holds cycle " + std::to_string(chunks_.front().firstCycle) + " on (from " +
           std::to_string(firstTime()) + " ns): " + std::to_string(droppedCycles_) +
           " older cycles were dropped to keep the last " + std::to_string(keepCycles_) + ".";
}

std::size_t TimelineRecorder::memoryBytes() const {
    auto chunkBytes = [](const Chunk& c) {
        return sizeof(Chunk) + c.keyValues.capacity() * sizeof(std::int32_t) +
               c.keyPending.capacity() * sizeof(PendingEntry) + c.bytes.capacity() +
               c.cycles.capacity() * sizeof(CycleRecord);
    };
    std::size_t total = sizeof(*this) + chunkBytes(spare_) - sizeof(Chunk);
    for (const Chunk& c : chunks_) total += chunkBytes(c);
    return total;
}

CycleInfo TimelineRecorder::cycle(std::size_t index) const {
    CycleInfo info;
    if (chunks_.empty() || index >= heldCycles_) return info;
    std::size_t local = 0;
    const std::uint64_t number = chunks_.front().firstCycle + index;
    const Chunk* chunk = chunkOfCycle(number, local);
    const CycleRecord& r = chunk->cycles[local];
    info.number = number;
    info.start = r.start;
    info.edge = r.edge;
    info.warning = r.warning;
    return info;
}

const TimelineRecorder::Chunk* TimelineRecorder::chunkOfCycle(std::uint64_t number, std::size_t& local) const {
    // Chunks hold consecutive cycle numbers: the last chunk whose first cycle
    // is at or before `number`.
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), number,
                               [](std::uint64_t n, const Chunk& c) { return n < c.firstCycle; });
    if (it == chunks_.begin()) return nullptr;
    --it;
    local = static_cast<std::size_t>(number - it->firstCycle);
    if (local >= it->cycles.size()) return nullptr;
    return &*it;
}

std::size_t TimelineRecorder::chunkAt(std::int32_t t) const {
    std::size_t k = 0;
    for (std::size_t i = 1; i < chunks_.size(); ++i) {
        if (timeDiff(t, chunks_[i].startTime) >= 0) k = i;
        else break;
    }
    return k;
}

std::optional<std::size_t> TimelineRecorder::cycleIndexAt(std::int32_t t) const {
    if (heldCycles_ == 0) return std::nullopt;
    const Chunk& chunk = chunks_[chunkAt(t)];
    for (std::size_t i = chunk.cycles.size(); i-- > 0;) {
        const CycleRecord& r = chunk.cycles[i];
        if (timeDiff(t, r.start) < 0) continue;
        if (r.edge != CycleInfo::kOpen && timeDiff(t, r.edge) >= 0) return std::nullopt;
        return static_cast<std::size_t>(chunk.firstCycle + i - chunks_.front().firstCycle);
    }
    return std::nullopt;
}

void TimelineRecorder::decodeFrom(std::uint64_t number, const std::function<bool(const TimelineEvent&)>& f) const {
    std::size_t local = 0;
    if (chunkOfCycle(number, local) == nullptr) return;
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), number,
                               [](std::uint64_t n, const Chunk& c) { return n < c.firstCycle; });
    for (--it; it != chunks_.end(); ++it, local = 0) {
        const Chunk& c = *it;
        if (local >= c.cycles.size()) continue;
        const std::uint8_t* const bytes = c.bytes.data();
        Decoder d{bytes + c.cycles[local].offset, bytes + c.bytes.size(), c.cycles[local].start};
        // At each cycle's first byte the stream stands at the cycle's start
        // time, in a settle. An event and the marks before it never straddle
        // a cycle boundary.
        std::size_t next = local + 1;
        TimelineEvent e;
        while (true) {
            while (next < c.cycles.size() && d.p >= bytes + c.cycles[next].offset) {
                d.time = c.cycles[next].start;
                d.edge = false;
                ++next;
            }
            if (!d.next(e)) break;
            if (!f(e)) return;
        }
    }
}

std::uint64_t TimelineRecorder::lastCycleBefore(std::int32_t t) const {
    const std::size_t k = chunkAt(t);
    const Chunk& chunk = chunks_[k];
    for (std::size_t i = chunk.cycles.size(); i-- > 0;) {
        if (timeDiff(chunk.cycles[i].start, t) < 0) return chunk.firstCycle + i;
    }
    // t is at or before this chunk's start: the previous chunk's last cycle
    // ends at t, and its edge changes fall at t.
    if (k > 0) return chunk.firstCycle - 1;
    return chunk.firstCycle;
}

void TimelineRecorder::forEachEvent(std::int32_t from, std::int32_t to,
                                    const std::function<bool(const TimelineEvent&)>& f) const {
    if (heldCycles_ == 0 || timeDiff(to, from) < 0) return;
    // Times never decrease along the stream.
    decodeFrom(lastCycleBefore(from), [&](const TimelineEvent& e) {
        if (timeDiff(e.time, to) > 0) return false;
        if (timeDiff(e.time, from) < 0) return true;
        return f(e);
    });
}

bool TimelineRecorder::valuesAt(std::int32_t t, ValueTable& values) const {
    if (chunks_.empty() || timeDiff(t, firstTime()) < 0) return false;
    const Chunk& chunk = chunks_[chunkAt(t)];
    values = chunk.keyValues;
    if (chunk.cycles.empty()) return true;
    decodeFrom(chunk.firstCycle, [&](const TimelineEvent& e) {
        if (timeDiff(e.time, t) > 0) return false;
        if (e.kind == EventKind::Change || e.kind == EventKind::EdgeChange) values[valueIndex(e.component, e.slot)] = e.value;
        return true;
    });
    return true;
}

std::optional<std::int32_t> TimelineRecorder::valueAt(std::int32_t component, int slot, std::int32_t t) const {
    if (chunks_.empty() || component < 0 || component >= netlist_.count() || slot < 0 || slot >= kSlots ||
        timeDiff(t, firstTime()) < 0)
        return std::nullopt;
    const Chunk& chunk = chunks_[chunkAt(t)];
    std::int32_t value = chunk.keyValues[valueIndex(component, slot)];
    if (!chunk.cycles.empty()) {
        decodeFrom(chunk.firstCycle, [&](const TimelineEvent& e) {
            if (timeDiff(e.time, t) > 0) return false;
            if ((e.kind == EventKind::Change || e.kind == EventKind::EdgeChange) && e.component == component &&
                e.slot == slot)
                value = e.value;
            return true;
        });
    }
    return value;
}

std::vector<PendingEntry> TimelineRecorder::pendingAt(std::int32_t t) const {
    std::vector<PendingEntry> pending;
    if (chunks_.empty() || timeDiff(t, firstTime()) < 0) return pending;
    const Chunk& chunk = chunks_[chunkAt(t)];
    for (const PendingEntry& e : chunk.keyPending) {
        if (timeDiff(e.due, t) > 0) pending.push_back(e);
    }
    // A booking more than the longest delay ago has fallen due by t.
    std::int32_t from = timeAdd(t, -netlist_.maxDelayNs);
    if (timeDiff(from, chunk.startTime) < 0) from = chunk.startTime;
    forEachEvent(from, t, [&](const TimelineEvent& e) {
        if (e.kind == EventKind::Booking && e.taken && timeDiff(e.due(), t) > 0)
            pending.push_back({e.component, e.time, e.due()});
        return true;
    });
    return pending;
}

}  // namespace velatrix::trace
