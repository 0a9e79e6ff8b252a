/*
 * Checks that the bytes of a file come back unchanged from editor text, through the conversion
 * functions alone and through a real view. The commoner line end of a file becomes the editor's
 * block break and is what Return adds; the other kind stays inside a block and is saved as it was.
 * Characters beyond Latin-1 are the exception to the round trip: they are saved as a question
 * mark, and charactersWithoutByte lists such characters. Tests that need an editor build their own
 * ViewFixture, so neither text nor line-end kind carries over from one to the next.
 */
#include <QTest>
#include <QTextBlock>
#include <QWidget>

#include "TestClasses.h"
#include "app/TextCodec.h"
#include "app/ToolWindows.h"
#include "app/VelatrixView.h"

namespace velatrix::app::test {

namespace {

// In rising order, byte 10 comes before byte 13, so the two never form a CR LF here: they are a
// lone LF and a lone CR.
QByteArray allBytes() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
    return bytes;
}

// A view with no document, on tool windows of its own.
struct ViewFixture {
    // The order of the members matters: the tool windows are created on owner and the view is
    // built from tools. Destruction runs the other way, with the view going first.
    QWidget owner;
    ToolWindowSet tools = ToolWindowSet::create(&owner);
    CVelatrixView view{nullptr, tools};
};

}  // namespace

void TextCodecTest::roundTrip_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one line") << QByteArray("add %r0, 5, %r1");
    QTest::newRow("CR LF lines") << QByteArray("a\r\nb\r\n\r\nc\r\n");
    QTest::newRow("bare LF lines") << QByteArray("a\nb\n\nc\n");
    QTest::newRow("lone CR") << QByteArray("a\rb\r");
    QTest::newRow("CR CR LF") << QByteArray("x\r\r\ny");
    QTest::newRow("LF CR") << QByteArray("x\n\ry");
    QTest::newRow("mostly LF, one CR LF") << QByteArray("a\nb\r\nc\nd\n");
    QTest::newRow("mostly CR LF, one LF") << QByteArray("a\r\nb\nc\r\nd\r\n");
    // The length is given because the constructor would otherwise stop at the NUL and keep only
    // "a".
    QTest::newRow("NUL and DEL") << QByteArray("a\0b\x7f", 4);
    QTest::newRow("no-break space and accents") << QByteArray("\xa0\xe9\xff\x80\x9f");
    QTest::newRow("every byte") << allBytes();
    QTest::newRow("every byte, then CR LF") << allBytes() + QByteArray("\r\n") + allBytes();
}

void TextCodecTest::roundTrip() {
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytesFromEditorText(editorTextFromBytes(bytes)), bytes);
    // And through the editor itself: what it holds is saved as it was loaded.
    ViewFixture fixture;
    fixture.view.setTextBytes(bytes);
    QCOMPARE(fixture.view.textBytes(), bytes);
}

void TextCodecTest::lineEndsAreDetected_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("lf");
    QTest::addColumn<int>("blocks");
    QTest::newRow("no line end") << QByteArray("add") << false << 1;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << false << 3;
    QTest::newRow("LF") << QByteArray("a\nb\n") << true << 3;
    // One of each is a tie, which goes to CR LF. The lone LF then stays inside the first block,
    // which leaves two blocks: "a", LF, "b" and the empty one at the end.
    QTest::newRow("as many of each") << QByteArray("a\nb\r\n") << false << 2;
    // Two lone LFs outvote one CR LF. The blocks are "a", "b" and "c" with its CR LF inside, so no
    // empty fourth block follows.
    QTest::newRow("more LF") << QByteArray("a\nb\nc\r\n") << true << 3;
    QTest::newRow("lone CR is no line end") << QByteArray("a\rb\rc\n") << true << 2;
}

void TextCodecTest::lineEndsAreDetected() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, lf);
    QFETCH(int, blocks);
    QCOMPARE(detectLineEnds(bytes), lf ? LineEnds::Lf : LineEnds::CrLf);
    ViewFixture fixture;
    fixture.view.setTextBytes(bytes);
    // The file's own line ends make the blocks; the other kind still breaks
    // the line inside one.
    QCOMPARE(fixture.view.document()->blockCount(), blocks);
    // A line break typed is the file's own.
    fixture.view.moveCursor(QTextCursor::End);
    fixture.view.setFocus();
    QTest::keyClick(&fixture.view, Qt::Key_Return);
    QVERIFY(fixture.view.textBytes().endsWith(lf ? QByteArray("\n") : QByteArray("\r\n")));
    // Text ending in CR LF also ends in LF, so the check above alone would accept the wrong line
    // end in an LF file.
    if (lf) QVERIFY(!fixture.view.textBytes().endsWith("\r\n"));
}

