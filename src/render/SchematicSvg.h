#pragma once
// The datapath schematic with the values of one frame, as an SVG document.
//
// What it draws, in grid units scaled by SvgOptions::unit pixels:
//   - a band per stage, headed by the stage's instruction as disassembly
//     ("EX  8: add %r1, %r2, %r3", "EX  bubble", "MEM  -" for none yet);
//   - every symbol with its name (one <text> per component holding exactly
//     its name); the PC and each pipeline register slot with its value
//     inside the box (<text class="slot-value" data-component="IFID"
//     data-slot="1">);
//   - every net as one <path> (data-from, data-slot, data-value, and a
//     <title> that a browser shows on hover), with its value as a label where the layout
//     found room (nets out of the PC and the pipeline registers show their
//     values in the box instead); control lines in orange while nonzero
//     (active), grey and dashed while 0; the nets that changed in the
//     frame's nanosecond (or at its clock edge) on a yellow underlay;
//   - inputs tied to constants as the constant's value;
//   - a "due N" tag on every component with a pending evaluation, one per
//     due time (the Event Manager's own entries);
//   - a caption with the time and a legend;
//   - with SvgOptions::named, the moment above the stage strip.
// Values are written in the shortest form of the chosen number format of the
// tool windows, hexadecimal by default: "0x1C" (two's complement for a
// negative number, "0xFFFFFFFF"), "0b11100", "28", "-1", "4294967295".

#include <cstdint>
#include <string>
#include <string_view>

#include "datapath/Schematic.h"
#include "display/NumberText.h"
#include "trace/DatapathFrame.h"

namespace velatrix::trace {

// A value as a label: without the leading zeros that formatWord() keeps.
std::string formatValue(std::int32_t value, NumberFormat format);

// The Pipeline Registers window's label of a pipeline register's output
// slot, without the " : " ("PC+4"), or empty.
std::string slotLabel(std::string_view component, int slot);
// Whether a symbol shows its output slots' values inside it (the PC and the
// pipeline registers) rather than as labels on its wires.
bool showsSlotValues(const schematic::Box& box);
// A stage's heading: "EX  8: add %r1, %r2, %r3", "EX  bubble", "MEM  -".
std::string stageHeader(schematic::Stage stage, const StageInstruction& s);
// The frame's moment: "Velatrix datapath, cycle 3, after the settle of
// nanosecond 2 of 5 (time 12 ns)". Between cycles "after cycle 5", or with
// `named` in the words every view of the stages names it by (stagesMoment):
// "cycle 6 begins".
std::string frameCaption(const DatapathFrame& f, bool named = false);
// The stage strip's label with `named`: "Cycle 6 begins:", "Cycle 6, 2 ns in:".
std::string stripLabel(const DatapathFrame& f);

struct SvgOptions {
    NumberFormat numbers = NumberFormat::Hexadecimal;
    double unit = 10.0;  // pixels per grid unit
    // Names the moment the stage strip shows, as the editor's badges and
    // the Pipeline Registers captions do: a label above the strip
    // (<text class="moment">, stripLabel) and the caption's "cycle 6
    // begins". Off, the drawing is what `velatrix-cli run --svg` writes.
    bool named = false;
};

std::string schematicSvg(const schematic::Schematic& schematic, const DatapathFrame& frame,
                         const SvgOptions& options = {});

}  // namespace velatrix::trace
