#pragma once
// LineMap: where the lines of a program's text went after edits. The lines
// of the program loaded (its breakpoints, the stage badges, the PC's line)
// are lines of the text as it was assembled; the student goes on editing.
// A front end reports each edit as "`removed` lines at line k were replaced
// by `inserted` lines" and the map answers both ways: where an original line
// is now, and which original line a line of today's text was.
//
// Kept as runs of original lines that moved together; an edit splits at most
// one run, so the map stays small however long the student types.

#include <cstdint>
#include <vector>

namespace velatrix {

class LineMap {
public:
    // Every line where it was (after Assemble).
    void reset();
    // At 0-based line `at` of the text now, `removed` lines were taken out and
    // `inserted` lines put in their place; the lines after them moved by
    // `inserted - removed`. Negative counts are treated as 0.
    void edit(int at, int removed, int inserted);
    // Where original line `line` is now; -1 when it was removed (or negative).
    int now(int line) const;
    // The original line that line `line` of the text now was; -1 when it was
    // inserted since (or negative).
    int original(int line) const;
    // Runs held: what the map costs.
    std::size_t runs() const { return runs_.size(); }

private:
    // Original lines [from, from + length) are now at [to, to + length); the
    // last run goes on for ever. Sorted by both `from` and `to`.
    struct Run {
        std::int64_t from;
        std::int64_t to;
        std::int64_t length;
    };
    static constexpr std::int64_t kForever = INT64_MAX / 4;
    std::vector<Run> runs_{Run{0, 0, kForever}};
};

}  // namespace velatrix
