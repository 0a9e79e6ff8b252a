#pragma once
// The expectation file of `velatrix-cli check`: what a graded program must
// leave behind. Three steps, each testable on its own:
//
//   parseExpectation(json text)         the file's own rules: keys, types,
//                                       ranges; labels stay names
//                                       (ExpectationParse.cpp)
//   resolveLabels(expectation, image)   label names -> addresses, from the
//                                       assembled program
//   evaluateExpectation(expectation, processor, outcome)
//                                       the checks, on the machine after the
//                                       run (both ExpectationCheck.cpp)
// and the seeded values of a starting state (SeededValues.cpp).
//
// parseExpectation never throws and accepts any bytes, so a fuzzer can call
// it directly.
//
// The file is one JSON object; every key is optional:
//   "until"              a label of the code section, or a decimal byte
//                        address (a JSON integer or a string of digits): the
//                        run ends with the cycle in which that instruction is
//                        in write-back
//   "maxCycles"          the cycle budget, default 100000
//   "nsPerCycle"         1..100, default 5
//   "registers"          {"%r3": 17, ...}, %r0..%r31
//   "words"              {"20": 17, "total": 5, ...}, by decimal byte address
//                        or data label
//   "bytes"              {"100": 72, ...}, likewise
//   "pc"                 the PC after the run
//   "noWarnings"         true: no cycle may end with the clock-period warning
//   "maxCyclesToFinish"  `until` must be reached within this many cycles
//   "maxCpi"             cycles per instruction completed, up to and with
//                        `until` in write-back, at most this (a JSON number
//                        above 0, such as 1.5)
//   "maxStallCycles"     stall cycles of the hazard unit up to `until`, at
//                        most this many
//   "maxInstructions"    instructions completed up to `until` (no-ops count)
//   "maxJumps"           jumps (call, jmpl) decided up to `until`
//   "maxMemoryWrites"    stores in the memory stage up to `until`
//   "icache", "dcache"   the machine of the case gets an instruction or a
//                        data cache of this description
//                        ("sets=16,ways=2,block=16,miss=10", docs/caches.md)
//   "maxMissRate"        {"data": 0.1, "instruction": 0.05}: the cache's
//                        misses / accesses up to `until`, at most this (0 to
//                        1); the cache must be given (here or by --icache,
//                        --dcache)
// The five counts (maxCyclesToFinish and the four above) may instead be
// "reference" or "reference+N": the model answer's count on the same
// starting state, plus N.
//   "labelsFrom"         "reference": the data labels of words, bytes and
//                        setWords are the model answer's, not the graded
//                        program's (a renamed data label changes nothing)
//   "feedback"           "detailed": grade's reports give the assembler's
//                        reasons once per submission and where an
//                        unfinished case's cycles went; "plain" (default)
// Values are whole numbers: 32-bit ones from -2147483648 to 4294967295
// (written signed or unsigned), bytes from -128 to 255.
//
// The starting state, set after the load and before the first cycle (in
// this order):
//   "initRegisters"      "random:SEED": %r1..%r31 from a seeded generator
//   "setRegisters"       {"%r1": 5, ...}, %r1..%r31
//   "setWords"           {"values": [3, -7, 12], "count": 3, "40": 9, ...}:
//                        a data label or decimal byte address, and a value,
//                        a list of consecutive words, or seeded ones:
//                        {"random": {"seed": 7, "min": -100, "max": 100,
//                        "count": 5, "perSubmission": true}}
// With "reference" (a model answer's source file, relative to the
// expectation file), "registers", "words" and "bytes" may be lists of names,
// ["%r3"], ["total"]: the values the model answer leaves there, run from the
// same starting state, are the expected ones.
//
// A graded case also has "name", "points" (a whole number, default 1) and
// "hidden" (true: reports show only whether it passed). A file with
// "cases": [{...}, ...] holds several; each case's keys replace the same
// keys at the top level, which are shared by every case. A file without
// "cases" is one case, so a file of the checks alone means what it always
// has.

