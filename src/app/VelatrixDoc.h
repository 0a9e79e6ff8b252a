#pragma once
// CVelatrixDoc: one text document. It owns the text, one QTextDocument that
// every window of the document edits (each window keeps its own simulator), so
// what is saved is what was typed in any of them. A file is the text byte for
// byte (8-bit characters, no header), saved with the line ends it was opened
// with (CR LF for a new document, see TextCodec.h); files of more than
// 1048575 bytes are refused. A save never writes over the file in place: the
// new bytes go to a temporary file beside it that replaces it when complete.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "app/TextCodec.h"

class QTextDocument;
class QWidget;

namespace velatrix::app {

class CVelatrixView;

class CVelatrixDoc : public QObject {
    Q_OBJECT
public:
    explicit CVelatrixDoc(QObject* parent = nullptr);
    ~CVelatrixDoc() override;

    // The title shown on its windows: "VXDoc1", ... or the file's name.
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    // The file's full path; empty while the document was never saved.
    const QString& pathName() const { return m_pathName; }

    bool isModified() const { return m_modified; }
    void setModifiedFlag(bool modified = true);

    // The text shared by the views, and its bytes (see TextCodec.h).
    QTextDocument* textDocument() const { return m_text; }
    QByteArray textBytes() const;
    // Replaces the text whole, as loading a file does, and takes on the
    // bytes' line ends (detectLineEnds): the modified flag is left as it is.
    void setTextBytes(const QByteArray& bytes);
    // The line ends that typed line breaks and Save write.
    LineEnds lineEnds() const { return m_lineEnds; }

    const QList<CVelatrixView*>& views() const { return m_views; }
    CVelatrixView* firstView() const { return m_views.isEmpty() ? nullptr : m_views.first(); }
    void addView(CVelatrixView* view);
    void removeView(CVelatrixView* view);  // the last view gone, the document deletes itself

    // Reads a file into the text. On failure returns false with the
    // message for the user in *error; the document is left unchanged.
    bool onOpenDocument(const QString& path, QString* error);
    // Writes the text (writeFileBytes).
    bool onSaveDocument(const QString& path, QString* error);

    // The shell's Save (replace = false, asks for a name only when there is
    // none yet) and Save As (replace = true). False when cancelled or failed
    // (the failure already reported).
    bool doSave(QWidget* parent, bool saveAs);
    // Before writing, Save warns (and the user may cancel) when the text has
    // characters that have no byte, and when the file would be too large to
    // open again. When the write fails, the file is as it was, and the user
    // is told why and offered Save As.
    // Before closing: "Save changes to %1?" when changed. False means the
    // user cancelled and the document stays open.
    bool saveModified(QWidget* parent);

    // Reads a whole document file; the limits and messages of onOpenDocument.
    static bool readFileBytes(const QString& path, QByteArray* bytes, QString* error);
    // Writes a whole file, atomically: a temporary file beside it replaces
    // it once every byte is written, and a failed save leaves the old file as
    // it was. Where no temporary file can be made (a full disk, a folder the
    // user cannot write to), nothing is written: "Cannot save PATH." and the
    // system's reason go to *error.
    static bool writeFileBytes(const QString& path, const QByteArray& bytes, QString* error);

    // Whether the text has had a line longer than kLongLine characters since
    // it was made; the views then wrap lines anywhere, not at word boundaries.
    static constexpr int kLongLine = 10000;
    bool hasLongLine() const { return m_hasLongLine; }

Q_SIGNALS:
    void titleChanged();
    void closed();  // the last view has gone; the document deletes itself next
    void modifiedChanged(bool modified);
    void pathSaved(const QString& path);  // a Save As (or Save) wrote this path
    void longLineFound();  // hasLongLine() has become true

private:
    void findLongLines(int position, int removed, int added);
    // The two warnings of Save; false when the user cancelled.
    bool confirmStorable(QWidget* parent) const;

    QString m_title;
    QString m_pathName;
    bool m_modified = false;
    bool m_settingText = false;
    bool m_hasLongLine = false;
    LineEnds m_lineEnds = LineEnds::CrLf;
    QTextDocument* m_text;  // owned
    QList<CVelatrixView*> m_views;
};

}  // namespace velatrix::app
