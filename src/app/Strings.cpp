/*
 * Holds the program's fixed texts by resource or command id and splits them into the parts the
 * interface shows. Every lookup goes through loadString, which reads one constant table;
 * commandPrompt and commandToolTip then cut its answer at the first newline. What stands before
 * that newline is the prompt, what follows it is the tooltip. An id without an entry gives an
 * empty string from all three functions, so a caller needs no check before asking.
 */
#include "app/Strings.h"

#include <QHash>

#include "app/Resource.h"

namespace velatrix::app {

namespace {

// The table is built on the first call and kept until the program ends, so the reference handed
// out stays valid and no other file's static initialisation has to run before it. The language
// makes that first construction happen once even if threads race for it, and afterwards the table
// is only read.
const QHash<int, QString>& table() {
    // Each id should be listed once, because a later entry with the same key replaces the earlier
    // one. A menu command and a toolbar command with similar wording are separate ids and need an
    // entry each. The first newline in a text is a separator, not a line break for display, so a
    // prompt itself cannot contain one. A text without a newline is all prompt and has no tooltip.
    static const QHash<int, QString> strings{
        {IDR_MAINFRAME, QStringLiteral("Velatrix")},
        {IDR_VXDOCTYPE, QStringLiteral("\nVXDoc\nVXDoc\n\n\nVXDoc\nVXDoc Document")},
        {ID_ASSEMBLE, QStringLiteral("Assemble the Code")},
        {ID_LOAD_PROGRAM, QStringLiteral("Load the program into the memory")},
        {ID_EXECUTE_CYCLE, QStringLiteral("Execute a cycle")},
        {ID_SIMULATOR_ASSEMBLE, QStringLiteral("Assemble the code")},
        {ID_SIMULATOR_LOAD, QStringLiteral("Load the code into Instruction Memory")},
        {ID_SIMULATOR_EXECUTE, QStringLiteral("Execute a section of the code")},
        {ID_SHOW_ALL_DIALOGS, QStringLiteral("Show all the dialog boxes")},
        {ID_EXECUTE_M_CYCLES, QStringLiteral("Execute M Cycles")},
        {ID_EXECUTE_NANOSECOND, QStringLiteral("Execute a nanosecond of clock")},
        {ID_SET_PARAMETERS, QStringLiteral("Set Parameters for Velatrix")},
        {ID_RUN_TO_BREAKPOINT,
         QStringLiteral("Run until a breakpoint or a watch stops the run, or the run limit\nRun to Breakpoint")},
        {ID_TOGGLE_BREAKPOINT, QStringLiteral("Set or clear a breakpoint on the cursor's line\nToggle Breakpoint")},
        {ID_CLEAR_BREAKPOINTS, QStringLiteral("Clear every breakpoint of the document\nClear All Breakpoints")},
        {ID_WATCH, QStringLiteral("Stop runs when a register or a data memory word changes\nWatch")},
        {ID_STEP_BACK, QStringLiteral("Undo the last clock cycle\nStep Back")},
        {ID_STEP_BACK_NANOSECOND, QStringLiteral("Undo the last nanosecond of clock\nStep Back a Nanosecond")},
        {ID_FORMAT_BINARY, QStringLiteral("Show values as 32 binary digits")},
        {ID_FORMAT_HEXADECIMAL, QStringLiteral("Show values as 0x and 8 hexadecimal digits")},
        {ID_FORMAT_SIGNED, QStringLiteral("Show values as signed decimal numbers")},
        {ID_FORMAT_UNSIGNED, QStringLiteral("Show values as unsigned decimal numbers")},
        {IDS_APP_TITLE, QStringLiteral("Velatrix")},
        {IDS_IDLEMESSAGE, QStringLiteral("Ready")},
        // The shell's standard commands.
        {ID_FILE_NEW, QStringLiteral("Create a new document\nNew")},
        {ID_FILE_OPEN, QStringLiteral("Open an existing document\nOpen")},
        {ID_FILE_CLOSE, QStringLiteral("Close the active document\nClose")},
        {ID_FILE_SAVE, QStringLiteral("Save the active document\nSave")},
        {ID_FILE_SAVE_AS, QStringLiteral("Save the active document with a new name\nSave As")},
        {ID_FILE_PRINT_SETUP, QStringLiteral("Change the printer and printing options\nPrint Setup")},
        {ID_FILE_PRINT, QStringLiteral("Print the active document\nPrint")},
        {ID_FILE_PRINT_PREVIEW, QStringLiteral("Display full pages\nPrint Preview")},
        {ID_FILE_MRU_FILE1, QStringLiteral("Open this document")},
        {ID_APP_ABOUT, QStringLiteral("Display program information, version number and copyright\nAbout")},
        {ID_APP_EXIT, QStringLiteral("Quit the application; prompts to save documents\nExit")},
        {ID_EDIT_UNDO, QStringLiteral("Undo the last action\nUndo")},
        {ID_EDIT_CUT, QStringLiteral("Cut the selection and put it on the Clipboard\nCut")},
        {ID_EDIT_COPY, QStringLiteral("Copy the selection and put it on the Clipboard\nCopy")},
        {ID_EDIT_PASTE, QStringLiteral("Insert Clipboard contents\nPaste")},
        {ID_EDIT_REDO, QStringLiteral("Redo the previously undone action\nRedo")},
        {ID_EDIT_FIND, QStringLiteral("Find the specified text\nFind")},
        {ID_EDIT_FIND_NEXT, QStringLiteral("Find the next match of the text\nFind Next")},
        {ID_EDIT_FIND_PREVIOUS, QStringLiteral("Find the previous match of the text\nFind Previous")},
        {ID_EDIT_REPLACE, QStringLiteral("Replace specific text with different text\nReplace")},
        {ID_WINDOW_NEW, QStringLiteral("Open another window for the active document\nNew Window")},
        {ID_WINDOW_ARRANGE, QStringLiteral("Arrange icons at the bottom of the window\nArrange Icons")},
        {ID_WINDOW_CASCADE, QStringLiteral("Arrange windows so they overlap\nCascade Windows")},
        {ID_WINDOW_TILE_HORZ, QStringLiteral("Arrange windows as non-overlapping tiles\nTile Windows")},
        {ID_NEXT_PANE, QStringLiteral("Switch to the next window pane\nNext Pane")},
        {ID_HELP_GETTING_STARTED, QStringLiteral("Show the first steps with the simulator\nGetting Started")},
        {ID_PREV_PANE, QStringLiteral("Switch back to the previous window pane\nPrevious Pane")},
        {ID_WINDOW_RESET_LAYOUT, QStringLiteral("Put the panels back in their first places\nReset Layout")},
        {ID_VIEW_ZOOM_IN, QStringLiteral("Make the text of the panels and the editors larger\nZoom In")},
        {ID_VIEW_ZOOM_OUT, QStringLiteral("Make the text of the panels and the editors smaller\nZoom Out")},
        {ID_VIEW_ZOOM_RESET, QStringLiteral("Give the panels and the editors their usual text size\nReset Zoom")},
        {ID_VIEW_THEME_DESKTOP, QStringLiteral("Use the desktop's colours\nFollow the Desktop")},
        {ID_VIEW_THEME_LIGHT, QStringLiteral("Use light colours\nLight Theme")},
        {ID_VIEW_THEME_DARK, QStringLiteral("Use dark colours\nDark Theme")},
        {ID_LAYOUT_EDITING, QStringLiteral("The documents in the middle, the machine's windows around them\nEditing Layout")},
        {ID_LAYOUT_PIPELINE,
         QStringLiteral("The datapath or the timeline in the middle, the chart and the registers beside it\nPipeline Layout")},
        {ID_VIEW_TOOLBAR, QStringLiteral("Show or hide the toolbar\nToggle ToolBar")},
        {ID_VIEW_STATUS_BAR, QStringLiteral("Show or hide the status bar\nToggle StatusBar")},
        {ID_VIEW_STATISTICS, QStringLiteral("Show the run statistics: CPI, stalls by cause, a profile by address\nStatistics")},
        {ID_VIEW_CACHES, QStringLiteral("Show the caches: sets and ways, the block the last access touched\nCaches")},
        {ID_SIMULATOR_CACHES,
         QStringLiteral("Give the machine an instruction cache and a data cache, taken up by the next Load\nCaches")},
        {ID_SIMULATOR_COMPONENT_DELAYS,
         QStringLiteral("Change the delays of the machine's components, taken up by the next Load\nComponent Delays")},
        {ID_SIMULATOR_COMPARE_MACHINES,
         QStringLiteral("Run the program on every machine and compare cycles, CPI, run time and results\nCompare Machines")},
        {ID_VIEW_LINE_STATISTICS,
         QStringLiteral("Show each line's completions and stall cycles in the editor's margin\nLine Statistics")},
        {ID_INDICATOR_CAPS, QStringLiteral("CAP")},
        {ID_INDICATOR_NUM, QStringLiteral("NUM")},
        {ID_INDICATOR_SCRL, QStringLiteral("SCRL")},
    };
    return strings;
}

}  // namespace

// Gives the whole text with its newlines still in it. For an id not in the table, value() returns
// a default QString and adds nothing to the table.
QString loadString(int id) { return table().value(id); }

// For ID_FILE_NEW the newline is at index 21, so the first 21 characters, "Create a new document",
// are returned. ID_ASSEMBLE has no newline and comes back whole. The text of IDR_VXDOCTYPE starts
// with a newline, so its prompt is empty although it has an entry.
QString commandPrompt(int id) {
    const QString text = loadString(id);
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    return newline < 0 ? text : text.left(newline);
}

// For ID_FILE_NEW the newline at index 21 makes the tooltip start at 22, giving "New". Only the
// first newline separates: any later ones, as in the text of IDR_VXDOCTYPE, stay in the result.
QString commandToolTip(int id) {
    const QString text = loadString(id);
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    // The test for a missing newline matters here: indexOf gives -1 then, and mid(-1 + 1) would
    // return the whole text, showing the prompt again as a tooltip. A caller can take an empty
    // result to mean that the table has no tooltip for this id.
    return newline < 0 ? QString() : text.mid(newline + 1);
}

}  // namespace velatrix::app
