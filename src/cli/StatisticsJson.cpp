/*
 * Turns the counters of a run into one ordered JSON document, whose keys keep the order in which
 * they are inserted here. statisticsJson writes the totals first, then the list of distinct
 * stalls, then a profile by address, and takes the cache section from cachesJson. Counts come from
 * Statistics, while instruction texts are disassembled from the processor's instruction memory as
 * it stands at the time of the call. Some keys appear only when they apply, so a reader has to
 * allow for their absence.
 */
#include "cli/StatisticsJson.h"

#include <string>

#include "assembler/Disassembler.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"
#include "trace/Statistics.h"
#include "render/StatisticsText.h"

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;

// Gives JSON null for an address that holds() refuses, before memory is read, so a stall's
// producer or consumer can be null in the output.
Json instructionAt(const Processor& p, std::uint16_t address) {
    if (!PipelineChart::Cycle::holds(address)) return nullptr;
    const auto word = static_cast<std::uint32_t>(instructionMemory(p).readWord(address));
    return Json{{"address", address}, {"instruction", disassemble(word, address)}};
}

// A rate without a value becomes null instead of 0, and its key stays in the document.
Json optionalNumber(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json cachesJson(const Processor& p) {
    Json caches = Json::object();
    // The order of this list puts "instruction" before "data". A cache the machine lacks is a null
    // pointer and is skipped; with neither, the result stays the empty object made above, not
    // null.
    for (const Cache* c : {instructionCache(p), dataCache(p)}) {
        if (c == nullptr) continue;
        const Cache::Counters& k = c->counters();
        caches[c->role() == Cache::Role::Instruction ? "instruction" : "data"] = {
            {"config", c->config().text()},   {"accesses", k.accesses},
            {"hits", k.hits},                 {"misses", k.misses},
            {"missRate", optionalNumber(k.missRate())}, {"writeBacks", k.writeBacks},
            {"writeThroughs", k.writeThroughs}, {"stallCycles", k.stallCycles}};
    }
    return caches;
}

namespace {

}  // namespace

Json statisticsJson(const Statistics& stats, const Processor& p) {
    const Statistics::Totals& t = stats.totals();
    const Statistics::Forwarded& f = t.forwarded;
    Json doc;
    // Left out when counting began at 0.
    if (stats.countedFrom() > 0) doc["countedFrom"] = stats.countedFrom();
    doc["cycles"] = t.cycles;
    doc["instructionsCompleted"] = t.completed;
    doc["cpi"] = optionalNumber(t.cpi());
    doc["ipc"] = optionalNumber(t.ipc());
    doc["stallCycles"] = t.stallCycles;
    const bool caches = instructionCache(p) != nullptr || dataCache(p) != nullptr;
    // Index and cause are paired by hand here and in the two lines that follow, so a change to the
    // order of stallsByCause must be repeated in this function. These three keys are written even
    // when their count is 0.
    doc["stallsByCause"] = {{causeKey(Statistics::Cause::LoadUse), t.stallsByCause[0]},
                            {causeKey(Statistics::Cause::ImmediateBits), t.stallsByCause[1]},
                            {causeKey(Statistics::Cause::Unsettled), t.stallsByCause[2]}};
    // Depends on the machine having a cache, not on the count, so a run without misses still
    // reports 0.
    if (caches) doc["stallsByCause"][causeKey(Statistics::Cause::CacheMiss)] = t.stallsByCause[3];
    // The machines of their own: only where they happen.
    if (t.stallsByCause[4] != 0) doc["stallsByCause"][causeKey(Statistics::Cause::ReadAfterWrite)] = t.stallsByCause[4];
    if (t.staleReads != 0) {
        doc["staleReads"] = Json::array();
        // Stale reads reuse the StallCount type: its cycles member is written out as the number of
        // times.
        for (const Statistics::StallCount& s : stats.staleReads())
            doc["staleReads"].push_back({{"times", s.cycles},
                                         {"register", s.stall.reg},
                                         {"producer", s.stall.producer},
                                         {"consumer", s.stall.consumer},
                                         {"text", staleReadSentence(s.stall, p)}});
    }
    doc["bubbles"] = t.bubbles;
    doc["branches"] = {{"taken", t.branchesTaken}, {"notTaken", t.branchesNotTaken}};
    doc["jumps"] = t.jumps;
    doc["delaySlots"] = t.delaySlots;
    doc["forwarded"] = {{"aluA", {{"mem", f.aluAFromMem}, {"wb", f.aluAFromWb}}},
                        {"aluB", {{"mem", f.aluBFromMem}, {"wb", f.aluBFromWb}}},
                        {"storeData", {{"wb", f.storeDataFromWb}}},
                        {"jumpTarget", {{"ex", f.jumpTargetFromEx}, {"mem", f.jumpTargetFromMem},
                                        {"memLoad", f.jumpTargetFromMemLoad}}},
                        {"total", f.total()}};
    doc["memoryReads"] = t.memoryReads;
    doc["memoryWrites"] = t.memoryWrites;
    doc["warnings"] = t.warnings;
    if (caches) doc["caches"] = cachesJson(p);

    Json stalls = Json::array();
    for (const Statistics::StallCount& s : stats.stalls()) {
        // For a miss, reg tells which cache missed and is no register number, so "register" is
        // null and the value is decoded into "cache" below.
        const bool miss = s.stall.cause == Statistics::Cause::CacheMiss;
        Json entry = {{"cause", causeKey(s.stall.cause)},
                      {"register", s.stall.cause == Statistics::Cause::Unsettled || miss
                                       ? Json(nullptr)
                                       : Json("%r" + std::to_string(s.stall.reg))},
                      {"producer", instructionAt(p, s.stall.producer)},
                      {"consumer", instructionAt(p, s.stall.consumer)},
                      {"cycles", s.cycles}};
        if (miss) entry["cache"] = s.stall.reg == Statistics::kDataCacheMiss ? "data" : "instruction";
        stalls.push_back(std::move(entry));
    }
    doc["stalls"] = std::move(stalls);

    Json profile = Json::array();
    // The counter is wider than the 16-bit address on purpose: a 16-bit one would wrap from 65532
    // to 0 and never reach a limit of 65536.
    for (std::uint32_t a = 0; a < stats.addressLimit(); a += 4) {
        const auto address = static_cast<std::uint16_t>(a);
        const Statistics::Line l = stats.line(address);
        // Addresses with nothing counted are left out, so the profile can have gaps between
        // addresses.
        if (!l.any()) continue;
        // Were this null, the assignments below would turn it into an object without "address" and
        // "instruction".
        Json entry = instructionAt(p, address);
        entry["completed"] = l.completed;
        entry["stallCycles"] = l.stallCycles;
        entry["stallsCaused"] = l.stallsCaused;
        entry["forwarded"] = l.forwarded;
        if (caches) entry["cacheMisses"] = l.cacheMisses;
        profile.push_back(std::move(entry));
    }
    doc["profile"] = std::move(profile);
    return doc;
}

}  // namespace velatrix::cli
