// The line map: where the lines of the assembled text are after edits, and
// back. Checked against a plain model that keeps the original number of
// every line of the text.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "session/LineMap.h"

namespace velatrix {
namespace {

// The text as a list of original line numbers (-1: a line inserted since).
struct Model {
    std::vector<int> lines;
    explicit Model(int count) {
        for (int i = 0; i < count; ++i) lines.push_back(i);
    }
    void edit(int at, int removed, int inserted) {
        lines.erase(lines.begin() + at, lines.begin() + at + removed);
        lines.insert(lines.begin() + at, static_cast<std::size_t>(inserted), -1);
    }
    int now(int original) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == original) return static_cast<int>(i);
        }
        return -1;
    }
};

TEST(LineMap, TheEditsOfAnEditor) {
    struct Case {
        const char* what;
        int at, removed, inserted;
        std::vector<int> nowOf;  // where original lines 0..4 are now
    };
    const std::vector<Case> cases = {
        {"nothing", 0, 0, 0, {0, 1, 2, 3, 4}},
        {"a line inserted at the top", 0, 0, 1, {1, 2, 3, 4, 5}},
        {"two lines inserted before line 2", 2, 0, 2, {0, 1, 4, 5, 6}},
        {"line 1 removed", 1, 1, 0, {0, -1, 1, 2, 3}},
        {"lines 1 and 2 replaced by one", 1, 2, 1, {0, -1, -1, 2, 3}},
        {"line 3 replaced by three", 3, 1, 3, {0, 1, 2, -1, 6}},
    };
    for (const Case& c : cases) {
        LineMap map;
        map.edit(c.at, c.removed, c.inserted);
        for (int line = 0; line < 5; ++line) {
            EXPECT_EQ(map.now(line), c.nowOf[static_cast<std::size_t>(line)]) << c.what << ", line " << line;
            if (c.nowOf[static_cast<std::size_t>(line)] >= 0) {
                EXPECT_EQ(map.original(c.nowOf[static_cast<std::size_t>(line)]), line) << c.what;
            }
        }
        // Lines far below move with the rest.
        EXPECT_EQ(map.now(100000), 100000 + c.inserted - c.removed) << c.what;
    }
}

TEST(LineMap, InsertedLinesHaveNoOriginalAndResetForgetsTheEdits) {
    LineMap map;
    map.edit(0, 0, 1);
    EXPECT_EQ(map.original(0), -1);
    EXPECT_EQ(map.original(1), 0);
    EXPECT_EQ(map.now(-1), -1);
    EXPECT_EQ(map.original(-3), -1);
    map.edit(-1, 1, 1);  // refused: no line -1
    EXPECT_EQ(map.now(0), 1);
    map.reset();
    EXPECT_EQ(map.now(0), 0);
    EXPECT_EQ(map.original(0), 0);
}

TEST(LineMap, RandomEditsAgreeWithThePlainModel) {
    std::mt19937 random(29);
    for (int trial = 0; trial < 50; ++trial) {
        Model model(40);
        LineMap map;
        for (int step = 0; step < 60; ++step) {
            const int size = static_cast<int>(model.lines.size());
            const int at = std::uniform_int_distribution<int>(0, size)(random);
            const int removed = std::uniform_int_distribution<int>(0, std::min(3, size - at))(random);
            const int inserted = std::uniform_int_distribution<int>(0, 3)(random);
            model.edit(at, removed, inserted);
            map.edit(at, removed, inserted);
            for (int line = 0; line < 40; ++line) {
                ASSERT_EQ(map.now(line), model.now(line)) << "trial " << trial << " step " << step << " line " << line;
            }
            for (std::size_t line = 0; line < model.lines.size(); ++line) {
                ASSERT_EQ(map.original(static_cast<int>(line)), model.lines[line]) << "trial " << trial << " step " << step;
            }
        }
    }
}

TEST(LineMap, TypingLinesAtOnePlaceKeepsTheMapSmall) {
    // Ten thousand Enters in the same place: the runs merge where they meet,
    // so the map holds no more than after the first.
    LineMap map;
    for (int i = 0; i < 10000; ++i) map.edit(5 + i, 0, 1);
    EXPECT_EQ(map.runs(), 2u);
    EXPECT_EQ(map.now(4), 4);
    EXPECT_EQ(map.now(5), 10005);
    EXPECT_EQ(map.original(5), -1);
    EXPECT_EQ(map.original(10004), -1);
    EXPECT_EQ(map.original(10005), 5);
}

}  // namespace
}  // namespace velatrix
