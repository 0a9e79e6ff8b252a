// The editor's decorations: syntax colours, the line-number gutter with its
// breakpoints and error mark, the current line. None of them may change the
// text.

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/AsmHighlighter.h"
#include "app/VelatrixDoc.h"
#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "display/StateText.h"

namespace velatrix::app::test {

namespace {

// The colour the highlighter gave the character at `position` of the first
// line, or an invalid colour when it gave none.
QColor colourAt(const QTextDocument& text, int position) {
    const QTextBlock block = text.firstBlock();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length && range.format.hasProperty(QTextFormat::ForegroundBrush))
            return range.format.foreground().color();
    }
    return {};
}

}  // namespace

void EditorTest::highlighterColoursTheLanguage_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("word");  // its first occurrence is looked at
    QTest::addColumn<int>("role");      // -1: left plain
    using Role = AsmHighlighter::Role;
    const auto row = [](const char* name, const char* line, const char* word, int role) {
        QTest::newRow(name) << QString::fromLatin1(line) << QString::fromLatin1(word) << role;
    };
    row("mnemonic", "        add %r1, 5, %r2", "add", int(Role::Mnemonic));
    row("register", "        add %r1, 5, %r2", "%r2", int(Role::Register));
    row("number", "        add %r1, -5, %r2", "-5", int(Role::Number));
    row("label", "loop:   subcc %r1, 1, %r1", "loop", int(Role::Label));
    row("mnemonic after a label", "loop:   subcc %r1, 1, %r1", "subcc", int(Role::Mnemonic));
    row("label as operand", "        bne loop", "loop", int(Role::Label));
    row("directive", "        .asciiz \"a # b\"", ".asciiz", int(Role::Directive));
    row("string keeps its #", "        .asciiz \"a # b\"", "# b", int(Role::String));
    row("comment", "        add %r1, 5, %r2 # five", "# five", int(Role::Comment));
    row("comment line", "# add %r1", "add", int(Role::Comment));
    row("listing word", "10000010000000000010000000000101", "1000", int(Role::Number));
    row("unknown mnemonic", "        ADD %r1, 5, %r2", "ADD", -1);
    // A lone LF of the file is a line separator in the editor, and a line
    // break for the assembler.
    QTest::newRow("line after a lone LF") << QStringLiteral("# c") + QChar(0x2028) + QStringLiteral("add %r1, 5, %r2")
                                          << QStringLiteral("add") << int(Role::Mnemonic);
}

void EditorTest::highlighterColoursTheLanguage() {
    QFETCH(QString, line);
    QFETCH(QString, word);
    QFETCH(int, role);
    QTextDocument text;
    AsmHighlighter* highlighter = AsmHighlighter::forDocument(&text);
    QCOMPARE(AsmHighlighter::forDocument(&text), highlighter);  // one per text
    text.documentLayout();  // a text tells of its changes once it is laid out
    QCoreApplication::processEvents();  // a new highlighter starts from the event loop
    text.setPlainText(line);
    const int at = static_cast<int>(line.indexOf(word));
    QVERIFY(at >= 0);
    const QColor expected =
        role < 0 ? QColor() : highlighter->format(static_cast<AsmHighlighter::Role>(role)).foreground().color();
    for (int k = at; k < at + word.size(); ++k) QCOMPARE(colourAt(text, k), expected);
    QCOMPARE(text.toRawText(), line);
}

void EditorTest::aHugeLineStaysPlain() {
    // Past kMaxHighlighted characters a line is left as plain text.
    QTextDocument text;
    AsmHighlighter::forDocument(&text);
    text.documentLayout();
    QCoreApplication::processEvents();
    const QString line = QStringLiteral("        add %r1, 5, %r2");
    text.setPlainText(line + QString(AsmHighlighter::kMaxHighlighted - line.size(), QLatin1Char(' ')));
    QVERIFY(!text.firstBlock().layout()->formats().isEmpty());
    text.setPlainText(line + QString(AsmHighlighter::kMaxHighlighted - line.size() + 1, QLatin1Char(' ')));
    QVERIFY(text.firstBlock().layout()->formats().isEmpty());
}

void EditorTest::decorationsLeaveTheTextAlone() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    const QByteArray typed = f.view()->textBytes();
    QCOMPARE(typed, kForwardingProgram.join(QStringLiteral("\r\n")).toLatin1());
    f.view()->toggleBreakpoint(2);
    f.trigger(ID_ASSEMBLE);
    // The listing exactly as without colours and marks.
    const QByteArray after = f.view()->textBytes();
    QVERIFY(after.startsWith(typed));
    const std::string listing = assemblyListing(f.view()->assembler().m_code.data(), kForwardingWords);
    QCOMPARE(after.mid(typed.size()), QByteArray::fromStdString(listing));
    // Highlighting a text loaded from a file does not make it changed.
    CVelatrixDoc* doc = f.view()->GetDocument();
    doc->setModifiedFlag(false);
    f.view()->setTextBytes(after);
    QCoreApplication::processEvents();
    QVERIFY(!doc->isModified());
}

