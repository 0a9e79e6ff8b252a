/*
 * Turns colour roles and a light or dark choice into actual colours, and builds the application's
 * palette from them. One compile-time table holds both values of each role, and its order is the
 * index by which colourEntry() finds a row. Widgets ask by role, and the light or dark value
 * follows from the palette they are drawn with, not from a stored theme. applyTheme() installs a
 * palette for the whole application, so lookups through it change sides with no further state. The
 * desktop's palette has to be captured before the first such change, because it is what the
 * desktop theme returns to.
 */
#include "app/Palette.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>
#include <array>
#include <cmath>

namespace velatrix::app {

namespace {

// Light value, dark value. The stage colours are Okabe and Ito's sky blue,
// bluish green, orange, reddish purple and yellow, mixed with the background
// so that the black (light) or near-white (dark) letters on them read well.
constexpr ColourEntry kTable[] = {
    {Colour::Background, "background", 0xFFFFFF, 0x1E1E1E, ColourUse::Fill, Colour::Background},
    {Colour::Ink, "ink", 0x212529, 0xE6E6E6, ColourUse::Text, Colour::Background},
    {Colour::MutedInk, "muted ink", 0x5F6368, 0xA8ADB3, ColourUse::Text, Colour::Background},
    {Colour::Grid, "grid", 0x616161, 0x8A8A8A, ColourUse::Mark, Colour::Background},
    {Colour::BandEven, "band, even", 0xECEFF1, 0x2C3033, ColourUse::Fill, Colour::Background},
    {Colour::BandOdd, "band, odd", 0xF5F5F5, 0x262626, ColourUse::Fill, Colour::Background},
    {Colour::Selection, "selection", 0xB3DDF5, 0x2F5570, ColourUse::Fill, Colour::Background},
    {Colour::StageIF, "IF", 0xB3DDF5, 0x376279, ColourUse::Fill, Colour::Background},
    {Colour::StageID, "ID", 0x8CD3C0, 0x105844, ColourUse::Fill, Colour::Background},
    {Colour::StageEX, "EX", 0xF4D48C, 0x785810, ColourUse::Fill, Colour::Background},
    {Colour::StageMEM, "MEM", 0xE8C3D7, 0x6C475C, ColourUse::Fill, Colour::Background},
    {Colour::StageWB, "WB", 0xF8F3AA, 0x68632B, ColourUse::Fill, Colour::Background},
    {Colour::StageNone, "no stage", 0xEEEEEE, 0x333333, ColourUse::Fill, Colour::Background},
    {Colour::StageInk, "ink on a stage", 0x000000, 0xF0F0F0, ColourUse::TextOnStages, Colour::StageIF},
    {Colour::BadgeIF, "IF badge", 0x56B4E9, 0x56B4E9, ColourUse::Fill, Colour::Background},
    {Colour::BadgeID, "ID badge", 0x009E73, 0x009E73, ColourUse::Fill, Colour::Background},
    {Colour::BadgeEX, "EX badge", 0xE69F00, 0xE69F00, ColourUse::Fill, Colour::Background},
    {Colour::BadgeMEM, "MEM badge", 0xCC79A7, 0xCC79A7, ColourUse::Fill, Colour::Background},
    {Colour::BadgeWB, "WB badge", 0xF0E442, 0xF0E442, ColourUse::Fill, Colour::Background},
    {Colour::BadgeInk, "ink on a badge", 0x101010, 0x101010, ColourUse::TextOnBadges, Colour::BadgeIF},
    {Colour::Stall, "stall hatching", 0xD55E00, 0xFF8A50, ColourUse::Mark, Colour::Background},
    {Colour::StallHeader, "stalled cycle", 0xF4D48C, 0x785810, ColourUse::Fill, Colour::Background},
    {Colour::Warning, "warning", 0xD55E00, 0xFF8A50, ColourUse::Mark, Colour::Background},
    {Colour::WarningFill, "warning cycle", 0xB34700, 0xB34700, ColourUse::Fill, Colour::Background},
    {Colour::WarningFillInk, "ink on a warning", 0xFFFFFF, 0xFFFFFF, ColourUse::Text, Colour::WarningFill},
    {Colour::WarningInk, "warning text", 0xB34700, 0xFF8A50, ColourUse::Text, Colour::Background},
    {Colour::Forward, "forwarding mark", 0x003F66, 0xFFFFFF, ColourUse::TextOnStages, Colour::StageIF},
    {Colour::Bubble, "bubble", 0xE0E0E0, 0x3A3A3A, ColourUse::Fill, Colour::Background},
    {Colour::BubbleInk, "ink on a bubble", 0x4A4A4A, 0xC0C0C0, ColourUse::Text, Colour::Bubble},
    {Colour::Newest, "newest cycle", 0x0072B2, 0x56B4E9, ColourUse::Mark, Colour::Background},
    {Colour::Booking, "booking", 0x0072B2, 0x56B4E9, ColourUse::Mark, Colour::Background},
    {Colour::Evaluation, "evaluation", 0x009E73, 0x2BC495, ColourUse::Mark, Colour::Background},
    {Colour::Change, "change", 0x6B4A2B, 0xC8A27A, ColourUse::Mark, Colour::Background},
    {Colour::Pending, "pending", 0xA67C00, 0xF0E442, ColourUse::Mark, Colour::Background},
    {Colour::PendingFill, "pending fill", 0xFBF5C0, 0x4A4620, ColourUse::Fill, Colour::Background},
    {Colour::Path, "critical path", 0xAD4F8A, 0xCC79A7, ColourUse::Mark, Colour::Background},
    {Colour::PathLabel, "critical path label", 0xF6E4EE, 0x3A2A33, ColourUse::Fill, Colour::Background},
    {Colour::WarningLabel, "critical path label, too long", 0xFDEDE4, 0x4A2A1E, ColourUse::Fill, Colour::Background},
    {Colour::Outline, "outline", 0x343A40, 0xC8CDD2, ColourUse::Mark, Colour::Background},
    {Colour::ActiveControl, "active control", 0xE8590C, 0xFF9248, ColourUse::Mark, Colour::Background},
    {Colour::InactiveControl, "inactive control", 0xADB5BD, 0x6C757D, ColourUse::Decoration, Colour::Background},
    {Colour::ChangedWire, "changed wire", 0xFFD43B, 0x8A7412, ColourUse::Decoration, Colour::Background},
    {Colour::WireValue, "wire value", 0x1864AB, 0x74C0FC, ColourUse::Text, Colour::Background},
    {Colour::ChangedValue, "changed value", 0xC92A2A, 0xFF8787, ColourUse::Text, Colour::Background},
    {Colour::SlotLabel, "slot label", 0x495057, 0xADB5BD, ColourUse::Text, Colour::RegisterFill},
    {Colour::UnitFill, "unit fill", 0xE7F5FF, 0x1F3447, ColourUse::Fill, Colour::Background},
    {Colour::RegisterFill, "register fill", 0xF1F3F5, 0x2A2D31, ColourUse::Fill, Colour::Background},
    {Colour::DatapathBand, "stage band", 0xF8F9FA, 0x24272A, ColourUse::Fill, Colour::Background},
    {Colour::Hover, "hovered wire", 0x4DABF7, 0x4DABF7, ColourUse::Decoration, Colour::Background},
    {Colour::DueTag, "due tag", 0xE8590C, 0xFF9248, ColourUse::Fill, Colour::Background},
    {Colour::DueTagInk, "ink on a due tag", 0x000000, 0x000000, ColourUse::Text, Colour::DueTag},
    {Colour::GutterBackground, "gutter", 0xF2F2F2, 0x252526, ColourUse::Fill, Colour::Background},
    {Colour::GutterInk, "line number", 0x6A6A6A, 0x9DA5AE, ColourUse::Text, Colour::GutterBackground},
    {Colour::CurrentLine, "current line", 0xFFF8D8, 0x3A3520, ColourUse::Fill, Colour::Background},
    {Colour::ErrorLine, "error line", 0xFFCDCD, 0x5A2626, ColourUse::Fill, Colour::Background},
    {Colour::ErrorMark, "error mark", 0xD02020, 0xD02020, ColourUse::Fill, Colour::Background},
    {Colour::ErrorMarkInk, "ink on an error mark", 0xFFFFFF, 0xFFFFFF, ColourUse::Text, Colour::ErrorMark},
    {Colour::Breakpoint, "breakpoint", 0xD81E1E, 0xF05050, ColourUse::Mark, Colour::GutterBackground},
    {Colour::CompletedInk, "completions", 0x2060A0, 0x74B0F0, ColourUse::Text, Colour::GutterBackground},
    {Colour::StallInk, "stall cycles", 0xB34700, 0xFF9A5C, ColourUse::Text, Colour::GutterBackground},
    {Colour::Mnemonic, "mnemonic", 0x0033B3, 0x7AA2F7, ColourUse::Text, Colour::Background},
    {Colour::Register, "register", 0x007373, 0x4FD1C5, ColourUse::Text, Colour::Background},
    {Colour::Number, "number", 0xA64B00, 0xF0A060, ColourUse::Text, Colour::Background},
    {Colour::Label, "label", 0x871094, 0xD08CE0, ColourUse::Text, Colour::Background},
    {Colour::Directive, "directive", 0x6F42C1, 0xB392F0, ColourUse::Text, Colour::Background},
    {Colour::Comment, "comment", 0x6A737D, 0x959DA5, ColourUse::Text, Colour::Background},
    {Colour::String, "string", 0x0A7D1E, 0x7EE787, ColourUse::Text, Colour::Background},
    {Colour::ChangedMark, "changed value mark", 0xFFE08A, 0x6B5A1E, ColourUse::Fill, Colour::Background},
};
// Count has no row of its own and must stay the last enumerator. A new colour needs an enumerator
// and a row at the same position.
static_assert(std::size(kTable) == static_cast<std::size_t>(Colour::Count), "one entry per colour");

// Checks that row i describes the colour whose value is i. The size check alone would pass with
// two rows swapped, or with one colour listed twice and another left out, and colourEntry() would
// then return the wrong row.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<std::size_t>(kTable[i].colour) != i) return false;
    return true;
}
static_assert(inOrder(), "the table is in the order of the colours");

// The palette the desktop gave the program, before any theme replaced it.
QPalette& desktopPalette() {
    // The static is filled on the first call only, so that call must come while the application
    // object exists and before any setPalette(). Later calls return the same snapshot.
    static QPalette palette = QApplication::palette();
    return palette;
}

// Builds a full palette for one side. Roles with an entry in the colour table take it from there,
// so standard controls match the custom-drawn views; the rest are given here as a dark and a light
// value.
QPalette paletteFromTable(bool dark) {
    const auto c = [dark](Colour role) { return colour(role, dark); };
    const QColor window = dark ? QColor(0x2B, 0x2D, 0x30) : QColor(0xEF, 0xEF, 0xEF);
    const QColor button = dark ? QColor(0x35, 0x38, 0x3B) : QColor(0xEF, 0xEF, 0xEF);
    // The arguments are, in order, window text, button, light, dark, mid, text, bright text, base
    // and window. They are all colours, so a swapped pair would still compile. The bevel shades
    // come from the button colour: for the light theme 239 times 1.3 passes 255, so the light edge
    // becomes white.
    QPalette p(c(Colour::Ink), button, button.lighter(130), button.darker(160), button.darker(120), c(Colour::Ink),
               dark ? QColor(Qt::white) : QColor(Qt::black), c(Colour::Background), window);
    p.setColor(QPalette::WindowText, c(Colour::Ink));
    p.setColor(QPalette::ButtonText, c(Colour::Ink));
    p.setColor(QPalette::AlternateBase, c(Colour::BandOdd));
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0x3A, 0x3D, 0x41) : QColor(0xFF, 0xFF, 0xDC));
    p.setColor(QPalette::ToolTipText, c(Colour::Ink));
    p.setColor(QPalette::PlaceholderText, c(Colour::MutedInk));
    p.setColor(QPalette::Highlight, dark ? QColor(0x2F, 0x65, 0xCA) : QColor(0x30, 0x8C, 0xC6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, c(Colour::WireValue));
    p.setColor(QPalette::Mid, c(Colour::Grid));
    p.setColor(QPalette::Shadow, dark ? QColor(Qt::black) : QColor(0x76, 0x76, 0x76));
    // Disabled text stays legible, only dimmer.
    const QColor disabled = dark ? QColor(0x8A, 0x8D, 0x91) : QColor(0x80, 0x80, 0x80);
    // This has to come after the calls above: setColor() without a group writes the active,
    // inactive and disabled groups alike, and would overwrite these dimmer values.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

}  // namespace

