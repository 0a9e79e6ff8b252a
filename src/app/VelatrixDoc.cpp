/*
 * Holds a document's text for all its views and moves it between the editor's form and the bytes
 * of a file. Opening runs from readFileBytes through setTextBytes to the new path, title and flag.
 * Saving runs from saveModified or doSave through confirmStorable to onSaveDocument, which changes
 * the document's state only once the bytes are written. m_settingText separates a load from
 * typing, and removing the last view ends the document.
 */
#include "app/VelatrixDoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include "app/ExportFile.h"
#include "app/MessageService.h"
#include "app/Strings.h"
#include "app/TextCodec.h"
#include "app/VelatrixView.h"

namespace velatrix::app {

CVelatrixDoc::CVelatrixDoc(QObject* parent) : QObject(parent), m_text(new QTextDocument(this)) {
    // QPlainTextEdit accepts a document only with this kind of layout, so it must be in place
    // before a view takes the text.
    m_text->setDocumentLayout(new QPlainTextDocumentLayout(m_text));
    connect(m_text, &QTextDocument::contentsChanged, this, [this] {
        // setPlainText emits contentsChanged before it returns, so without the flag every load
        // would mark the document as modified.
        if (!m_settingText) setModifiedFlag(true);
    });
    connect(m_text, &QTextDocument::contentsChange, this, &CVelatrixDoc::findLongLines);
}

// Checks just the blocks an edit touched. Joining two lines adds nothing, yet the joined block
// starts the search and is measured. Once a long line is found the answer stays true, even if the
// line is later deleted.
void CVelatrixDoc::findLongLines(int position, int /*removed*/, int added) {
    if (m_hasLongLine) return;
    // A position past the end gives an invalid block; the loop then runs on to the last block of
    // the text.
    const QTextBlock last = m_text->findBlock(position + added);
    for (QTextBlock block = m_text->findBlock(position); block.isValid(); block = block.next()) {
        if (block.length() > kLongLine) {
            m_hasLongLine = true;
            Q_EMIT longLineFound();
            return;
        }
        if (block == last) break;
    }
}

// toPlainText would turn no-break spaces into ordinary ones; the raw text keeps them, so they are
// not altered by a save.
QByteArray CVelatrixDoc::textBytes() const { return bytesFromEditorText(m_text->toRawText(), m_lineEnds); }

void CVelatrixDoc::setTextBytes(const QByteArray& bytes) {
    m_settingText = true;
    // The line ends must be known before the conversion, which depends on them.
    m_lineEnds = detectLineEnds(bytes);
    m_text->setPlainText(editorTextFromBytes(bytes, m_lineEnds));
    m_settingText = false;
}

CVelatrixDoc::~CVelatrixDoc() = default;

void CVelatrixDoc::setTitle(const QString& title) {
    if (title == m_title) return;
    m_title = title;
    Q_EMIT titleChanged();
}

void CVelatrixDoc::setModifiedFlag(bool modified) {
    // Only a real change is signalled, so typing in a document already modified emits nothing
    // more.
    if (modified == m_modified) return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

void CVelatrixDoc::addView(CVelatrixView* view) {
    if (!m_views.contains(view)) m_views.append(view);
    // Sent although the title is the same, because the number of windows has changed.
    Q_EMIT titleChanged();
}

void CVelatrixDoc::removeView(CVelatrixView* view) {
    m_views.removeAll(view);
    if (m_views.isEmpty()) {
        Q_EMIT closed();
        // Deletion waits for the event loop, since the call can come from a view's destructor that
        // is still using this document.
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
    // Refuses a large file before any of it is read into memory.
    if (file.size() > kMaxDocumentBytes) {
        *error = QString::fromLatin1(kFileTooLarge);
        return false;
    }
    // One byte more than allowed, in case the file grew or has no known size.
    QByteArray data = file.read(kMaxDocumentBytes + 1);
    // A failed read can look like an empty file, so the error state is what tells them apart. An
    // empty file itself is accepted.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Cannot read %1.\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // With the limit of 1048575 bytes, up to 1048576 are requested: a file of exactly the limit
    // passes, and one byte more shows here.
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
    // The path is set before the title, so that whoever handles titleChanged already finds the new
    // path.
    m_pathName = QFileInfo(path).absoluteFilePath();
    setTitle(QFileInfo(path).fileName());
    setModifiedFlag(false);
    return true;
}

bool CVelatrixDoc::writeFileBytes(const QString& path, const QByteArray& bytes, QString* error) {
    QString reason;
    if (writeWholeFile(path, bytes, &reason)) return true;
    *error = QStringLiteral("Cannot save %1.\n%2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

bool CVelatrixDoc::onSaveDocument(const QString& path, QString* error) {
    // After a failed write the path, title and modified flag are still the old ones, so a failed
    // Save As does not rename the document.
    if (!writeFileBytes(path, textBytes(), error)) return false;
    m_pathName = QFileInfo(path).absoluteFilePath();
    setTitle(QFileInfo(path).fileName());
    setModifiedFlag(false);
    // The application listens to this signal to put the path at the top of the recent files.
    Q_EMIT pathSaved(m_pathName);
    return true;
}

bool CVelatrixDoc::confirmStorable(QWidget* parent) const {
    const QStringList foreign = charactersWithoutByte(m_text->toRawText());
    if (!foreign.isEmpty()) {
        constexpr int kShown = 8;
        QStringList shown;
        for (const QString& character : foreign.mid(0, kShown)) {
            // A character may take two UTF-16 units, so its code point is read through toUcs4. Hex
            // digits are padded to at least four: 3B1 shows as U+03B1, while 1F600 keeps its five.
            shown << QStringLiteral("%1 (U+%2)").arg(character, QString::number(character.toUcs4().value(0), 16)
                                                                     .toUpper()
                                                                     .rightJustified(4, QLatin1Char('0')));
        }
        // Eleven such characters are shown as the first eight and "3 more".
        if (foreign.size() > kShown) shown << QStringLiteral("%1 more").arg(foreign.size() - kShown);
        const QString text = QStringLiteral("These characters cannot be stored in the file, which holds 8-bit "
                                            "characters only; each would be saved as '?':\n%1\n\nSave anyway?")
                                 .arg(shown.join(QStringLiteral(", ")));
        if (!messageService().confirm(parent, text)) return false;
    }
    // Measured on the bytes to be written, where a CR LF line break counts as two.
    const qsizetype size = textBytes().size();
    if (size > kMaxDocumentBytes) {
        const QString text = QStringLiteral("The file would be %1 bytes long. Files of more than %2 bytes cannot be "
                                            "opened again.\n\nSave anyway?")
                                 .arg(size)
                                 .arg(kMaxDocumentBytes);
        if (!messageService().confirm(parent, text)) return false;
    }
    return true;
}

bool CVelatrixDoc::doSave(QWidget* parent, bool saveAs) {
    QString path = m_pathName;
    if (saveAs || path.isEmpty()) {
        path = messageService().saveFileName(parent, m_pathName.isEmpty() ? m_title : m_pathName);
        if (path.isEmpty()) return false;
    }
    if (!confirmStorable(parent)) return false;
    QString error;
    if (onSaveDocument(path, &error)) return true;
    // The file on disk is the old one, whole; the text stays in the editor.
    // Another name (another disk) may take it.
    if (!messageService().confirm(parent, error + QStringLiteral("\n\nThe file was left as it was. Save the text "
                                                                  "under another name?")))
        return false;
    // Asks for a name again and repeats both warnings, until a save succeeds or the user cancels.
    return doSave(parent, true);
}

bool CVelatrixDoc::saveModified(QWidget* parent) {
    if (!m_modified) return true;
    const QString name = m_pathName.isEmpty() ? m_title : QDir::toNativeSeparators(m_pathName);
    switch (messageService().askSaveChanges(parent, QString::fromLatin1(kSaveChangesPrompt).arg(name))) {
    case QMessageBox::Yes:
        // A cancelled file name or a failed save also returns false, so the document is not closed
        // with its changes unsaved.
        return doSave(parent, false);
    case QMessageBox::No:
        // The modified flag stays set here; SaveAllModified clears it once every document has been
        // answered for.
        return true;
    default:
        return false;
    }
}

}  // namespace velatrix::app