#include <cstdint>
#include <optional>

#include "datapath/Caches.h"
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velatrix {
class Assembler;
class Processor;
}  // namespace velatrix

namespace velatrix::cli {

inline constexpr std::int32_t kDefaultMaxCycles = 100000;
// The last addresses of a word and of a byte in either memory (10000 bytes).
inline constexpr std::int32_t kLastWordAddress = 10000 - 4;
inline constexpr std::int32_t kLastByteAddress = 10000 - 1;

// A place named by a key of "words" or "bytes", or by "until".
struct ExpectedPlace {
    std::string key;            // as written in the file
    bool isLabel = false;       // the key is a label name, not digits
    std::int32_t address = -1;  // digits: the address; a label: once resolved
};

// A value as written: the number keeps its sign, so that the report shows
// the actual value the same way (signed, or unsigned when written above
// 2^31 - 1; a byte unsigned unless written negative).
struct RegisterExpectation {
    int number = 0;
    std::int64_t value = 0;
    bool fromReference = false;  // named in a list: the value is the model answer's
};

struct MemoryExpectation {
    ExpectedPlace place;
    std::int64_t value = 0;
    bool fromReference = false;
};

// "setRegisters": one register's starting value.
struct RegisterSetting {
    int number = 0;
    std::int64_t value = 0;
};

// Seeded values, the same for a seed on every machine. perSubmission mixes
// the submission's name into the seed, so that each student gets others.
//
// The count may be a range ("count": {"min": 1, "max": 8}): it is then
// drawn too, and "countTo" names the data label or address whose word gets
// it. "text": "abc..." draws count characters from those, "bytes": true
// count bytes from min..max (0..255); either is followed by the
// "terminator" byte (default 0), which never occurs before it, and packed
// into words, first character in the most significant byte.
struct RandomValues {
    std::uint64_t seed = 0;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int32_t count = 1;  // with countMax: the smallest count
    bool perSubmission = false;
    std::optional<std::int32_t> countMax{};
    std::optional<ExpectedPlace> countTo{};
    std::optional<std::string> text{};  // the characters to draw from
    bool bytes = false;
    std::int32_t terminator = 0;
    bool packed() const { return text || bytes; }
    // The words it may write: at most.
    std::int32_t maxWords() const {
        const std::int32_t n = countMax.value_or(count);
        return packed() ? (n + 1 + 3) / 4 : n;
    }
};

// "setWords": consecutive words from one place: given values or seeded ones.
struct WordSetting {
    ExpectedPlace place;
    std::vector<std::int64_t> values;
    std::optional<RandomValues> random;
    // The words it may write (at most, with a drawn count).
    std::int32_t count() const { return random ? random->maxWords() : static_cast<std::int32_t>(values.size()); }
};

// A count bound given as "reference" or "reference+N": the model answer's
// count plus `margin`, filled in once the model answer has run.
enum class Count { CyclesToFinish, StallCycles, Instructions, Jumps, MemoryWrites };
struct ReferenceBound {
    Count count = Count::CyclesToFinish;
    std::int32_t margin = 0;
};

struct Expectation {
    std::optional<ExpectedPlace> until;
    std::optional<std::int32_t> maxCycles;
    std::optional<std::int32_t> nsPerCycle;
    std::vector<RegisterExpectation> registers;  // in the file's order
    std::vector<MemoryExpectation> words;
    std::vector<MemoryExpectation> bytes;
    std::optional<std::int64_t> pc;
    bool noWarnings = false;
    std::optional<std::int32_t> maxCyclesToFinish;

    // The starting state.
    std::optional<std::uint64_t> initRegistersSeed;
    std::vector<RegisterSetting> setRegisters;
    std::vector<WordSetting> setWords;
    // "fillMemory": "random" or "random:SEED": before setWords, the data
    // memory past the program's own data is filled with seeded junk.
    std::optional<std::uint64_t> fillMemorySeed;

