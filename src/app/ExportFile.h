#pragma once
// Writing an export (a value change dump, a schematic, a chart as CSV) to the
// file the user chose: whole or not at all. The bytes go to a temporary file
// beside it, which replaces the file only once everything was written, so a
// full disk or a lost folder never leaves half a file behind.

#include <QByteArrayView>
#include <QString>

namespace velatrix::app {

// false, with "PATH could not be written: REASON" in *error (when given),
// when the file could not be written completely.
bool writeExportFile(const QString& path, QByteArrayView bytes, QString* error);

}  // namespace velatrix::app
