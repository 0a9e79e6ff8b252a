/*
 * Holds the fixed tables that describe the program's commands and its toolbar, and the lookups
 * that hand them out. Code that builds menus, buttons and keys walks commands() and
 * toolbarButtons(); code that has only an id gets its entry from findCommand(). The toolbar table
 * stores ids alone, so the text, picture and keys of a button come from the command entry with the
 * same id, and the two tables must agree on ids. Both tables are constant and live as long as the
 * program, so the spans and pointers handed out need no owner.
 */
#include "app/Commands.h"

#include <algorithm>

#include "app/Resource.h"
#include "app/VelatrixView.h"

namespace velatrix::app {

namespace {

using V = CVelatrixView;

// The values follow the order of Command's members: id, text, image, keys, onView, needsDocument.
// Trailing ones may be left out and take their defaults, but one in the middle cannot, so an entry
// that needs a document without a view handler spells out nullptr before true. Entries with a
// handler leave needsDocument false, because having a handler already ties them to an open
// document. Two ids may share one handler: ID_ASSEMBLE and ID_SIMULATOR_ASSEMBLE both run
// OnAssemble, and just the second carries F7. No key combination occurs twice; Qt treats a
// shortcut shared by two enabled actions as ambiguous and triggers neither.
const Command kCommands[] = {
    // File
    {ID_FILE_NEW, "&New", "new", {Qt::CTRL | Qt::Key_N}},
    {ID_FILE_OPEN, "&Open...", "open", {Qt::CTRL | Qt::Key_O}},
    {ID_FILE_CLOSE, "&Close", nullptr, {}, nullptr, true},
    {ID_FILE_SAVE, "&Save", "save", {Qt::CTRL | Qt::Key_S}, nullptr, true},
    {ID_FILE_SAVE_AS, "Save &As...", nullptr, {}, nullptr, true},
    {ID_FILE_EXPORT_VCD, "Expor&t VCD...", nullptr, {}, &V::OnExportVcd},
    {ID_FILE_PRINT, "&Print...", "print", {Qt::CTRL | Qt::Key_P}, nullptr, true},
    {ID_FILE_PRINT_PREVIEW, "Print Pre&view", nullptr, {}, nullptr, true},
    {ID_FILE_PRINT_SETUP, "P&rint Setup..."},
    {ID_APP_EXIT, "E&xit"},
    // Edit: the accelerators of the classic editor as well as the usual ones.
    {ID_EDIT_UNDO, "&Undo", nullptr, {Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace}, &V::undo},
    {ID_EDIT_REDO, "&Redo", nullptr, {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}, &V::redo},
    {ID_EDIT_CUT, "Cu&t", "cut", {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete}, &V::cut},
    {ID_EDIT_COPY, "&Copy", "copy", {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert}, &V::copy},
    {ID_EDIT_PASTE, "&Paste", "paste", {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert}, &V::paste},
    {ID_EDIT_FIND, "&Find...", nullptr, {Qt::CTRL | Qt::Key_F}, nullptr, true},
    {ID_EDIT_FIND_NEXT, "Find &Next", nullptr, {QKeyCombination(Qt::Key_F3)}, nullptr, true},
    {ID_EDIT_FIND_PREVIOUS, "Find Pre&vious", nullptr, {Qt::SHIFT | Qt::Key_F3}, nullptr, true},
    {ID_EDIT_REPLACE, "R&eplace...", nullptr, {Qt::CTRL | Qt::Key_H}, nullptr, true},
    // View
    {ID_VIEW_TOOLBAR, "&Toolbar"},
    {ID_VIEW_STATUS_BAR, "&Status Bar"},
    {ID_VIEW_PIPELINE_CHART, "Pipeline &Chart", nullptr, {Qt::CTRL | Qt::SHIFT | Qt::Key_P}},
    {ID_VIEW_DATAPATH, "&Datapath", nullptr, {Qt::CTRL | Qt::SHIFT | Qt::Key_D}},
    {ID_VIEW_TIMELINE, "Ti&meline", nullptr, {Qt::CTRL | Qt::SHIFT | Qt::Key_T}},
    {ID_VIEW_STATISTICS, "Stat&istics", nullptr, {Qt::CTRL | Qt::SHIFT | Qt::Key_S}},
    {ID_VIEW_CACHES, "Cach&es", nullptr, {}},
    {ID_VIEW_LINE_STATISTICS, "&Line Statistics", nullptr, {Qt::CTRL | Qt::SHIFT | Qt::Key_L}},
    // The keyboard's way from the editor through the panels and back.
    {ID_NEXT_PANE, "Ne&xt Pane", nullptr, {QKeyCombination(Qt::Key_F6)}},
    {ID_PREV_PANE, "Pre&vious Pane", nullptr, {Qt::SHIFT | Qt::Key_F6}},
    // Window
    {ID_WINDOW_NEW, "&New Window", nullptr, {}, nullptr, true},
    {ID_WINDOW_CASCADE, "&Cascade", nullptr, {}, nullptr, true},
    {ID_WINDOW_TILE_HORZ, "&Tile", nullptr, {}, nullptr, true},
    {ID_WINDOW_ARRANGE, "&Arrange Icons", nullptr, {}, nullptr, true},
    {ID_WINDOW_RESET_LAYOUT, "Reset &Layout"},
    // Help
    {ID_APP_ABOUT, "&About Velatrix...", "about", {QKeyCombination(Qt::Key_F1)}},
    {ID_HELP_GETTING_STARTED, "&Getting Started"},
    // The simulator: toolbar buttons, and the Simulator menu.
    {ID_ASSEMBLE, "Assemble", "assemble", {}, &V::OnAssemble},
    {ID_LOAD_PROGRAM, "Load program", "load", {}, &V::OnLoadProgram},
    {ID_EXECUTE_CYCLE, "Execute a C&ycle", "cycle", {QKeyCombination(Qt::Key_F10)}, &V::OnExecuteCycle},
    {ID_EXECUTE_M_CYCLES, "Execute &M Cycles", "mcycles", {Qt::CTRL | Qt::Key_F10}, &V::OnExecuteMCycles},
    {ID_EXECUTE_NANOSECOND, "Execute a Nanosecond &of Clock", "nanosecond", {QKeyCombination(Qt::Key_F11)},
     &V::OnExecuteNanosecond},
    {ID_SHOW_ALL_DIALOGS, "&Show All the Dialog Boxes", "showall", {Qt::CTRL | Qt::SHIFT | Qt::Key_A},
     &V::OnShowAllDialogs},
    {ID_SET_PARAMETERS, "Set &Parameters...", "parameters", {QKeyCombination(Qt::Key_F4)}, &V::OnSetParameters},
    {ID_SIMULATOR_ASSEMBLE, "&Assemble", nullptr, {QKeyCombination(Qt::Key_F7)}, &V::OnAssemble},
    {ID_SIMULATOR_LOAD, "&Load program", nullptr, {QKeyCombination(Qt::Key_F8)}, &V::OnLoadProgram},
    {ID_SIMULATOR_EXECUTE, "&Execute...", nullptr, {Qt::CTRL | Qt::Key_E}, &V::OnExecute},
    {ID_SIMULATOR_CACHES, "Cac&hes...", nullptr, {}, &V::OnCaches},
    {ID_SIMULATOR_COMPONENT_DELAYS, "Component &Delays...", nullptr, {}, &V::OnComponentDelays},
    // Every letter of its name is another item's already: reached by the arrows.
    {ID_SIMULATOR_COMPARE_MACHINES, "Compare Machines...", nullptr, {}, &V::OnCompareMachines},
    // The debugger: breakpoints, watchpoints, stepping back.
    {ID_RUN_TO_BREAKPOINT, "&Run to Breakpoint", "runtobreakpoint", {QKeyCombination(Qt::Key_F5)},
     &V::OnRunToBreakpoint},
    {ID_TOGGLE_BREAKPOINT, "&Toggle Breakpoint", "togglebreakpoint", {QKeyCombination(Qt::Key_F9)},
     &V::toggleBreakpointAtCursor},
    {ID_CLEAR_BREAKPOINTS, "&Clear All Breakpoints", nullptr, {Qt::CTRL | Qt::SHIFT | Qt::Key_F9},
     &V::clearBreakpoints},
    {ID_WATCH, "&Watch...", nullptr, {Qt::CTRL | Qt::SHIFT | Qt::Key_W}, &V::OnWatch},
    {ID_STEP_BACK, "Step &Back", "stepback", {Qt::SHIFT | Qt::Key_F10}, &V::OnStepBack},
    {ID_STEP_BACK_NANOSECOND, "Step Back a &Nanosecond", nullptr, {Qt::SHIFT | Qt::Key_F11},
     &V::OnStepBackNanosecond},
};

// Each nonzero id here has an entry with an image name in kCommands; a new button needs both.
// Because 0 stands for the gap between groups, a command with id 0 could not be placed on the
// toolbar. The last group ends without a 0, so no separator trails at the right end.
const int kToolbarButtons[] = {
    ID_FILE_NEW,      ID_FILE_OPEN,        ID_FILE_SAVE,        0,
    ID_EDIT_CUT,      ID_EDIT_COPY,        ID_EDIT_PASTE,       0,
    ID_FILE_PRINT,    ID_APP_ABOUT,        ID_ASSEMBLE,         ID_LOAD_PROGRAM,
    0,                ID_EXECUTE_CYCLE,    ID_EXECUTE_M_CYCLES, ID_EXECUTE_NANOSECOND,
    0,                ID_SHOW_ALL_DIALOGS, ID_SET_PARAMETERS,   0,
    // The debugger's, after those of the classic toolbar.
    ID_RUN_TO_BREAKPOINT, ID_TOGGLE_BREAKPOINT, ID_STEP_BACK,
};

}  // namespace

// Views the table itself without copying it, in the order in which it is written.
std::span<const Command> commands() { return kCommands; }

// A linear search that stops at the first match, so a second entry with the same id would never be
// found. The pointer leads into the constant table and stays usable for the whole run.
const Command* findCommand(int id) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [id](const Command& command) { return command.id == id; });
    // std::end points one past the last entry and must not be read, so a failed search is turned
    // into nullptr, which callers have to test for.
    return found == std::end(kCommands) ? nullptr : found;
}

// The zeros are part of the span, so a caller has to test for them before it looks an id up.
std::span<const int> toolbarButtons() { return kToolbarButtons; }

}  // namespace velatrix::app