std::span<const ColourEntry> colourTable() { return kTable; }

// Indexes without a range check, so the argument must be a real colour and not Count, which is one
// past the last row.
const ColourEntry& colourEntry(Colour colour) { return kTable[static_cast<std::size_t>(colour)]; }

// Judges by lightness alone, so it works for a desktop palette as well as for the two built here.
// With the dark table, text 0xE6E6E6 (230) is lighter than base 0x1E1E1E (30), giving true; with
// the light one, 37 against 255 gives false. Equal values count as light.
bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Text).lightness() > palette.color(QPalette::Base).lightness();
}

QColor colour(Colour c, bool dark) {
    const ColourEntry& entry = colourEntry(c);
    // The table values carry no alpha byte. fromRgb() ignores alpha and yields an opaque colour,
    // where fromRgba() would make them fully transparent.
    return QColor::fromRgb(dark ? entry.dark : entry.light);
}

QColor colour(Colour c, const QPalette& palette) { return colour(c, isDarkPalette(palette)); }

// The widget's own palette decides, so a widget given a different palette from the application
// gets colours that suit it. A null widget falls back on the application's palette.
QColor colour(Colour c, const QWidget* widget) {
    return colour(c, widget != nullptr ? widget->palette() : QApplication::palette());
}

// The alpha runs from 0 (invisible) to 255 (opaque), for laying a colour over something already
// painted.
QColor tint(Colour c, const QWidget* widget, int alpha) {
    QColor t = colour(c, widget);
    t.setAlpha(alpha);
    return t;
}

