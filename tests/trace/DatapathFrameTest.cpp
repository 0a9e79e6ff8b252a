// DatapathWatcher: the instruction in each stage (from the pipeline chart),
// the slots that changed in the latest nanosecond or at the clock edge, the
// pending evaluations, and the frame taken right after the settle of a chosen
// nanosecond.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datapath/Datapath.h"
#include "datapath/Machine.h"
#include "kernel/Observer.h"
#include "kernel/Processor.h"
#include "support/Encode.h"
#include "trace/DatapathFrame.h"
#include "trace/PipelineChart.h"

namespace velatrix::trace {
namespace {

using namespace encode;
using Kind = StageInstruction::Kind;

// The forwarding example: dependent adds, a store, a load and a load-use.
const std::vector<std::uint32_t> kForwarding = {ri(ADD, 0, 5, 1), ri(ADD, 0, 7, 2), rr(ADD, 1, 2, 3),
                                                st(0, 8, 3),      ld(0, 8, 4),      ri(ADD, 4, 1, 5),
                                                branch(BA, -1),   nop()};

void load(Processor& p, const std::vector<std::uint32_t>& words) {
    loadProgram(p, words.data(), static_cast<std::int32_t>(words.size()), nullptr, 0);
}

// A processor with a pipeline chart and a watcher attached, in that order,
// and room for more observers after them.
struct Watched {
    Processor p{standardNetlist()};
    PipelineChart chart;
    DatapathWatcher watcher{p, chart};
    ObserverList observers;
    Watched() {
        observers.add(&chart);
        observers.add(&watcher);
        p.setObserver(&observers);
    }
};

// "16", "b" (bubble), "-" (empty) for each stage.
std::vector<std::string> stages(const DatapathFrame& f) {
    std::vector<std::string> out;
    for (const StageInstruction& s : f.stages)
        out.push_back(s.kind == Kind::Empty ? "-" : s.kind == Kind::Bubble ? "b" : std::to_string(s.address));
    return out;
}

TEST(DatapathWatcher, FollowsEachInstructionThroughTheStagesWithTheStallBubble) {
    Watched w;
    Processor& p = w.p;
    const DatapathWatcher& watcher = w.watcher;
    load(p, kForwarding);
    p.run(3, 0);  // cycles before the load starts: stale state must not leak into the stages
    load(p, kForwarding);
    // After k clock edges: IF, ID, EX, MEM, WB. The load at 16 meets the
    // add that reads its register at edge 7: ID and IF hold, EX gets a bubble.
    const std::vector<std::vector<std::string>> expected = {
        {"0", "-", "-", "-", "-"},        {"4", "0", "-", "-", "-"},       {"8", "4", "0", "-", "-"},
        {"12", "8", "4", "0", "-"},       {"16", "12", "8", "4", "0"},     {"20", "16", "12", "8", "4"},
        {"24", "20", "16", "12", "8"},    {"24", "20", "b", "16", "12"},   {"28", "24", "20", "b", "16"},
        {"24", "28", "24", "20", "b"},
    };
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (k > 0) p.run(1, 0);
        const DatapathFrame f = watcher.frame(p);
        EXPECT_EQ(stages(f), expected[k]) << "after " << k << " cycles";
        EXPECT_EQ(f.cycle, k);
        EXPECT_EQ(f.nanosecond, 0);
        // What the registers hold agrees: IFID and IDEX carry address + 4,
        // and a bubble has no control word.
        if (f.stages[1].kind == Kind::Instruction) {
            EXPECT_EQ(p.component(dp::IFID).out(0), f.stages[1].address + 4);
        }
        if (f.stages[2].kind == Kind::Instruction) {
            EXPECT_EQ(p.component(dp::IDEX).out(3), f.stages[2].address + 4);
        }
        if (f.stages[2].kind == Kind::Bubble) {
            EXPECT_EQ(p.component(dp::IDEX).out(0) | p.component(dp::IDEX).out(1) | p.component(dp::IDEX).out(2), 0);
        }
    }
    const DatapathFrame f = watcher.frame(p);
    EXPECT_EQ(f.stages[2].text, "ba L24");
    EXPECT_EQ(f.stages[3].text, "add %r4, 1, %r5");
    EXPECT_EQ(f.stages[2].word, static_cast<std::uint32_t>(kForwarding[6]));
}

// Checks every frame of a run against its own record of the observer calls.
class Checker final : public Observer {
public:
    explicit Checker(const DatapathWatcher& w) : watcher_(w) {}

