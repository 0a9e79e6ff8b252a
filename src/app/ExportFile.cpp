#include "app/ExportFile.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace velatrix::app {

namespace {

// Qt's own text for a failed open or write is sometimes "Unknown error"; the
// system's text for the error number is then the one worth reading.
QString systemReason(const QSaveFile& file, int savedErrno) {
    QString reason = file.errorString();
    if ((reason.isEmpty() || reason.contains(QStringLiteral("Unknown error"))) && savedErrno != 0)
        reason = QString::fromLocal8Bit(std::strerror(savedErrno));
    return reason;
}

}  // namespace

bool writeWholeFile(const QString& path, QByteArrayView bytes, QString* reason) {
    QSaveFile file(path);
    // Never the fallback of writing the file itself: a write that fails there
    // part-way would leave neither the old text nor the new one.
    file.setDirectWriteFallback(false);
    // Each step starts with no error number, so that the one read after a
    // failure is that step's own.
    const auto failed = [&] {
        const int savedErrno = errno;
        *reason = systemReason(file, savedErrno);
        file.cancelWriting();
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) return failed();
    errno = 0;
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) return failed();
    errno = 0;
    if (!file.commit()) return failed();
    return true;
}

bool writeExportFile(const QString& path, QByteArrayView bytes, QString* error) {
    QString reason;
    if (writeWholeFile(path, bytes, &reason)) return true;
    if (error != nullptr)
        *error = QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

bool writeExportImage(const QString& path, const QImage& image, QString* error) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        if (error != nullptr)
            *error = QStringLiteral("%1 could not be written: %2")
                         .arg(QDir::toNativeSeparators(path), writer.errorString());
        return false;
    }
    return writeExportFile(path, png, error);
}

}  // namespace velatrix::app