    bool lint = false;  // "lint": true: the program's lint warnings go in the feedback
    // "feedback": "detailed": the reports give the assembler's reasons once
    // per submission, and where an unfinished case's cycles went.
    bool detailedFeedback = false;

    // As a graded case.
    std::string name;
    std::int32_t points = 1;
    bool hidden = false;
    std::string reference;  // the model answer's path as written; empty: none
    // "harness": the teacher's driver, the graded file placed after its
    // "student:" line (docs/grading.md), which must be entered by the
    // driver's call and left by a jmpl; "preserved": registers that hold
    // when the graded code returns what they held when it was called.
    std::string harness;  // the driver's path as written; empty: none
    std::vector<int> preserved;

    // Statistics.
    std::optional<double> maxCpi;
    std::optional<std::int32_t> maxStallCycles;
    std::optional<std::int32_t> maxInstructions;
    std::optional<std::int32_t> maxJumps;
    std::optional<std::int32_t> maxMemoryWrites;
    // The machine ("machine": a name of the registry, empty for standard)
    // and its component delays ("delays": {"ALU": 4}).
    std::string machine;
    DelayChanges delays;
    // Caches: the machine's, and bounds on their miss rates.
    CacheChoice caches;
    std::optional<double> maxInstructionMissRate;
    std::optional<double> maxDataMissRate;
    std::vector<ReferenceBound> referenceBounds;  // which of the counts are the model answer's
    bool labelsFromReference = false;
    // Whether a check needs the run statistics.
    bool needsStatistics() const { return maxCpi || maxStallCycles || maxInstructions || maxJumps || maxMemoryWrites; }

    // The bound of a count, when the case has one.
    std::optional<std::int32_t>& bound(Count count);
    const std::optional<std::int32_t>& bound(Count count) const;