    void onNanosecondStart(const Processor&, std::int32_t) override { changes_.clear(); }
    void onOutputChange(std::int32_t id, int slot, std::int32_t, std::int32_t) override {
        changes_.insert({id, slot});
    }
    void onNanosecondEnd(const Processor& p, std::int32_t t) override {
        const DatapathFrame f = watcher_.frame(p);
        EXPECT_EQ(f.nanosecond, t % p.nsPerCycle + 1) << t;
        EXPECT_EQ(changedIn(f), changes_) << "nanosecond at " << t;
        std::set<std::pair<int, int>> pending;  // (component, due)
        for (const PendingEvent& e : p.events.entries)
            if (e.active != 0) pending.insert({e.componentId, e.time});
        std::set<std::pair<int, int>> shown;
        for (std::size_t id = 0; id < f.due.size(); ++id)
            for (std::int32_t due : f.due[id]) shown.insert({static_cast<int>(id), due});
        EXPECT_EQ(shown, pending) << t;
        anyChange_ = anyChange_ || !changes_.empty();
        changes_.clear();  // the edge's changes come next
    }
    void onClockEdge(const Processor& p, std::int32_t t, bool) override {
        const DatapathFrame f = watcher_.frame(p);
        EXPECT_EQ(f.nanosecond, 0);
        EXPECT_EQ(changedIn(f), changes_) << "clock edge at " << t;
        ++edges_;
    }
    int edges() const { return edges_; }
    bool anyChange() const { return anyChange_; }

private:
    static std::set<std::pair<int, int>> changedIn(const DatapathFrame& f) {
        std::set<std::pair<int, int>> out;
        for (std::size_t id = 0; id < f.changed.size(); ++id)
            for (int k = 0; k < 15; ++k)
                if (f.changedSlot(static_cast<std::int32_t>(id), k)) out.insert({static_cast<int>(id), k});
        return out;
    }

    const DatapathWatcher& watcher_;
    std::set<std::pair<int, int>> changes_;
    int edges_ = 0;
    bool anyChange_ = false;
};

TEST(DatapathWatcher, ChangedSlotsAndPendingEvaluationsAreThoseOfTheLatestNanosecondOrEdge) {
    Watched w;
    Processor& p = w.p;
    Checker checker(w.watcher);
    w.observers.add(&checker);  // the watcher hears each call first
    load(p, kForwarding);
    p.run(12, 0);
    EXPECT_EQ(checker.edges(), 12);
    EXPECT_TRUE(checker.anyChange());
}

TEST(DatapathWatcher, SyncForgetsTheChangesAfterTheMachineWasSetFromOutside) {
    Watched w;
    load(w.p, kForwarding);
    w.p.run(2, 0);
    ASSERT_NE(w.watcher.frame(w.p).changed, std::vector<std::uint32_t>(49, 0u));  // the edge published
    w.watcher.sync(w.p, 3);
    const DatapathFrame f = w.watcher.frame(w.p);
    EXPECT_EQ(f.changed, std::vector<std::uint32_t>(49, 0u));
    EXPECT_EQ(f.nanosecond, 3);
    EXPECT_EQ(stages(f), (std::vector<std::string>{"8", "4", "0", "-", "-"}));
}

TEST(DatapathWatcher, CapturesTheFrameRightAfterTheChosenNanosecond) {
    // The Event Manager after the first nanosecond of the first cycle shows
    // "Instruction Memory ,2" and "IFID ,1"; the instruction word arrives in
    // the third.
    struct Case {
        std::int32_t t;
        std::int32_t instruction;  // Instruction Memory output 0
        std::vector<std::int32_t> imDue;
        bool imChanged;
    };
    for (const Case& c : {Case{0, 0, {2}, false}, Case{1, 0, {2}, false},
                          Case{2, static_cast<std::int32_t>(kForwarding[0]), {}, true}}) {
        Watched w;
        Processor& p = w.p;
        DatapathWatcher& watcher = w.watcher;
        load(p, kForwarding);
        watcher.captureAfterNanosecond(c.t);
        p.run(2, 0);
        ASSERT_TRUE(watcher.captured().has_value()) << c.t;
        const DatapathFrame& f = *watcher.captured();
        EXPECT_EQ(f.timeNs, c.t + 1);
        EXPECT_EQ(f.nanosecond, c.t + 1);
        EXPECT_EQ(f.cycle, 0u);
        EXPECT_EQ(f.value(dp::InstructionMemory, 0), c.instruction) << c.t;
        EXPECT_EQ(f.due[dp::InstructionMemory], c.imDue) << c.t;
        EXPECT_EQ(f.changedSlot(dp::InstructionMemory, 0), c.imChanged) << c.t;
        if (c.t == 0) {
            EXPECT_EQ(f.due[dp::IFID], std::vector<std::int32_t>{1});
        }
        EXPECT_EQ(stages(f), (std::vector<std::string>{"0", "-", "-", "-", "-"}));
        // The run went on: the live frame is two cycles on.
        EXPECT_EQ(watcher.frame(p).cycle, 2u);
    }
}

}  // namespace
}  // namespace velatrix::trace
