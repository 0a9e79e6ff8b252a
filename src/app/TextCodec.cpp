/*
 * Converts a document's bytes into the text an editor holds and back again, a byte to a character
 * except that a CR LF pair becomes one. The same LineEnds value has to go into both directions, as
 * it decides which break is '\n' and which is U+2028. The functions share no state; the control
 * picture constants tie both directions and the check for characters without a byte together.
 */
#include "app/TextCodec.h"

namespace velatrix::app {

namespace {

constexpr char16_t kControlPictures = 0x2400;  // U+2400 SYMBOL FOR NULL .. U+241F
constexpr char16_t kDeletePicture = 0x2421;    // U+2421 SYMBOL FOR DELETE

}  // namespace

// A lone CR counts for neither side: "a\nb\r\nc\n" has two bare LFs against one pair and gives Lf.
LineEnds detectLineEnds(const QByteArray& bytes) {
    qsizetype crLf = 0;
    qsizetype bareLf = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') continue;
        if (i > 0 && bytes[i - 1] == '\r') ++crLf;
        else ++bareLf;
    }
    return bareLf > crLf ? LineEnds::Lf : LineEnds::CrLf;
}

QString editorTextFromBytes(const QByteArray& bytes, LineEnds ends) {
    const QChar crLfBreak = ends == LineEnds::CrLf ? QChar(u'\n') : QChar(QChar::LineSeparator);
    const QChar lfBreak = ends == LineEnds::Lf ? QChar(u'\n') : QChar(QChar::LineSeparator);
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The pair is tested before the single bytes; otherwise its CR would become a control
        // picture and its LF a bare line end.
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            text.append(crLfBreak);
            ++i;
        } else if (byte == '\n') {
            text.append(lfBreak);
        } else if (byte == '\t') {
            text.append(QLatin1Char('\t'));
        } else if (byte < 0x20) {
            text.append(QChar(static_cast<char16_t>(kControlPictures + byte)));
        } else if (byte == 0x7f) {
            text.append(QChar(kDeletePicture));
        } else {
            text.append(QChar(static_cast<char16_t>(byte)));
        }
    }
    return text;
}

namespace {

// Has to accept just the codes that bytesFromEditorText turns into a byte without falling back to
// '?'.
bool hasByte(char16_t code) {
    return code <= 0xff || code == QChar::ParagraphSeparator || code == QChar::LineSeparator ||
           (code >= kControlPictures && code < kControlPictures + 0x20) || code == kDeletePicture;
}

}  // namespace

QPair<qsizetype, qsizetype> editorSpanOfLine(const QByteArray& bytes, qsizetype index) {
    qsizetype line = 0;
    qsizetype position = 0;  // in the editor text: a CR LF pair is one character
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte != '\r' && byte != '\n') {
            ++position;
            continue;
        }
        // Tested before the break is counted, so the span leaves the line end out.
        if (line == index) return {start, position};
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        ++position;
        start = position;
        ++line;
    }
    return line == index ? QPair<qsizetype, qsizetype>{start, position} : QPair<qsizetype, qsizetype>{position, position};
}

QStringList charactersWithoutByte(const QString& text) {
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (hasByte(text.at(i).unicode())) continue;
        qsizetype length = 1;
        // A surrogate without its partner keeps length 1 and is listed by itself.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) length = 2;
        const QString character = text.mid(i, length);
        if (!found.contains(character)) found.append(character);
        i += length - 1;
    }
    return found;
}

QByteArray bytesFromEditorText(const QString& text, LineEnds ends) {
    const QByteArrayView paragraphEnd = ends == LineEnds::CrLf ? QByteArrayView("\r\n") : QByteArrayView("\n");
    const QByteArrayView separatorEnd = ends == LineEnds::CrLf ? QByteArrayView("\n") : QByteArrayView("\r\n");
    QByteArray bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        if (code == u'\n' || code == QChar::ParagraphSeparator) {
            bytes.append(paragraphEnd);
        } else if (code == QChar::LineSeparator) {
            bytes.append(separatorEnd);
        } else if (code >= kControlPictures && code < kControlPictures + 0x20) {
            bytes.append(static_cast<char>(code - kControlPictures));
        } else if (code == kDeletePicture) {
            bytes.append(static_cast<char>(0x7f));
        } else if (code <= 0xff) {
            bytes.append(static_cast<char>(static_cast<unsigned char>(code)));
        } else {
            // This goes by code units, so a surrogate pair is saved as two '?'.
            bytes.append('?');
        }
    }
    return bytes;
}

}  // namespace velatrix::app
