// The SVG writer's number format and what it writes for one frame; the
// document's structure is checked by check_svg.py with an XML parser.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "datapath/Datapath.h"
#include "datapath/Machine.h"
#include "datapath/Schematic.h"
#include "kernel/Processor.h"
#include "support/Encode.h"
#include "trace/DatapathFrame.h"
#include "trace/PipelineChart.h"
#include "render/SchematicSvg.h"

namespace velatrix::trace {
namespace {

TEST(SchematicSvg, WritesValuesInTheChosenFormatWithoutLeadingZeros) {
    struct Case {
        std::int32_t value;
        const char* hex;
        const char* bin;
        const char* dec;
        const char* udec;
    };
    for (const Case& c : {Case{0, "0x0", "0b0", "0", "0"}, Case{28, "0x1C", "0b11100", "28", "28"},
                          Case{-1, "0xFFFFFFFF", "0b11111111111111111111111111111111", "-1", "4294967295"},
                          Case{INT32_MIN, "0x80000000", "0b10000000000000000000000000000000", "-2147483648",
                               "2147483648"}}) {
        EXPECT_EQ(formatValue(c.value, NumberFormat::Hexadecimal), c.hex);
        EXPECT_EQ(formatValue(c.value, NumberFormat::Binary), c.bin);
        EXPECT_EQ(formatValue(c.value, NumberFormat::Signed), c.dec);
        EXPECT_EQ(formatValue(c.value, NumberFormat::Unsigned), c.udec);
    }
}

// A count of `needle` in `text`.
int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(SchematicSvg, DrawsTheFrameItIsGiven) {
    using namespace encode;
    Processor p{standardNetlist()};
    PipelineChart chart;
    DatapathWatcher watcher(p, chart);
    ObserverList observers;
    observers.add(&chart);
    observers.add(&watcher);
    p.setObserver(&observers);
    const std::uint32_t words[] = {ri(ADD, 0, 5, 1), ri(ADD, 0, 7, 2), rr(ADD, 1, 2, 3), nop()};
    loadProgram(p, words, 4, nullptr, 0);
    watcher.captureAfterNanosecond(4 * 5 + 1);  // the second nanosecond of cycle 5
    p.run(5, 0);
    const schematic::Schematic s = schematic::buildSchematic(p);

    const std::string settled = schematicSvg(s, watcher.frame(p));
    EXPECT_NE(settled.find("<title>Velatrix datapath, after cycle 5 (time 25 ns)</title>"), std::string::npos);
    EXPECT_NE(settled.find(">MEM  8: add %r1, %r2, %r3</text>"), std::string::npos);
    EXPECT_NE(settled.find(">EX  12: add %r0, %r0, %r0</text>"), std::string::npos);
    EXPECT_EQ(occurrences(settled, "data-value="), static_cast<int>(s.nets.size()));
    // The third add's result, 5 + 7 with both operands forwarded.
    EXPECT_NE(settled.find("data-from=\"ALU\" data-slot=\"0\" data-value=\"0xC\""), std::string::npos);

    const DatapathFrame& mid = *watcher.captured();
    const std::string early = schematicSvg(s, mid, {NumberFormat::Signed, 10.0});
    EXPECT_NE(early.find("cycle 5, after the settle of nanosecond 2 of 5 (time 22 ns)"), std::string::npos);
    EXPECT_NE(early.find(">EX  8: add %r1, %r2, %r3</text>"), std::string::npos);
    EXPECT_NE(early.find(">values in signed decimal</text>"), std::string::npos);
    // The ALU takes 2 ns: its new result is due at 22; the old one, 7, shows.
    EXPECT_NE(early.find(">due 22</text>"), std::string::npos);
    EXPECT_NE(early.find("data-from=\"ALU\" data-slot=\"0\" data-value=\"7\""), std::string::npos);
    // Scaled by the unit: 236 x 125 grid units.
    EXPECT_NE(early.find("width=\"2360\" height=\"1250\" viewBox=\"0 0 236 125\""), std::string::npos);

    // Named, the strip says which moment it shows, in the words of the
    // editor's badges, and so does the caption; off, nothing of it is there.
    SvgOptions named;
    named.named = true;
    const std::string labelled = schematicSvg(s, watcher.frame(p), named);
    EXPECT_NE(labelled.find(">Cycle 6 begins:</text>"), std::string::npos);
    // Over the stage bands, not under them.
    EXPECT_GT(labelled.find("class=\"moment\""), labelled.rfind("class=\"band"));
    EXPECT_NE(labelled.find(">Velatrix datapath, cycle 6 begins (time 25 ns)</text>"), std::string::npos);
    EXPECT_NE(labelled.find(">MEM  8: add %r1, %r2, %r3</text>"), std::string::npos);
    named.numbers = NumberFormat::Signed;
    EXPECT_NE(schematicSvg(s, mid, named).find(">Cycle 5, 2 ns in:</text>"), std::string::npos);
    for (const std::string& plain : {settled, early}) {
        EXPECT_EQ(plain.find("class=\"moment\""), std::string::npos);
        EXPECT_EQ(plain.find(" begins"), std::string::npos);
    }
}

}  // namespace
}  // namespace velatrix::trace
