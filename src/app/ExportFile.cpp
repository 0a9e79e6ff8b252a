/*
 * Writes the bytes through QSaveFile, where only a successful commit() puts them in the target's
 * place; a failed open or short write ends in the error text.
 */
#include "app/ExportFile.h"

#include <QDir>
#include <QSaveFile>

namespace velatrix::app {

bool writeExportFile(const QString& path, QByteArrayView bytes, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit())
        return true;
    if (error != nullptr)
        *error = QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

}  // namespace velatrix::app
