#pragma once
// The run statistics as JSON, for `velatrix-cli run --stats` (--json,
// --jsonl) and the `check --json` report. The names are for scripts to rely
// on; docs/cli.md lists them.

#include <nlohmann/json.hpp>

namespace velatrix {
class Processor;
class Statistics;
}  // namespace velatrix

namespace velatrix::cli {

// The totals, every distinct stall and the profile by address. Instructions
// are disassembled from the processor's instruction memory.
nlohmann::ordered_json statisticsJson(const Statistics& stats, const Processor& processor);

// Per cache of the machine ("instruction", "data"): its configuration,
// accesses, hits, misses, miss rate, write-backs, words written through and
// stall cycles; {} for a machine without caches.
nlohmann::ordered_json cachesJson(const Processor& processor);

}  // namespace velatrix::cli
