#pragma once
// How a document's bytes live in the editor.
//
// A document is 8-bit text with CR LF line ends. The editor shows each CR LF
// pair as a line break (a new paragraph) and every other byte as one
// character: bytes 32..126 and 128..255 as the Latin-1 character of the same
// code, TAB as a tab, a lone LF (a file written with bare LF line ends) as a
// line separator, which also breaks the line, and the other control bytes (a
// lone CR among them) as the visible control pictures U+2400..U+241F and
// U+2421. The mapping is one to one, so the bytes saved are exactly the bytes
// loaded. A line break typed into the editor is saved as CR LF; characters
// typed that have no byte (beyond Latin-1) are saved as '?', and Save asks
// first (charactersWithoutByte).

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velatrix::app {

// The editor text for a document's bytes: line breaks as '\n'.
QString editorTextFromBytes(const QByteArray& bytes);
// The document bytes for an editor text. Paragraph breaks may be '\n' or
// U+2029 (as QTextDocument::toRawText gives them); each becomes CR LF. A line
// separator U+2028 becomes a lone LF.
QByteArray bytesFromEditorText(const QString& text);
// Where line `index` (from 0) of a document's bytes lies in its editor text,
// as [first, last) character positions. Lines end as the assembler reads
// them: at CR LF, at a lone LF and at a lone CR. An index past the last line
// gives the end of the text, twice.
QPair<qsizetype, qsizetype> editorSpanOfLine(const QByteArray& bytes, qsizetype index);
// The characters of an editor text that have no byte (each once, in the
// order met; a pair of surrogates is one character).
QStringList charactersWithoutByte(const QString& text);

}  // namespace velatrix::app