    bool takesReferenceValues() const;
    // The model answer runs for this case: values or bounds come from it.
    bool runsReference() const { return takesReferenceValues() || !referenceBounds.empty(); }
};

// An expectation file: one case, or the list under "cases".
struct ExpectationFile {
    bool hasCases = false;
    std::vector<Expectation> cases;  // at least one
};

struct ExpectationFileParse {
    std::optional<ExpectationFile> file;
    std::string error;
};

// Either an expectation or, when `expectation` is empty, a one-line message
// naming the problem.
struct ExpectationParse {
    std::optional<Expectation> expectation;
    std::string error;
};

// Reads the file's text. Fails on malformed JSON, a document that is not an
// object, an unknown or repeated key, a register outside %r0..%r31, a value
// that is not a whole number in range, an address outside the memories, and
// maxCyclesToFinish, maxCpi or maxStallCycles without until.
ExpectationParse parseExpectation(std::string_view json);

// Reads a whole file: the rules above, and for "cases" a non-empty list of
// objects whose names (default "case N") differ. Never throws.
ExpectationFileParse parseExpectationFile(std::string_view json);

// Gives every label key its address from the assembled image: "until" takes
// a code label, "words" and "bytes" take data labels (the first definition
// of the name in that section, as the assembler finds labels). Returns empty
// text, or the problem: a label that does not exist, one of the other
// section, or one whose address is outside the memory.
// "setWords" places take data labels too, and all their words must fit.
// With "labelsFrom": "reference", `dataLabels` (the model answer) gives the
// data labels instead.
std::string resolveLabels(Expectation& expectation, const Assembler& image, const Assembler* dataLabels = nullptr);

// The words a setting writes; seeded ones drawn for `submission`. With a
// drawn count, `drawnCount` gets it.
std::vector<std::int32_t> settingValues(const WordSetting& setting, std::string_view submission,
                                        std::int32_t* drawnCount = nullptr);

// %r1..%r31 filled from `seed` (index 0 unused, 0): the same seed gives the
// same values on every machine.
std::vector<std::int32_t> seededRegisterValues(std::uint64_t seed);

// The writes that set a case's starting state (labels resolved), in order:
// the seeded registers, "setRegisters", then "setWords". `submission` names
// the program for per-submission seeds.
// With fillMemory, `dataSize` (the program's data bytes) says where the
// junk starts. `shown` describes the seeded inputs, for a visible case's
// feedback ("values = 3, -7, 12").
struct StartingState {
    std::vector<std::pair<int, std::int32_t>> registers;           // %rN, value
    std::vector<std::pair<std::int32_t, std::int32_t>> words;      // address, value
    std::vector<std::string> shown;
};
StartingState startingState(const Expectation& expectation, std::string_view submission, std::int32_t dataSize = 0);

// Gives every value named by a list the one the model answer's machine holds
// (`reference` resolved against the model answer's image), and copies them
// into `expectation` (resolved against the graded program's image).
void takeReferenceValues(Expectation& expectation, const Expectation& reference, const Processor& referenceMachine);

// How the run went.
struct RunOutcome {
    std::int32_t cycles = 0;     // cycles run
    bool untilReached = false;   // meaningful with "until"
    std::int32_t warnings = 0;   // cycles that ended with the clock-period warning
    std::optional<double> cpi;   // with the statistics: none when nothing completed
    std::uint64_t stallCycles = 0;
    std::uint64_t completed = 0;  // with the statistics: instructions completed
    std::uint64_t jumps = 0;
    std::uint64_t memoryWrites = 0;
    // The caches' misses / accesses (none: no such cache, or no access).
    std::optional<double> instructionMissRate, dataMissRate;
    std::string setupError;  // a starting-state write the machine refused
    // With the statistics, for feedback: each distinct stall ("5 cycles:
    // load-use: ..."), and the instructions completed most often ("16 ld
    // %r2, 0, %r4: 199 times"), the busiest first.
    std::vector<std::string> stallReasons;
    std::vector<std::string> busiest;
    std::vector<std::string> inputs;  // the seeded inputs, as StartingState::shown
    // With a harness (HarnessCalls.h): the times the graded code was
    // entered, the wrong ways in or out and the first one's sentence.
    bool harnessed = false;
    std::int32_t calls = 0;
    std::int32_t wrongWays = 0;
    std::string wrongWay;
    // The "preserved" registers, in order: their values at a call and at
    // its return (the first call that changed one, else the last; no
    // return: the value at the call, or at the start when never called).
    struct Preserved {
        std::int32_t call = 0;  // from 1; 0: never called
        std::int32_t atCall = 0;
        std::optional<std::int32_t> atReturn;
    };
    std::vector<Preserved> preserved;
    std::uint64_t count(Count count) const;
};

// Gives every bound of `referenceBounds` the model answer's count (from its
// run's outcome) plus the margin.
void takeReferenceBounds(Expectation& expectation, const RunOutcome& referenceRun);

// One expectation and what the machine holds.
struct CheckResult {
    std::string item;  // "%r3", "word at 20", "byte at text (0)", "pc", "warnings", "cycles to finish"
    std::int64_t expected = 0;
    std::int64_t actual = 0;
    bool ok = false;
    bool atMost = false;  // expected is an upper bound (cycles to finish)
    // A decimal check (cpi): these hold the values, shown to 3 places.
    bool decimal = false;
    double expectedDecimal = 0;
    std::optional<double> actualDecimal{};
    std::string note{};  // after the expected value: "the model answer's 34 + 2"
    std::string message{};  // a check that is no number: what went wrong, in place of expected and got
};

// The checks, in this order: registers, preserved registers, the harness's
// call and return, words, bytes (each in the file's
// order), pc, warnings, cycles to finish, cpi, stall cycles, instructions
// completed, jumps, memory writes (the last six only when until was
// reached).
std::vector<CheckResult> evaluateExpectation(const Expectation& expectation, const Processor& processor,
                                             const RunOutcome& outcome);

// "%r3: expected 18, got 17", "cycles to finish: expected at most 40, got 52",
// "cpi: expected at most 1.500, got 1.714" (decimals to 3 places, or as
// many more as it takes to show two different numbers apart).
std::string describeFailure(const CheckResult& check);

}  // namespace velatrix::cli
