#pragma once
// A picture of the desktop program: the main window with its tool windows,
// each drawn with a simple caption bar (a virtual display may have no window
// manager to draw one), on a plain background.

#include <QImage>
#include <QList>

class QWidget;

namespace velatrix::app {

// The windows in painting order (the main window first); their geometry is
// taken as their position on the screen.
QImage composeWindowsImage(const QList<QWidget*>& windows);

}  // namespace velatrix::app
