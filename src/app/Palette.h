#pragma once
// The colours of everything the desktop program paints itself (the pipeline
// chart, the timeline, the datapath, the editor's gutter and highlighting,
// the changed-value marks), in one table with a value for a light and for a
// dark window palette. The stage and state colours come from a palette that
// readers with the common forms of colour blindness tell apart (Okabe and
// Ito's eight colours, lightened where text is set on them); every state is
// also drawn with a letter, a hatching or a shape, never by colour alone.
//
// A panel asks for a colour with its own palette: a dark palette (dark base)
// gets the dark value. The theme (View > Theme) sets the application's
// palette: the desktop's own, or a light or a dark one made from this table.

#include <QColor>
#include <QPalette>
#include <span>

class QWidget;

namespace velatrix::app {

enum class Colour : int {
    // Backgrounds and the ink on them.
    Background,
    Ink,
    MutedInk,
    Grid,
    BandEven,
    BandOdd,
    Selection,
    // The five stages (IF, ID, EX, MEM, WB), a part in none, the ink on them.
    StageIF,
    StageID,
    StageEX,
    StageMEM,
    StageWB,
    StageNone,
    StageInk,
    // The same hues at full strength, in either theme: the editor's badges.
    BadgeIF,
    BadgeID,
    BadgeEX,
    BadgeMEM,
    BadgeWB,
    BadgeInk,
    // States of a cycle or an instruction.
    Stall,        // the hatching of a held instruction's cells
    StallHeader,  // a stalled cycle's number
    Warning,      // a warning's marks and lines
    WarningFill,  // a warning cycle's number
    WarningFillInk,
    WarningInk,   // a warning's text on the background
    Forward,      // where a forwarded value arrived, on a stage's colour
    Bubble,
    BubbleInk,
    Newest,  // the newest cycle, the current moment
    // The timeline's events.
    Booking,
    Evaluation,
    Change,
    Pending,
    PendingFill,
    Path,
    PathLabel,
    WarningLabel,  // the critical path's length when longer than the period
    // The datapath.
    Outline,
    ActiveControl,
    InactiveControl,
    ChangedWire,  // the underlay of a wire whose value changed
    WireValue,
    ChangedValue,
    SlotLabel,
    UnitFill,
    RegisterFill,
    DatapathBand,
    Hover,
    DueTag,
    DueTagInk,
    // The editor.
    GutterBackground,
    GutterInk,
    CurrentLine,
    ErrorLine,
    ErrorMark,
    ErrorMarkInk,
    Breakpoint,
    CompletedInk,
    StallInk,
    Mnemonic,
    Register,
    Number,
    Label,
    Directive,
    Comment,
    String,
    // A value the last command changed, in the tool windows' lists.
    ChangedMark,
    Count
};

// How a colour is read, and so how much it must stand out from what it is
// drawn on: text at least 4.5:1, marks and lines at least 3:1; fills and
// decorations carry no information of their own.
enum class ColourUse { Fill, Text, Mark, Decoration, TextOnStages, TextOnBadges };

struct ColourEntry {
    Colour colour;
    const char* name;
    QRgb light;
    QRgb dark;
    ColourUse use;
    Colour on;  // what a text or a mark is drawn on (TextOnStages, TextOnBadges: every one of them)
};

std::span<const ColourEntry> colourTable();
const ColourEntry& colourEntry(Colour colour);

// A palette is dark when its text is lighter than its base.
bool isDarkPalette(const QPalette& palette);
QColor colour(Colour c, bool dark);
QColor colour(Colour c, const QPalette& palette);
QColor colour(Colour c, const QWidget* widget);
// The widget's colour with the given alpha (0..255): a wash over a column.
QColor tint(Colour c, const QWidget* widget, int alpha);
// Stage 0..4 is IF..WB; any other a part in no stage.
QColor stageColour(int stage, const QPalette& palette);

// The relative luminance of a colour (0 black to 1 white), and the contrast
// ratio of two colours (1 to 21) from theirs.
double luminance(const QColor& c);
double contrastRatio(const QColor& a, const QColor& b);

// View > Theme.
enum class Theme { Desktop, Light, Dark };
// The application's palette for a theme: the desktop's (as the program
// started), or one made from the table.
QPalette themePalette(Theme theme);
// Sets the application's palette (for Desktop, while no other theme was
// chosen, the palette is left alone); every widget repaints with it.
void applyTheme(Theme theme);
// The names kept in the settings ("desktop", "light", "dark").
const char* themeName(Theme theme);
Theme parseTheme(const QString& name);

}  // namespace velatrix::app
