#pragma once
// View > Zoom: the text of the panels and the editors, made larger or
// smaller together (for a lecture hall), in steps of percent.
//
// A widget keeps the font it was given: zooming sets it, and each font a
// child was given of its own, to that font scaled; the children that take
// their parent's font follow. The main window zooms its status bar, menu bar,
// menus, toolbar and tool tips too, and every dialog and message box as it
// first shows; the program's own dialogs are made at the zoom (their size is
// in dialog units of their font).

#include <QList>

class QFont;
class QWidget;

namespace velatrix::app {

inline constexpr int kZoomPercents[] = {80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
inline constexpr int kDefaultZoomPercent = 100;

// The next step up or down from percent (the same at either end), and the
// nearest step to any percent (as read from the settings).
int zoomInPercent(int percent);
int zoomOutPercent(int percent);
int nearestZoomPercent(int percent);

// Sets the fonts of root and of its children to percent of their own.
void applyZoom(QWidget* root, int percent);
// A font at percent of its size.
QFont zoomedFont(const QFont& font, int percent);
// The zoom of the dialogs made from now on (the main window sets it), and
// the mark of a window that was made at that zoom and needs no more.
void setDialogZoomPercent(int percent);
int dialogZoomPercent();
inline constexpr const char* kZoomedWhenMade = "velatrixZoomedWhenMade";
// The font a widget was given before any zoom (its font when none was).
QFont unzoomedFont(const QWidget* widget);

}  // namespace velatrix::app
