#pragma once
// How a document's bytes live in the editor.
//
// A document is 8-bit text whose lines end in CR LF (every new document, and
// a file that has no other line ends) or in a bare LF (a file in which bare
// LFs outnumber CR LF pairs, as in every bundled example): its line ends.
// The editor shows each of the document's own line ends as a line break (a
// new paragraph, so that every line is a block of its own) and every other
// byte as one character: bytes 32..126 and 128..255 as the Latin-1 character
// of the same code, TAB as a tab, the other kind of line end (a CR LF pair
// in an LF file, a bare LF in a CR LF file) as a line separator, which also
// breaks the line, and the other control bytes (a lone CR among them) as the
// visible control pictures U+2400..U+241F and U+2421. The mapping is one to
// one, so the bytes saved are exactly the bytes loaded. A line break typed
// into the editor is saved as the document's line end; characters typed that
// have no byte (beyond Latin-1) are saved as '?', and Save asks first
// (charactersWithoutByte).

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velatrix::app {

enum class LineEnds { CrLf, Lf };

// The line ends a file's bytes are held in: Lf when its bare LFs outnumber
// its CR LF pairs, CrLf otherwise (a text with no line end at all among them).
LineEnds detectLineEnds(const QByteArray& bytes);

// The editor text for a document's bytes: its line ends as '\n'.
QString editorTextFromBytes(const QByteArray& bytes, LineEnds ends = LineEnds::CrLf);
// The document bytes for an editor text. Paragraph breaks may be '\n' or
// U+2029 (as QTextDocument::toRawText gives them); each becomes the line end
// `ends`. A line separator U+2028 becomes the other one.
QByteArray bytesFromEditorText(const QString& text, LineEnds ends = LineEnds::CrLf);
// Where line `index` (from 0) of a document's bytes lies in its editor text,
// as [first, last) character positions. Lines end as the assembler reads
// them: at CR LF, at a lone LF and at a lone CR. An index past the last line
// gives the end of the text, twice.
QPair<qsizetype, qsizetype> editorSpanOfLine(const QByteArray& bytes, qsizetype index);
// The characters of an editor text that have no byte (each once, in the
// order met; a pair of surrogates is one character).
QStringList charactersWithoutByte(const QString& text);

}  // namespace velatrix::app
