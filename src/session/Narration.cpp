/*
 * Puts the state of a session into sentences after a command has run. narrationBefore takes a copy
 * of the registers and data words, and the two narrate functions set it against the session as it
 * stands afterwards. narrateCycles describes the last cycle from the pipeline chart,
 * narrateNanosecond the last nanosecond from the datapath frame, and both end with the changes
 * over the whole command. The snapshot therefore has to be taken before the command runs.
 */
#include "session/Narration.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kernel/Processor.h"
#include "render/StatisticsText.h"
#include "session/Session.h"
#include "trace/DatapathFrame.h"
#include "trace/PipelineChart.h"
#include "trace/Statistics.h"

namespace velatrix {
namespace {

constexpr std::array<const char*, PipelineChart::kStages> kStageWords = {"fetch", "decode", "execute", "memory",
                                                                          "write back"};
// At most this many changes are named; the rest are counted.
constexpr std::size_t kMostChanges = 8;

// The two marker values are tested first, since they are not addresses. Otherwise `held` is a byte
// address: with 5 words loaded, 16 is word 4 and has an instruction, while 20 is word 5 and lies
// past the program.
std::string stageText(const Session& session, std::uint16_t held) {
    if (held == PipelineChart::kEmpty) return "empty";
    if (held == PipelineChart::kBubble) return "a bubble";
    if (held / 4 >= session.loadedWords()) return "the word at " + std::to_string(held) + ", past the program";
    return session.instructionText(held) + " (address " + std::to_string(held) + ")";
}

// "%r3 from 0 to 12, word 8 from 0 to 12", at most kMostChanges named.
std::string changesSince(const Session& session, const NarrationBefore& before) {
    // Compares the two end points only, so a value that changed and changed back during the
    // command is not mentioned.
    const Session::State now = session.state();
    std::vector<std::string> changes;
    std::size_t count = 0;
    const auto note = [&](std::string what, std::int32_t from, std::int32_t to) {
        // `count` goes on past the limit while the list stops growing: 11 changes leave 8 named
        // and "and 3 more".
        if (++count <= kMostChanges)
            changes.push_back(what + " from " + std::to_string(from) + " to " + std::to_string(to));
    };
    for (std::size_t r = 0; r < now.registers.size() && r < before.registers.size(); ++r) {
        if (now.registers[r] != before.registers[r]) note("%r" + std::to_string(r), before.registers[r], now.registers[r]);
    }
    for (std::size_t w = 0; w < now.dataWords.size() && w < before.dataWords.size(); ++w) {
        // The index counts words and the text gives byte addresses, so index 2 is "the word at 8".
        if (now.dataWords[w] != before.dataWords[w])
            note("the word at " + std::to_string(4 * w), before.dataWords[w], now.dataWords[w]);
    }
    if (changes.empty()) return "No register or data word changed.";
    std::string text = "Changed: ";
    for (std::size_t k = 0; k < changes.size(); ++k) text += (k == 0 ? "" : ", ") + changes[k];
    if (count > changes.size()) text += ", and " + std::to_string(count - changes.size()) + " more";
    return text + ".";
}

}  // namespace

NarrationBefore narrationBefore(const Session& session) {
    const Session::State state = session.state();
    // Filled by position, so the order has to follow the fields of NarrationBefore.
    return {session.cycle(), state.timeNs, state.registers, state.dataWords};
}

std::string narrateCycles(const Session& session, const NarrationBefore& before) {
    if (session.loadedWords() < 0) return "Nothing is loaded: assemble and load a program first.";
    const PipelineChart* chart = session.chart();
    const std::uint64_t k = session.cycle();
    if (k == 0) return "No cycle has run since the load.";
    std::string text = "After cycle " + std::to_string(k) + " (" + std::to_string(session.processor().timeNs) + " ns";
    // Said only for more than one cycle: from 3 to 8 it reads "5 cycles run", from 7 to 8 nothing.
    // The test also keeps the unsigned subtraction from wrapping when the session now stands
    // before the snapshot.
    if (k > before.cycle + 1) text += ", " + std::to_string(k - before.cycle) + " cycles run";
    text += ").";
    // With no chart, or a cycle the chart can't give, the stages, stall and forwarding are left
    // out and the text goes straight to the changes.
    const std::optional<PipelineChart::Cycle> c = chart != nullptr ? chart->at(k) : std::nullopt;
    if (c) {
        text += " During it:";
        for (std::size_t s = 0; s < PipelineChart::kStages; ++s) {
            text += std::string(s == 0 ? " " : "; ") + kStageWords[s] + " " + stageText(session, c->stage[s]);
        }
        text += ".";
        const Processor& p = session.processor();
        if (const std::optional<Statistics::Stall> stall = Statistics::stallOf(*c, p)) {
            text += " Stall, " + stallSentence(*stall, p) + ".";
        }
        for (const ForwardedInto into :
             {ForwardedInto::AluA, ForwardedInto::AluB, ForwardedInto::StoreData, ForwardedInto::JumpTarget}) {
            // An empty sentence means nothing was forwarded into that operand, so one cycle can
            // add several of these sentences or none.
            if (const std::string f = forwardingSentence(*c, into, p); !f.empty()) text += " Forwarded: " + f + ".";
        }
        if (c->redirected()) text += " The fetch was redirected to a branch or jump target.";
        if (c->warned()) text += " Warning: the clock period is too short; events were still pending at the edge.";
    }
    return text + " " + changesSince(session, before);
}

std::string narrateNanosecond(const Session& session, const NarrationBefore& before) {
    if (session.loadedWords() < 0) return "Nothing is loaded: assemble and load a program first.";
    const Processor& p = session.processor();
    std::string text = "At " + std::to_string(p.timeNs) + " ns";
    // The frame is read only when the datapath is watched; without it the time and the changes are
    // all that is told.
    if (!session.datapathWatched()) return text + ". " + changesSince(session, before);
    const trace::DatapathFrame frame = session.datapathFrame();
    // The frame's cycle counts those already ended, so a nanosecond inside a cycle belongs to the
    // next one: cycle 4 with nanosecond 2 reads "nanosecond 2 of cycle 5".
    text += frame.nanosecond == 0 ? ", after the clock edge ending cycle " + std::to_string(frame.cycle)
                                  : ", nanosecond " + std::to_string(frame.nanosecond) + " of cycle " +
                                        std::to_string(frame.cycle + 1);
    std::vector<std::string> changed;
    std::size_t count = 0;
    for (std::size_t id = 0; id < frame.changed.size(); ++id) {
        if (frame.changed[id] == 0) continue;
        // Counted before it is skipped, so the "more" figure below stays right.
        if (++count > kMostChanges) continue;
        std::string values;
        // A component may have several output slots; only those that changed are given, joined as
        // in "4 and 9".
        for (int slot = 0; slot < Component::kSlots; ++slot) {
            if (!frame.changedSlot(static_cast<std::int32_t>(id), slot)) continue;
            values += (values.empty() ? "" : " and ") + std::to_string(frame.value(static_cast<std::int32_t>(id), slot));
        }
        changed.push_back(p.component(static_cast<std::int32_t>(id)).name + " to " + values);
    }
    if (changed.empty()) {
        text += ": no output changed.";
    } else {
        text += ": changed ";
        for (std::size_t k = 0; k < changed.size(); ++k) text += (k == 0 ? "" : ", ") + changed[k];
        if (count > changed.size()) text += ", and " + std::to_string(count - changed.size()) + " more";
        text += ".";
    }
    std::size_t pending = 0;
    // `due` holds several lists of evaluations, so their sizes are added up for the total.
    for (const std::vector<std::int32_t>& due : frame.due) pending += due.size();
    text += pending == 0   ? " Nothing is pending."
            : pending == 1 ? " 1 evaluation pending."
                           : " " + std::to_string(pending) + " evaluations pending.";
    return text + " " + changesSince(session, before);
}

}  // namespace velatrix
