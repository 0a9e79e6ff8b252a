#pragma once
// View > Zoom: the text of the panels and the editors, made larger or
// smaller together (for a lecture hall), in steps of percent.
//
// A widget keeps the font it was given: zooming sets it, and each font a
// child was given of its own, to that font scaled; the children that take
// their parent's font follow. Menus, the toolbar and dialogs keep their size.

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
// The font a widget was given before any zoom (its font when none was).
QFont unzoomedFont(const QWidget* widget);

}  // namespace velatrix::app