// Stages count from 0 (IF) to 4 (WB). A number outside that range, such as -1 or 5, gives the
// neutral "no stage" colour, so callers may pass a marker for an empty stage.
QColor stageColour(int stage, const QPalette& palette) {
    static constexpr std::array<Colour, 5> kStages{Colour::StageIF, Colour::StageID, Colour::StageEX, Colour::StageMEM,
                                                   Colour::StageWB};
    if (stage < 0 || stage >= static_cast<int>(kStages.size())) return colour(Colour::StageNone, palette);
    return colour(kStages[static_cast<std::size_t>(stage)], palette);
}

// The relative luminance of WCAG 2: each channel is scaled to 0..1, made linear, then weighted by
// the eye's sensitivity. The weights add up to 1, so black gives 0 and white 1. Mid grey (128)
// gives about 0.216, not 0.5, because sRGB values are not linear in light. Alpha plays no part.
double luminance(const QColor& c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the arguments does not matter, as the lighter one always goes on top. The result
// runs from 1 for equal colours to 21 for black on white (1.05 / 0.05); white on mid grey gives
// about 3.95.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The desktop theme leaves the switch and returns the captured palette, not the one now in use.
QPalette themePalette(Theme theme) {
    switch (theme) {
        case Theme::Light: return paletteFromTable(false);
        case Theme::Dark: return paletteFromTable(true);
        case Theme::Desktop: break;
    }
    return desktopPalette();
}

void applyTheme(Theme theme) {
    // Until another theme is chosen the application keeps the desktop's own
    // palette untouched, and so follows the desktop when it changes.
    static Theme applied = Theme::Desktop;
    // If the first call chose Dark without this line, a later return to Desktop would make the
    // first capture then, and get the dark palette back as the desktop's.
    desktopPalette();  // kept before the first change
    // Starting with the desktop theme ends here, so setPalette() is not called at all. Choosing
    // the current theme again also does nothing.
    if (theme == applied) return;
    applied = theme;
    QApplication::setPalette(themePalette(theme));
}

const char* themeName(Theme theme) {
    switch (theme) {
        case Theme::Light: return "light";
        case Theme::Dark: return "dark";
        case Theme::Desktop: break;
    }
    return "desktop";
}

// Reverses themeName(). The match is exact and case-sensitive, so an empty or unknown name, or
// "Dark" with a capital, gives the desktop theme. Changing a name means changing both functions.
Theme parseTheme(const QString& name) {
    if (name == QLatin1String("light")) return Theme::Light;
    if (name == QLatin1String("dark")) return Theme::Dark;
    return Theme::Desktop;
}

}  // namespace velatrix::app
