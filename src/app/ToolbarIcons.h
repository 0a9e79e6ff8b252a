#pragma once
// The toolbar's pictures, drawn on a grid of 16 x 15 units as vectors: sharp
// at every size the toolbar asks for (View > Zoom), in colours that read on
// a light or a dark toolbar. At 16 x 15 on a light toolbar they are pixel for
// pixel the pictures of the classic toolbar.

#include <QIcon>
#include <QString>

class QPainter;

namespace velatrix::app {

// Draws picture `name` ("new", "open", ..., "runtobreakpoint",
// "togglebreakpoint", "stepback") into the 16 x 15 grid of `painter` (the
// caller scales it), its strokes and marks in light colours when `dark`.
// False for a name it does not know.
bool drawToolbarPicture(QPainter& painter, const QString& name, bool dark);

// An icon that draws the picture at the size asked, for the application's
// palette at the time it is painted.
QIcon toolbarIcon(const QString& name);

}  // namespace velatrix::app