void EditorTest::gutterShowsNumbersBreakpointsAndTheError() {
    AppFixture f;
    CVelatrixView* view = f.view();
    const int narrow = view->lineNumberAreaWidth();
    QStringList many;
    for (int k = 0; k < 1200; ++k) many << QStringLiteral("        add %r0, %r0, %r0");
    view->setTextBytes(many.join(QStringLiteral("\r\n")).toLatin1());
    QVERIFY(view->lineNumberAreaWidth() > narrow);  // four digits
    QVERIFY(view->viewport()->geometry().left() >= view->lineNumberAreaWidth());  // the text starts right of it
    view->verticalScrollBar()->setValue(0);

    view->toggleBreakpoint(1);
    view->markError(view->document()->findBlockByNumber(3).position(),
                    view->document()->findBlockByNumber(4).position() - 1);
    QCOMPARE(view->errorLine(), 3);
    QCOMPARE(view->errorMark().selectedText(), many.at(3));
    const QImage gutter = view->lineNumberArea()->grab().toImage();
    const auto reddish = [&](int x, int line) {
        const QColor c = gutter.pixelColor(x, view->yOfLine(line));
        return c.red() > 150 && c.green() < 100 && c.blue() < 100;
    };
    const int dotX = view->fontMetrics().height() / 2;
    QVERIFY(reddish(dotX, 1));                      // the breakpoint's dot
    QVERIFY(!reddish(dotX, 2));
    QVERIFY(reddish(gutter.width() - 2, 3));        // the error's line number
    QVERIFY(!reddish(gutter.width() - 2, 1));
    // The mark lasts until the text changes.
    QTest::keyClicks(view, QStringLiteral("#"));
    QCOMPARE(view->errorLine(), -1);
    QVERIFY(view->errorMark().isNull());
}

void EditorTest::linesAreTheAssemblersLines() {
    // CR LF, a lone LF (one paragraph, a line separator) and a lone CR (its
    // control picture) each end a line for the assembler, and so for the
    // line numbers and the breakpoints.
    AppFixture f;
    CVelatrixView* view = f.view();
    const QByteArray bytes("a\nb\r\nc\rd\r\ne\nf");
    view->setTextBytes(bytes);
    const TextLineSource source(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QCOMPARE(source.lineCount(), 6);
    for (int line = 0; line < source.lineCount(); ++line) {
        const int start = view->positionOfLine(line);
        QVERIFY(start >= 0);
        QCOMPARE(view->lineOfPosition(start), line);
        QCOMPARE(view->document()->characterAt(start), QChar::fromLatin1(source.line(line).front()));
    }
    QCOMPARE(view->positionOfLine(6), -1);
    // The gutter's numbers stand on the lines' screen lines (c and d share
    // one: a CR is no line break on the screen).
    for (int line : {0, 1, 2, 4, 5}) QCOMPARE(view->lineAtY(view->yOfLine(line)), line);
    QCOMPARE(view->yOfLine(3), view->yOfLine(2));
    // A breakpoint on line 4 ("e"), and typing in front of it.
    view->toggleBreakpoint(4);
    QCOMPARE(view->breakpointLines(), QList<int>{4});
    QTextCursor cursor(view->document());
    cursor.setPosition(view->positionOfLine(1));
    cursor.insertText(QStringLiteral("x"));
    cursor.insertBlock();
    QCOMPARE(view->breakpointLines(), QList<int>{5});
    QCOMPARE(view->document()->characterAt(view->positionOfLine(5)), QLatin1Char('e'));
}

void EditorTest::currentLineIsHighlighted() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    const auto highlightedLine = [&f]() {
        for (const QTextEdit::ExtraSelection& s : f.view()->extraSelections()) {
            if (s.format.property(QTextFormat::FullWidthSelection).toBool()) return s.cursor.blockNumber();
        }
        return -1;
    };
    QCOMPARE(highlightedLine(), kForwardingProgram.size() - 1);
    f.view()->setTextCursor(QTextCursor(f.view()->document()->findBlockByNumber(2)));
    QCOMPARE(highlightedLine(), 2);
}

}  // namespace velatrix::app::test