void TextCodecTest::everyByteSurvivesTheEditor() {
    ViewFixture fixture;
    QByteArray bytes;
    for (int i = 255; i >= 0; --i) {
        bytes.append(static_cast<char>(i));
        // True for 240, 224 and so on down to 0, which is 16 times. With two bytes added each
        // time, the total is 256 + 32 = 288.
        if (i % 16 == 0) bytes.append("\r\n");
    }
    fixture.view.setTextBytes(bytes);
    QCOMPARE(fixture.view.textBytes(), bytes);
    QCOMPARE(fixture.view.textBytes().size(), qsizetype{256 + 2 * 16});
}

void TextCodecTest::lineBreaksShowAsLines() {
    ViewFixture fixture;
    fixture.view.setTextBytes("one\r\ntwo\r\nthree");
    QCOMPARE(fixture.view.document()->blockCount(), 3);
    QCOMPARE(fixture.view.document()->findBlockByNumber(1).text(), QStringLiteral("two"));
    // Bytes 128..255 show as the Latin-1 characters of the same code.
    fixture.view.setTextBytes("caf\xe9");
    QCOMPARE(fixture.view.toPlainText(), QStringLiteral("caf\u00e9"));
}

void TextCodecTest::typedLineBreakIsCrLf() {
    ViewFixture fixture;
    fixture.view.setFocus();
    QTest::keyClicks(&fixture.view, QStringLiteral("ab"));
    QTest::keyClick(&fixture.view, Qt::Key_Return);
    QTest::keyClicks(&fixture.view, QStringLiteral("cd"));
    // An empty view has no line end to follow, so Return falls back to CR LF.
    QCOMPARE(fixture.view.textBytes(), QByteArray("ab\r\ncd"));
}

void TextCodecTest::charactersBeyondLatin1SaveAsQuestionMark() {
    QCOMPARE(bytesFromEditorText(QStringLiteral("a\u20acb")), QByteArray("a?b"));
    QCOMPARE(bytesFromEditorText(QStringLiteral("a\nb")), QByteArray("a\r\nb"));
}

void TextCodecTest::editorSpanOfLine_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    const QByteArray mixed("a\r\nbb\nccc\rdd\r\n\r\nlast");
    QTest::newRow("first") << mixed << 0 << "a";
    QTest::newRow("after CR LF") << mixed << 1 << "bb";
    QTest::newRow("after a lone LF") << mixed << 2 << "ccc";
    QTest::newRow("after a lone CR") << mixed << 3 << "dd";
    QTest::newRow("empty") << mixed << 4 << "";
    QTest::newRow("last, no line end") << mixed << 5 << "last";
    QTest::newRow("past the end") << mixed << 6 << "";
    QTest::newRow("empty text") << QByteArray() << 0 << "";
}

void TextCodecTest::editorSpanOfLine() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QFETCH(QString, line);
    const QString text = editorTextFromBytes(bytes);
    // The qualified name is needed, as the plain one would find this slot and hide the free
    // function. The span leaves out its last position and counts editor characters, not bytes, so
    // it is cut from the converted text.
    const auto [first, last] = velatrix::app::editorSpanOfLine(bytes, index);
    QCOMPARE(text.mid(first, last - first), line);
    if (index == 6) QCOMPARE(first, text.size());
}

void TextCodecTest::charactersWithoutByte_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("every byte") << editorTextFromBytes(allBytes() + "\r\n\n\r") << QStringList{};
    // U+2028 and U+2029 lie beyond Latin-1 too, yet must not be reported.
    QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029c") << QStringList{};
    QTest::newRow("each once, in order") << QStringLiteral("# \u2192 \u201cx\u201d \u2192")
                                         << QStringList{"\u2192", "\u201c", "\u201d"};
    // The character takes two QChars but must be reported once, as one string, not as two halves.
    QTest::newRow("surrogate pair") << QStringLiteral("a\U0001F600b") << QStringList{"\U0001F600"};
}

void TextCodecTest::charactersWithoutByte() {
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(velatrix::app::charactersWithoutByte(text), found);
}

}  // namespace velatrix::app::test
