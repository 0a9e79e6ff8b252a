/*
 * Turns one datapath frame into a complete SVG document, returned as a string. The Schematic
 * supplies the geometry, the DatapathFrame the values, changes and pending evaluations, and the
 * options the scale, the number format and the wording; nothing is kept between calls.
 * schematicSvg writes the groups in paint order (stage bands, wires, symbols, values, legend), so
 * a later group covers an earlier one. The small functions before it build the texts: coordinates,
 * register labels, stage headers, captions and formatted values. They return plain text, which has
 * to pass through escape() before it enters the markup wherever it can hold markup characters.
 */
#include "render/SchematicSvg.h"

#include "render/PipelineChartText.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string_view>

#include "display/NumberText.h"
#include "display/StateText.h"

namespace velatrix::trace {

using namespace schematic;

namespace {

// Room below the grid for the caption and the legend, in grid units.
constexpr double kFooter = 5.0;
// In grid units, like the other font sizes here, because the viewBox makes one user unit equal one
// grid unit.
constexpr double kSlotLabelSize = 0.55;

// A coordinate with at most two decimals, no locale: the value rounded to
// hundredths, written from that whole number of hundredths, trailing zeros
// of the fraction dropped ("12.5", "3", "-0.25"; never "-0").
std::string num(double v) {
    // llround rounds halves away from zero. A value such as -0.004 becomes 0 here, before the sign
    // is looked at, which is what keeps "-0" from appearing. The value must be finite and its
    // hundredths must fit a long long.
    const long long hundredths = std::llround(v * 100.0);
    // The negation is done in unsigned arithmetic so that even the most negative long long has a
    // defined magnitude.
    const unsigned long long magnitude =
        hundredths < 0 ? 0ULL - static_cast<unsigned long long>(hundredths) : static_cast<unsigned long long>(hundredths);
    std::string text = hundredths < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    const unsigned long long fraction = magnitude % 100;
    if (fraction != 0) {
        // The tens digit is written even when it is 0, the last digit only when it is not: 12.05
        // has fraction 5 and gives ".05", 12.5 has fraction 50 and gives ".5".
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

// Covers both quote characters as well, so the result fits element text and quoted attributes
// alike. The input is read once and byte by byte: an ampersand that was just written is not
// escaped again, and multi-byte UTF-8 characters pass through unchanged.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// The return after the switch answers for a value outside the enumeration.
const char* anchorName(Anchor a) {
    switch (a) {
        case Anchor::Start: return "start";
        case Anchor::Middle: return "middle";
        case Anchor::End: return "end";
    }
    return "start";
}

}  // namespace

// The Pipeline Registers window's label of a slot, without " : ", or empty.
std::string slotLabel(std::string_view component, int slot) {
    // An empty result means that no register of that name has that slot, or that its label held
    // nothing but spaces and colons. Callers use this emptiness as a test, not only as text.
    for (const PipelineRegisterLayout& reg : pipelineRegisterLayout()) {
        if (reg.name != component) continue;
        for (const PipelineSlotLabel& s : reg.slots) {
            if (s.slot != slot) continue;
            // Trimming moves only the end of the view; the string is copied once the label is
            // final. "PC : " would become "PC".
            std::string_view label = s.label;
            while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.remove_suffix(1);
            return std::string(label);
        }
    }
    return {};
}

// Slot 0 stands for the whole register: a tall box counts only if the layout gives that slot a
// label. The answer decides the box's fill class, whether values are printed inside it, and
// whether its outgoing wires go without a value label, so these three stay consistent.
bool showsSlotValues(const schematic::Box& box) {
    return box.symbol == Symbol::TallBox && !slotLabel(box.name, 0).empty();
}

// The text is not escaped, and the disassembly comes from the frame as it is, so the caller must
// escape it.
std::string stageHeader(schematic::Stage stage, const StageInstruction& s) {
    std::string text(stageName(stage));
    text += "  ";
    switch (s.kind) {
        case StageInstruction::Kind::Empty: text += "-"; break;
        case StageInstruction::Kind::Bubble: text += "bubble"; break;
        case StageInstruction::Kind::Instruction:
            text += std::to_string(s.address) + ": " + s.text;
            break;
    }
    return text;
}

// f.cycle counts finished cycles and stagesMoment adds one: cycle 5 at nanosecond 0 gives "Cycle 6
// begins:", at nanosecond 2 "Cycle 6, 2 ns in:".
std::string stripLabel(const DatapathFrame& f) { return stagesMoment(f.cycle, f.nanosecond) + ":"; }

// At nanosecond 0 the same frame can be told in two ways. With f.cycle = 5, `named` gives "cycle 6
// begins", otherwise "after cycle 5"; with f.cycle = 0 the latter becomes "as loaded". Inside a
// cycle both use the cycle under way, f.cycle + 1.
std::string frameCaption(const DatapathFrame& f, bool named) {
    std::string text = "Velatrix datapath, ";
    if (f.nanosecond == 0 && named) {
        text += "cycle " + std::to_string(f.cycle + 1) + " begins";
    } else if (f.nanosecond == 0) {
        text += f.cycle == 0 ? "as loaded" : "after cycle " + std::to_string(f.cycle);
    } else {
        text += "cycle " + std::to_string(f.cycle + 1) + ", after the settle of nanosecond " +
                std::to_string(f.nanosecond) + " of " + std::to_string(f.nsPerCycle);
    }
    text += " (time " + std::to_string(f.timeNs) + " ns)";
    return text;
}

// The result goes into attributes and text without escape(), so a format added here must not
// produce markup characters. Unsigned reinterprets the 32 bits: -1 is shown as 4294967295.
std::string formatValue(std::int32_t value, NumberFormat format) {
    switch (format) {
        case NumberFormat::Binary: return "0b" + numberToText(value, 2);
        case NumberFormat::Hexadecimal: {
            std::string digits = numberToText(value, 16);
            // Runs before the prefix is added, so the "x" of "0x" stays lower case.
            std::transform(digits.begin(), digits.end(), digits.begin(),
                           [](char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; });
            return "0x" + digits;
        }
        case NumberFormat::Signed: return numberToText(value, 10);
        case NumberFormat::Unsigned: return std::to_string(static_cast<std::uint32_t>(value));
    }
    return numberToText(value, 10);
}

// The frame must belong to this schematic: f.stages is indexed by stage column and f.due by box
// id, while nets and constants index s.boxes directly.
std::string schematicSvg(const Schematic& s, const DatapathFrame& f, const SvgOptions& options) {
    std::ostringstream o;
    const double totalH = s.height + kFooter;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Only width and height depend on options.unit; everything inside is drawn in grid units. With
    // a height of 40 and a unit of 10, the viewBox is 45 high and the image 450.
    o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(s.width * options.unit) << "\" height=\""
      << num(totalH * options.unit) << "\" viewBox=\"0 0 " << s.width << ' ' << num(totalH) << "\">\n";
    o << "<title>" << escape(frameCaption(f, options.named)) << "</title>\n";
    // The order of rules matters where an element has two classes of equal specificity: .unit and
    // .reg must follow .sym to replace its white fill, and .dot must follow .data, .on and .off to
    // remove their stroke.
    o << "<style>\n"
         "text{font-family:'DejaVu Sans Mono',Menlo,Consolas,monospace;fill:#212529}\n"
         ".name{font-size:"
      << num(kNameFontSize)
      << "px}\n"
         ".header{font-size:"
      << num(kHeaderFontSize)
      << "px;font-weight:bold}\n"
         ".value,.const,.slot-value{font-size:"
      << num(kValueFontSize)
      << "px}\n"
         ".value{fill:#1864ab}\n"
         ".slot-label{font-size:"
      << num(kSlotLabelSize)
      << "px;fill:#495057}\n"
         ".slot-value.changed{font-weight:bold;fill:#c92a2a}\n"
         ".due{font-size:0.6px;fill:#fff}\n"
         ".caption{font-size:1px}\n"
         ".legend{font-size:0.8px}\n"
         ".sym{fill:#fff;stroke:#343a40;stroke-width:0.12}\n"
         ".unit{fill:#e7f5ff}\n"
         ".reg{fill:#f1f3f5}\n"
         ".stub{stroke:#343a40;stroke-width:0.12}\n"
         ".wire{fill:none;stroke-width:0.12;stroke-linejoin:round}\n"
         ".data{stroke:#212529}\n"
         ".on{stroke:#e8590c;stroke-width:0.22}\n"
         ".off{stroke:#adb5bd;stroke-dasharray:0.5 0.3}\n"
         ".halo{fill:none;stroke:#ffd43b;stroke-width:0.7;stroke-linejoin:round;stroke-linecap:round}\n"
         ".dot{stroke:none}\n"
         ".band0{fill:#f8f9fa}.band1{fill:#ffffff}\n"
         ".tag{fill:#e8590c}\n"
         "</style>\n";
    if (options.named) o << "<style>.moment{font-size:1px;font-style:italic;font-weight:bold}</style>\n";
    o << "<rect x=\"0\" y=\"0\" width=\"" << s.width << "\" height=\"" << num(totalH) << "\" fill=\"#ffffff\"/>\n";

    // Stage bands and headers: a band runs from the middle of the gap before
    // its first symbol to the middle of the gap after its last one.
    o << "<g id=\"stages\">\n";
    for (int k = 0; k < kStageCount; ++k) {
        const StageColumn& col = s.stages[static_cast<std::size_t>(k)];
        // Neighbouring bands compute the same midpoint, so they meet without a gap: a column
        // ending at 10 and the next starting at 14 share the edge 12. The outer bands reach the
        // edges of the drawing.
        const double left = k == 0 ? 0.0 : (s.stages[static_cast<std::size_t>(k - 1)].right + col.left) / 2;
        const double right =
            k == kStageCount - 1 ? s.width : (col.right + s.stages[static_cast<std::size_t>(k + 1)].left) / 2;
        o << "<rect class=\"band" << (k % 2) << "\" x=\"" << num(left) << "\" y=\"0\" width=\"" << num(right - left)
          << "\" height=\"" << s.height << "\"/>\n";
        // The lower limits keep the text inside the picture when there are few header rows. With 5
        // rows the header's baseline is at 3.2 and the moment line's at 2.1.
        o << "<text class=\"header\" data-stage=\"" << stageName(col.stage) << "\" x=\"" << num(left + 1)
          << "\" y=\"" << num(std::max(1.5, s.headerRows - 1.8)) << "\">"
          << escape(stageHeader(col.stage, f.stages[static_cast<std::size_t>(k)])) << "</text>\n";
    }
    // Over the bands, on the row above the headers.
    if (options.named)
        o << "<text class=\"moment\" x=\"1\" y=\"" << num(std::max(1.0, s.headerRows - 2.9)) << "\">"
          << escape(stripLabel(f)) << "</text>\n";
    o << "</g>\n";

    // Wires: underlays for the changed nets, then the nets, then the dots.
    auto pathOf = [](const Net& net) {
        // Each segment starts with its own move, so segments may come in any order and a net may
        // branch. From (2,3) to (7,3) the text is "M2 3H7". Only one end coordinate is written, so
        // segments must be horizontal or vertical.
        std::string d;
        for (const Segment& seg : net.segments) {
            d += 'M';
            d += std::to_string(seg.a.x);
            d += ' ';
            d += std::to_string(seg.a.y);
            d += seg.horizontal() ? 'H' : 'V';
            d += std::to_string(seg.horizontal() ? seg.b.x : seg.b.y);
        }
        return d;
    };
    // Only control nets are coloured by their value; a data net looks the same whatever it
    // carries.
    auto netClass = [&](const Net& net) -> const char* {
        if (!net.control) return "data";
        return f.value(net.from, net.slot) != 0 ? "on" : "off";
    };
    o << "<g id=\"wires\">\n";
    // A separate pass over all nets, so that no halo can cover the line of another net.
    for (const Net& net : s.nets)
        if (f.changedSlot(net.from, net.slot)) o << "<path class=\"halo\" d=\"" << pathOf(net) << "\"/>\n";
    for (const Net& net : s.nets) {
        const Box& from = s.boxes[static_cast<std::size_t>(net.from)];
        const std::string value = formatValue(f.value(net.from, net.slot), options.numbers);
        o << "<path class=\"wire " << netClass(net) << "\" data-from=\"" << escape(from.name) << "\" data-slot=\""
          << net.slot << "\" data-value=\"" << value << "\" d=\"" << pathOf(net) << "\"><title>"
          << escape(from.name) << " output " << net.slot << " = " << value << "</title></path>\n";
        // The dot's colour is a fill attribute because the net classes set only strokes. The class
        // name is compared through string_view, since comparing the bare pointers would not
        // compare the text.
        for (const Point& j : net.junctions)
          o << "<circle class=\"dot " << netClass(net) << "\" cx=\"" << j.x << "\" cy=\"" << j.y
            << "\" r=\"0.3\" fill=\"" << (std::string_view(netClass(net)) == "on" ? "#e8590c" : (net.control ? "#adb5bd" : "#212529"))
            << "\"/>\n";
    }
    o << "</g>\n";

    // Symbols with their pin stubs, names and values.
    o << "<g id=\"symbols\">\n";
    for (const Box& box : s.boxes) {
        // The leading space lets the extra class be appended directly to "sym"; an empty string
        // adds none.
        const char* fill = box.symbol == Symbol::Unit ? " unit" : (showsSlotValues(box) ? " reg" : "");
        o << "<g data-component=\"" << escape(box.name) << "\">\n";
        if (box.symbol == Symbol::Mux || box.symbol == Symbol::Alu) {
            o << "<polygon class=\"sym" << fill << "\" points=\"";
            for (std::size_t i = 0; i < box.outline.size(); ++i)
                o << (i == 0 ? "" : " ") << num(box.outline[i].x) << ',' << num(box.outline[i].y);
            o << "\"/>\n";
        } else {
            o << "<rect class=\"sym" << fill << "\" x=\"" << box.x << "\" y=\"" << box.y << "\" width=\"" << box.w
              << "\" height=\"" << box.h << "\"" << (box.symbol == Symbol::Unit ? " rx=\"1\"" : "") << "/>\n";
        }
        // A pin whose tip coincides with its grid point needs no stub; the tolerance absorbs
        // floating-point rounding.
        for (const Pin& pin : box.pins)
            if (std::abs(pin.tip.x - pin.at.x) + std::abs(pin.tip.y - pin.at.y) > 1e-6)
                o << "<line class=\"stub\" x1=\"" << pin.at.x << "\" y1=\"" << pin.at.y << "\" x2=\"" << num(pin.tip.x)
                  << "\" y2=\"" << num(pin.tip.y) << "\"/>\n";
        o << "<text class=\"name\" x=\"" << num(box.nameAt.x) << "\" y=\"" << num(box.nameAt.y)
          << "\" text-anchor=\"" << anchorName(box.nameAnchor) << "\">" << escape(box.name) << "</text>\n";
        if (showsSlotValues(box)) {
            for (const Pin& pin : box.pins) {
                // The rows inside a register are its outputs, with the label at the left edge and
                // the value right-aligned at the other, both just above the pin's line.
                if (pin.input) continue;
                const std::string label = slotLabel(box.name, pin.slot);
                // A label equal to the box name would repeat the name drawn above, so only the
                // value is written.
                if (!label.empty() && label != box.name)
                    o << "<text class=\"slot-label\" x=\"" << num(box.x + 0.3) << "\" y=\"" << num(pin.at.y - 0.3)
                      << "\">" << escape(label) << "</text>\n";
                const bool changed = f.changedSlot(box.id, pin.slot);
                o << "<text class=\"slot-value" << (changed ? " changed" : "") << "\" data-component=\""
                  << escape(box.name) << "\" data-slot=\"" << pin.slot << "\" x=\"" << num(box.x + box.w - 0.3)
                  << "\" y=\"" << num(pin.at.y - 0.3) << "\" text-anchor=\"end\">"
                  << formatValue(f.value(box.id, pin.slot), options.numbers) << "</text>\n";
            }
        }
        const auto& due = f.due[static_cast<std::size_t>(box.id)];
        if (!due.empty()) {
            std::string tag = "due";
            // Pending times 3 and 7 give "due 3,7".
            for (std::size_t i = 0; i < due.size(); ++i) {
                tag += i == 0 ? ' ' : ',';
                tag += std::to_string(due[i]);
            }
            // The 0.4 is a margin of 0.2 on both sides of the text. The 0.6 must match the font
            // size of .due in the style sheet, or the tag will not fit its text. The tag ends
            // flush with the box's right edge and floats 0.1 above its top.
            const double tw = textWidth(tag, 0.6) + 0.4;
            const double tx = box.x + box.w - tw;
            const double ty = box.y - 1.0;
            o << "<rect class=\"tag\" x=\"" << num(tx) << "\" y=\"" << num(ty) << "\" width=\"" << num(tw)
              << "\" height=\"0.9\" rx=\"0.3\"/>\n";
            o << "<text class=\"due\" x=\"" << num(tx + 0.2) << "\" y=\"" << num(ty + 0.68) << "\">" << tag
              << "</text>\n";
        }
        o << "</g>\n";
    }
    o << "</g>\n";

    // Constants and wire values.
    o << "<g id=\"values\">\n";
    for (const Constant& c : s.constants) {
        const Box& box = s.boxes[static_cast<std::size_t>(c.to)];
        // A constant must refer to an input slot that its target box has, because the pin is
        // dereferenced directly.
        const Pin& pin = *box.pin(true, c.slot);
        // The stub ends one unit outside the box, on the pin's side. SVG's y axis points down, so
        // a pin on the top moves by -1.
        const double sx = pin.at.x + (pin.side == Side::Left ? -1.0 : pin.side == Side::Right ? 1.0 : 0.0);
        const double sy = pin.at.y + (pin.side == Side::Top ? -1.0 : pin.side == Side::Bottom ? 1.0 : 0.0);
        o << "<line class=\"stub\" x1=\"" << c.pin.x << "\" y1=\"" << c.pin.y << "\" x2=\"" << num(sx) << "\" y2=\""
          << num(sy) << "\"/>\n";
        o << "<text class=\"const\" x=\"" << num(c.textAt.x) << "\" y=\"" << num(c.textAt.y) << "\" text-anchor=\""
          << anchorName(c.anchor) << "\">" << c.value << "</text>\n";
    }
    for (const Net& net : s.nets) {
        if (!net.label) continue;
        // A register already prints this value in its own row.
        if (showsSlotValues(s.boxes[static_cast<std::size_t>(net.from)])) continue;
        const std::string text = formatValue(f.value(net.from, net.slot), options.numbers);
        // A value too wide for its reserved place is left out rather than drawn over its
        // surroundings; it can still be read from the wire's title and data-value.
        if (textWidth(text, kValueFontSize) > net.label->width) continue;
        o << "<text class=\"value\" data-from=\"" << escape(s.boxes[static_cast<std::size_t>(net.from)].name)
          << "\" data-slot=\"" << net.slot << "\" x=\"" << num(net.label->at.x) << "\" y=\"" << num(net.label->at.y)
          << "\">" << text << "</text>\n";
    }
    o << "</g>\n";

    // Caption and legend.
    const double fy = s.height + 1.5;
    o << "<g id=\"legend\">\n";
    o << "<text class=\"caption\" x=\"1\" y=\"" << num(fy) << "\">" << escape(frameCaption(f, options.named)) << "</text>\n";
    // The legend's baseline is 3.7 below the grid, within the 5 units that kFooter reserves.
    const double ly = fy + 2.2;
    double lx = 1;
    // Draws one legend entry at lx and moves lx past it, so the calls below set the order from
    // left to right. The line takes 3 units, the text starts at 3.6, and 4.6 plus the text width
    // leaves 1 unit before the next entry. The 0.8 must match the font size of .legend. `what` is
    // written unescaped.
    auto sample = [&](const char* cls, const char* what) {
        if (std::string_view(cls) == "halo") {
            o << "<path class=\"halo\" d=\"M" << num(lx) << ' ' << num(ly - 0.3) << "h3\"/>\n";
            o << "<path class=\"wire data\" d=\"M" << num(lx) << ' ' << num(ly - 0.3) << "h3\"/>\n";
        } else {
            o << "<path class=\"wire " << cls << "\" d=\"M" << num(lx) << ' ' << num(ly - 0.3) << "h3\"/>\n";
        }
        o << "<text class=\"legend\" x=\"" << num(lx + 3.6) << "\" y=\"" << num(ly) << "\">" << what << "</text>\n";
        lx += 4.6 + textWidth(what, 0.8);
    };
    sample("data", "data");
    sample("on", "control line, active (not 0)");
    sample("off", "control line, 0");
    sample("halo", "changed in this nanosecond (or at the clock edge)");
    // Uses the same offsets as the tags on the boxes: the text lies 0.2 in and 0.68 below the top
    // of the tag (0.75 - 0.07).
    o << "<rect class=\"tag\" x=\"" << num(lx) << "\" y=\"" << num(ly - 0.75) << "\" width=\"2.6\" height=\"0.9\" rx=\"0.3\"/>\n";
    o << "<text class=\"due\" x=\"" << num(lx + 0.2) << "\" y=\"" << num(ly - 0.07) << "\">due 7</text>\n";
    o << "<text class=\"legend\" x=\"" << num(lx + 3.2) << "\" y=\"" << num(ly) << "\">"
      << "evaluation pending at 7 ns</text>\n";
    lx += 3.2 + textWidth("evaluation pending at 7 ns", 0.8) + 1.5;
    o << "<text class=\"legend\" x=\"" << num(lx) << "\" y=\"" << num(ly) << "\">values in "
      << numberFormatInfo(options.numbers).description << "</text>\n";
    o << "</g>\n";
    o << "</svg>\n";
    return o.str();
}

}  // namespace velatrix::trace
