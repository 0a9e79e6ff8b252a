/*
 * Turns output slot values into VCD text, one block per time at which something changed. VcdWriter
 * holds the current and the last written value of each declared variable, and flush() writes the
 * difference. Its callers write the header first, then set the starting values, then flush times
 * in ascending order, reporting a clock edge before the flush of its time. VcdStream feeds it from
 * observer calls during a run; writeVcd() feeds it from a recorder's cycles and events.
 */
#include "trace/Vcd.h"

#include <algorithm>
#include <ostream>

#include "trace/ClockTime.h"

namespace velatrix::trace {

namespace {

// Identifier codes: printable characters '!' to '~', base 94.
std::string identifier(std::size_t index) {
    // Digits come out lowest first: 0 gives "!", 93 gives "~", 94 gives "!" followed by a double
    // quote. The do-while lets index 0 still produce one character.
    std::string id;
    do {
        id.push_back(static_cast<char>('!' + index % 94));
        index /= 94;
    } while (index != 0);
    return id;
}

}  // namespace

std::string vcdScopeName(std::string_view componentName) {
    std::string name(componentName);
    for (char& c : name) {
        // A blank would end the name early in the $scope line, where tokens are separated by white
        // space.
        if (c == ' ' || c == '\t') c = '_';
    }
    return name;
}

VcdWriter::VcdWriter(std::ostream& out, const TraceNetlist& netlist, std::string_view version)
    : out_(out), netlist_(netlist), version_(version) {
    clockId_ = identifier(0);
    variableOf_.assign(static_cast<std::size_t>(netlist.count()) * kSlots, -1);
    // This order keeps the variables of one component adjacent and ascending by slot;
    // writeHeader() relies on it to open one scope per component.
    for (int c = 0; c < netlist.count(); ++c) {
        for (int k = 0; k < kSlots; ++k) {
            if (((netlist.part(c).readSlots >> k) & 1u) == 0) continue;
            variableOf_[valueIndex(c, k)] = static_cast<int>(variables_.size());
            // The + 1 skips code 0, which clk holds, so the first variable gets identifier(1).
            variables_.push_back({c, k, identifier(variables_.size() + 1)});
        }
    }
    current_.assign(variables_.size(), 0);
    written_.assign(variables_.size(), 0);
    dirtyFlag_.assign(variables_.size(), 0);
}

void VcdWriter::writeHeader() {
    out_ << "$version " << version_ << " $end\n"
         << "$comment clk is 1 at each clock edge and 0 from the next nanosecond on $end\n"
         << "$timescale 1 ns $end\n"
         << "$scope module velatrix $end\n"
         << "$var wire 1 " << clockId_ << " clk $end\n";
    std::size_t v = 0;
    for (int c = 0; c < netlist_.count(); ++c) {
        // v stands at the first undeclared variable, so a component that owns none gets no scope.
        if (v >= variables_.size() || variables_[v].component != c) continue;
        out_ << "$scope module " << vcdScopeName(netlist_.part(c).name) << " $end\n";
        for (; v < variables_.size() && variables_[v].component == c; ++v)
            out_ << "$var wire 32 " << variables_[v].id << " out" << variables_[v].slot << " $end\n";
        out_ << "$upscope $end\n";
    }
    out_ << "$upscope $end\n$enddefinitions $end\n";
}

bool VcdWriter::hasVariable(std::int32_t component, int slot) const {
    return component >= 0 && component < netlist_.count() && slot >= 0 && slot < kSlots &&
           variableOf_[valueIndex(component, slot)] >= 0;
}

void VcdWriter::set(std::int32_t component, int slot, std::int32_t value) {
    if (!hasVariable(component, slot)) return;
    const auto v = static_cast<std::size_t>(variableOf_[valueIndex(component, slot)]);
    current_[v] = value;
    // The flag keeps an index in dirty_ once, however often its slot changes within a time; the
    // last value set is the one flushed.
    if (dirtyFlag_[v] == 0) {
        dirtyFlag_[v] = 1;
        dirty_.push_back(static_cast<int>(v));
    }
}

void VcdWriter::setAll(const ValueTable& values) {
    // The table is indexed unchecked, so it must have an entry for every variable's component and
    // slot.
    for (const Variable& var : variables_) set(var.component, var.slot, values[valueIndex(var.component, var.slot)]);
}

void VcdWriter::writeValue(std::int32_t value, const std::string& id) {
    line_.clear();
    line_.push_back('b');
    // Shifting as unsigned gives a negative value its two's complement bits: -1 becomes 32 ones.
    // The scan stops at bit 0, so 0 is still written as "b0".
    const auto u = static_cast<std::uint32_t>(value);
    int bit = 31;
    while (bit > 0 && ((u >> bit) & 1u) == 0) --bit;
    for (; bit >= 0; --bit) line_.push_back(((u >> bit) & 1u) != 0 ? '1' : '0');
    line_.push_back(' ');
    line_ += id;
    line_.push_back('\n');
    out_ << line_;
}

void VcdWriter::flush(std::int32_t t) {
    const int clock = edge_ ? 1 : 0;
    // An edge counts for one flush only; the next flush without a clockEdge() call takes clk back
    // to 0.
    edge_ = false;
    if (clockWritten_ < 0) {
        out_ << '#' << t << "\n$dumpvars\n" << clock << clockId_ << '\n';
        for (std::size_t v = 0; v < variables_.size(); ++v) {
            writeValue(current_[v], variables_[v].id);
            written_[v] = current_[v];
        }
        out_ << "$end\n";
        clockWritten_ = clock;
    } else {
        // In declaration order, so the text does not depend on the order of
        // the changes within the time.
        std::sort(dirty_.begin(), dirty_.end());
        bool stamped = false;
        // The time line is written just before the first change, so a time without changes leaves
        // no text.
        auto stamp = [&] {
            if (!stamped) out_ << '#' << t << '\n';
            stamped = true;
        };
        if (clock != clockWritten_) {
            stamp();
            out_ << clock << clockId_ << '\n';
            clockWritten_ = clock;
        }
        for (const int i : dirty_) {
            const auto v = static_cast<std::size_t>(i);
            // A slot that went 5, 7, 5 within one time is dirty but equals what was written, so it
            // is skipped.
            if (current_[v] == written_[v]) continue;
            stamp();
            writeValue(current_[v], variables_[v].id);
            written_[v] = current_[v];
        }
    }
    // Runs after the first dump too, since the starting values were also marked dirty by set().
    for (const int i : dirty_) dirtyFlag_[static_cast<std::size_t>(i)] = 0;
    dirty_.clear();
}

VcdStream::VcdStream(std::ostream& out, std::string version) : out_(out), version_(std::move(version)) {}

VcdStream::~VcdStream() = default;

void VcdStream::start(const Processor& processor) {
    // One dump describes one netlist from one start on; a second load starts
    // nothing new (its time would go back to 0).
    if (writer_) return;
    // Must be filled before the writer is made: the writer keeps a reference to netlist_ and
    // builds its variables from it at once.
    netlist_ = TraceNetlist::of(processor);
    VcdWriter& w = writer_.emplace(out_, netlist_, version_);
    w.writeHeader();
    for (int c = 0; c < netlist_.count(); ++c) {
        for (int k = 0; k < kSlots; ++k) w.set(c, k, processor.component(c).out(k));
    }
    // The starting values are held back, so a first settle at this same time is merged into the
    // initial dump.
    pendingTime_ = processor.timeNs;
    unflushed_ = true;
}

void VcdStream::finish() {
    if (!writer_ || !unflushed_) return;
    writer_->flush(pendingTime_);
    unflushed_ = false;
}

void VcdStream::onNanosecondStart(const Processor& p, std::int32_t t) {
    if (!writer_) start(p);
    // After an edge at 20, a settle starting at 20 flushes nothing here, and the end of that
    // nanosecond writes both with clk at 1. A settle at another time first writes what was pending
    // under its own time.
    if (unflushed_ && t != pendingTime_) writer_->flush(pendingTime_);
    pendingTime_ = t;
    unflushed_ = true;
}

void VcdStream::onOutputChange(std::int32_t componentId, int slot, std::int32_t value, std::int32_t) {
    if (!writer_) return;
    writer_->set(componentId, slot, value);
    unflushed_ = true;
}

void VcdStream::onNanosecondEnd(const Processor&, std::int32_t t) {
    if (!writer_) return;
    writer_->flush(t);
    unflushed_ = false;
}

void VcdStream::onClockEdge(const Processor&, std::int32_t t, bool) {
    if (!writer_) return;
    writer_->clockEdge();
    // Left unflushed because the next settle may share this time; finish() writes it when none
    // follows.
    pendingTime_ = t;
    unflushed_ = true;
}

bool writeVcd(const TimelineRecorder& recorder, std::ostream& out, std::int32_t from, std::int32_t to,
              std::string_view version) {
    if (!recorder.started()) return false;
    if (timeDiff(from, recorder.firstTime()) < 0) from = recorder.firstTime();
    if (timeDiff(to, recorder.lastTime()) > 0) to = recorder.lastTime();
    // A window that is reversed after clipping shrinks to the single time `from`.
    if (timeDiff(to, from) < 0) to = from;

    std::vector<std::int32_t> edges;
    for (std::size_t i = 0; i < recorder.cycleCount(); ++i) {
        const CycleInfo c = recorder.cycle(i);
        if (c.closed() && timeDiff(c.edge, from) >= 0 && timeDiff(to, c.edge) >= 0) edges.push_back(c.edge);
    }
    std::size_t nextEdge = 0;

    VcdWriter w(out, recorder.netlist(), version);
    w.writeHeader();
    ValueTable values;
    // These values already include every change up to `from`, which is why the events below are
    // read from one nanosecond later.
    recorder.valuesAt(from, values);
    w.setAll(values);
    // nextEdge only moves forward, so the times must be passed in ascending order.
    auto endTime = [&](std::int32_t t) {
        while (nextEdge < edges.size() && timeDiff(edges[nextEdge], t) < 0) ++nextEdge;
        if (nextEdge < edges.size() && edges[nextEdge] == t) w.clockEdge();
        w.flush(t);
    };
    endTime(from);
    // Counted in steps from `from`, so a window that ends at the clock's
    // largest value ends too.
    const std::int32_t steps = timeDiff(to, from);
    std::int32_t ended = 0;  // the times from + 1 .. from + ended are written
    auto endUntil = [&](std::int32_t last) {
        // Every nanosecond is ended, even one without events, because clk has to fall one after an
        // edge.
        for (; ended < last; ++ended) endTime(timeAdd(from, ended + 1));
    };
    if (steps > 0) {
        recorder.forEachEvent(timeAdd(from, 1), to, [&](const TimelineEvent& e) {
            // Ends the times before the event's own, which stays open for further events. With
            // `from` 100 and an event at 103, this ends 101 and 102; a second event at 103 ends
            // nothing more.
            endUntil(timeDiff(e.time, from) - 1);
            if (e.kind == EventKind::Change || e.kind == EventKind::EdgeChange) w.set(e.component, e.slot, e.value);
            return true;
        });
    }
    // Ends the last event's time and the quiet stretch after it, up to `to`.
    endUntil(steps);
    return true;
}

}  // namespace velatrix::trace
