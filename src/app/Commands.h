#pragma once
// The command table: every command of the menus, the toolbar and the keys,
// with its text, its toolbar picture, its keys and, for a command that the
// active document window carries out, the view's handler. The main window
// makes one action per entry; the handlers of the commands that are not the
// view's (files, windows, panels, the looks) are its own.

#include <QKeyCombination>
#include <span>

namespace velatrix::app {

class CVelatrixView;

struct Command {
    int id = 0;
    const char* text = nullptr;   // the menu's text, with its "&" letter
    const char* image = nullptr;  // the toolbar's picture (ToolbarIcons.h), if any
    QKeyCombination keys[2] = {};  // the first is the one menus show
    void (CVelatrixView::*onView)() = nullptr;  // carried out by the active view
    bool needsDocument = false;  // disabled while no document window is open (every view command is)
};

std::span<const Command> commands();
// The entry of `id`; nullptr when there is none.
const Command* findCommand(int id);

// The toolbar, left to right; 0 is a separator.
std::span<const int> toolbarButtons();

}  // namespace velatrix::app
