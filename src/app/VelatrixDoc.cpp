#include "app/VelatrixDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextDocumentLayout>
#include <QSaveFile>
#include <QTextDocument>

#include "app/MessageService.h"
#include "app/Strings.h"
#include "app/TextCodec.h"
#include "app/VelatrixView.h"

namespace velatrix::app {

CVelatrixDoc::CVelatrixDoc(QObject* parent) : QObject(parent), m_text(new QTextDocument(this)) {
    m_text->setDocumentLayout(new QPlainTextDocumentLayout(m_text));
    connect(m_text, &QTextDocument::contentsChanged, this, [this] {
        if (!m_settingText) setModifiedFlag(true);
    });
}

QByteArray CVelatrixDoc::textBytes() const { return bytesFromEditorText(m_text->toRawText()); }

void CVelatrixDoc::setTextBytes(const QByteArray& bytes) {
    m_settingText = true;
    m_text->setPlainText(editorTextFromBytes(bytes));
    m_settingText = false;
}

CVelatrixDoc::~CVelatrixDoc() = default;

void CVelatrixDoc::setTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    Q_EMIT titleChanged();
}

void CVelatrixDoc::setModifiedFlag(bool modified) {
    if (modified == m_modified) return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

void CVelatrixDoc::addView(CVelatrixView* view) {
    if (!m_views.contains(view)) m_views.append(view);
    Q_EMIT titleChanged();
}

void CVelatrixDoc::removeView(CVelatrixView* view) {
    m_views.removeAll(view);
    if (m_views.isEmpty()) {
        Q_EMIT closed();
        deleteLater();
    } else {
        Q_EMIT titleChanged();
    }
}

bool CVelatrixDoc::readFileBytes(const QString& path, QByteArray* bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open %1.\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    if (file.size() > kMaxDocumentBytes) {
        *error = QString::fromLatin1(kFileTooLarge);
        return false;
    }
    // One byte more than allowed, in case the file grew or has no known size.
    QByteArray data = file.read(kMaxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Cannot read %1.\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    if (data.size() > kMaxDocumentBytes) {
        *error = QString::fromLatin1(kFileTooLarge);
        return false;
    }
    *bytes = std::move(data);
    return true;
}

bool CVelatrixDoc::onOpenDocument(const QString& path, QString* error) {
    QByteArray bytes;
    if (!readFileBytes(path, &bytes, error)) return false;
    setTextBytes(bytes);
    m_pathName = QFileInfo(path).absoluteFilePath();
    setTitle(QFileInfo(path).fileName());
    setModifiedFlag(false);
    return true;
}

bool CVelatrixDoc::onSaveDocument(const QString& path, QString* error) {
    const QByteArray bytes = textBytes();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("Cannot save %1.\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
        file.cancelWriting();
        return false;
    }
    m_pathName = QFileInfo(path).absoluteFilePath();
    setTitle(QFileInfo(path).fileName());
    setModifiedFlag(false);
    Q_EMIT pathSaved(m_pathName);
    return true;
}

bool CVelatrixDoc::doSave(QWidget* parent, bool saveAs) {
    QString path = m_pathName;
    if (saveAs || path.isEmpty()) {
        path = messageService().saveFileName(parent, m_pathName.isEmpty() ? m_title : m_pathName);
        if (path.isEmpty()) return false;
    }
    QString error;
    if (!onSaveDocument(path, &error)) {
        messageService().exclamation(parent, error);
        return false;
    }
    return true;
}

bool CVelatrixDoc::saveModified(QWidget* parent) {
    if (!m_modified) return true;
    const QString name = m_pathName.isEmpty() ? m_title : QDir::toNativeSeparators(m_pathName);
    switch (messageService().askSaveChanges(parent, QString::fromLatin1(kSaveChangesPrompt).arg(name))) {
    case QMessageBox::Yes:
        return doSave(parent, false);
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

}  // namespace velatrix::app
