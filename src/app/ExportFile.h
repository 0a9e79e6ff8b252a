#pragma once
// Writing a file the program makes (a document, a value change dump, a
// schematic, a chart as CSV, a picture) whole or not at all. The bytes go to
// a temporary file beside the target, which replaces the target only once
// everything was written, so a full disk or a lost folder never leaves half a
// file behind; where no temporary file can be made, nothing is written.

#include <QByteArrayView>
#include <QString>

class QImage;

namespace velatrix::app {

// false, with the system's reason ("No space left on device") in *reason,
// when the file could not be written completely; the target is then as it
// was.
bool writeWholeFile(const QString& path, QByteArrayView bytes, QString* reason);

// false, with "PATH could not be written: REASON" in *error (when given),
// when the file could not be written completely.
bool writeExportFile(const QString& path, QByteArrayView bytes, QString* error);
// The same for a picture, as PNG.
bool writeExportImage(const QString& path, const QImage& image, QString* error);

}  // namespace velatrix::app
