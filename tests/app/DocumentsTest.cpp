#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTest>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/ChildFrame.h"
#include "app/VelatrixDoc.h"

namespace velatrix::app::test {

namespace {

using Kind = RecordingMessageService::Kind;

// Collects the bytes a text editor could easily damage: CRLF pairs, a non-ASCII byte, all 256 byte
// values and a last line without a line end. Comparing against it shows whether loading and saving
// keep everything.
QByteArray sampleBytes() {
    QByteArray bytes(".org\r\n        add %r0, 5, %r1  # caf\xe9\r\n");
    // Zero has to be appended here, because a QByteArray built from a plain literal stops at the
    // first null byte. The loop also puts LF (10) and CR (13) apart from each other, so line ends
    // that are not a CRLF pair are covered too.
    for (int i = 0; i < 256; ++i) bytes.append(static_cast<char>(i));
    bytes += "\r\n\r\nlast line, no line end \xff";
    return bytes;
}

// Counts windows, not documents: two windows on the same document count as two.
int windowCount(AppFixture& f) { return static_cast<int>(f.frame().mdiArea()->subWindowList().size()); }

}  // namespace

void DocumentsTest::saveCloseReopenByteForByte() {
    AppFixture f;
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original.s"));
    const QString copy = dir.filePath(QStringLiteral("copy.s"));
    QVERIFY(writeFile(original, sampleBytes()));

    CVelatrixDoc* doc = f.app.OpenDocumentFile(original);
    QVERIFY(doc != nullptr);
    QCOMPARE(doc->title(), QStringLiteral("original.s"));
    QVERIFY(!doc->isModified());
    QCOMPARE(f.view()->textBytes(), sampleBytes());

    // The name the recorder gives back when Save As asks for one, so it must be set before the
    // trigger.
    f.scoped.recorder.saveFile = copy;
    f.trigger(ID_FILE_SAVE_AS);
    QCOMPARE(readFile(copy), sampleBytes());
    QVERIFY(f.scoped.recorder.texts(Kind::Confirm).isEmpty());  // every byte has its character
    QCOMPARE(doc->title(), QStringLiteral("copy.s"));
    QCOMPARE(f.app.recentFiles().first(), copy);

    f.trigger(ID_FILE_CLOSE);
    // The window may go only once events are processed, so the count is polled instead of compared
    // once.
    QTRY_COMPARE(windowCount(f), 1);  // VXDoc1 from start-up remains
    QVERIFY(f.scoped.recorder.texts(Kind::SaveChanges).isEmpty());
    QVERIFY(f.app.OpenDocumentFile(copy) != nullptr);
    QCOMPARE(f.view()->textBytes(), sampleBytes());
}

void DocumentsTest::listingIsSavedWithTheText() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("listed.s"));
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    // Taken after the assemble command, so whatever that command left in the view is part of the
    // expected file.
    const QByteArray text = f.view()->textBytes();
    f.scoped.recorder.saveFile = path;
    f.trigger(ID_FILE_SAVE);  // a new document: Save asks for a name
    QCOMPARE(readFile(path), text);
    QVERIFY(!f.view()->GetDocument()->isModified());
    // Save again writes to the same file without asking.
    f.scoped.recorder.saveFile.clear();
    QTest::keyClicks(f.view(), QStringLiteral("x"));
    f.trigger(ID_FILE_SAVE);
    // Only the typed "x" was added, so the file must have grown by exactly one byte.
    QCOMPARE(readFile(path).size(), text.size() + 1);
}

void DocumentsTest::fileTooLargeIsRefused() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.s"));
    // 1048576 bytes is 1024 * 1024, one byte more than the largest file that opens.
    QVERIFY(writeFile(path, QByteArray(1048576, 'a')));
    QCOMPARE(f.app.OpenDocumentFile(path), nullptr);
    QCOMPARE(f.scoped.recorder.texts(Kind::Exclamation), QStringList{"The file is too large to open."});
    // The refused open must leave neither an empty window nor a document behind; only those from
    // start-up remain.
    QTRY_COMPARE(windowCount(f), 1);
    QCOMPARE(f.app.documents().size(), 1);
    // The empty check comes first because first() must not be called on an empty list.
    QVERIFY(f.app.recentFiles().isEmpty() || f.app.recentFiles().first() != QFileInfo(path).absoluteFilePath());
}

void DocumentsTest::largestFileOpens() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("largest.s"));
    QByteArray bytes(1048575, 'b');
    // Splits the data into lines of 99 letters plus CRLF: CR and LF land at 99 and 100, then at
    // 200 and 201, and so on. The size stays 1048575, so the file tests the size limit without
    // being one huge line.
    for (qsizetype i = 100; i < bytes.size(); i += 101) {
        bytes[i - 1] = '\r';
        bytes[i] = '\n';
    }
    QVERIFY(writeFile(path, bytes));
    QVERIFY(f.app.OpenDocumentFile(path) != nullptr);
    QVERIFY(f.scoped.recorder.messages.isEmpty());
    QCOMPARE(f.view()->textBytes(), bytes);
}

void DocumentsTest::closingChangedDocumentAsks() {
    AppFixture f;
    QTest::keyClicks(f.view(), QStringLiteral("nop"));
    QVERIFY(f.view()->GetDocument()->isModified());
    f.scoped.recorder.saveChangesAnswer = QMessageBox::Cancel;
    f.trigger(ID_FILE_CLOSE);
    QCOMPARE(f.scoped.recorder.texts(Kind::SaveChanges), QStringList{"Save changes to VXDoc1?"});
    QCOMPARE(windowCount(f), 1);
    // Exit asks too, and Cancel keeps the program running.
    QVERIFY(!f.frame().close());
    // The recorder keeps earlier questions, so the count is now two: one from the close command
    // and one from leaving the program.
    QCOMPARE(f.scoped.recorder.texts(Kind::SaveChanges).size(), 2);
    // No discards the text, so this time the window goes, after a third question.
    f.scoped.recorder.saveChangesAnswer = QMessageBox::No;
    f.trigger(ID_FILE_CLOSE);
    QTRY_COMPARE(windowCount(f), 0);
    QCOMPARE(f.scoped.recorder.texts(Kind::SaveChanges).size(), 3);
}

void DocumentsTest::answeringYesSaves() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.s"));
    QTest::keyClicks(f.view(), QStringLiteral("add"));
    f.scoped.recorder.saveChangesAnswer = QMessageBox::Yes;
    // The document has no file yet, so Yes leads on to the question for a name, which this
    // answers.
    f.scoped.recorder.saveFile = path;
    f.trigger(ID_FILE_CLOSE);
    QTRY_COMPARE(windowCount(f), 0);
    QCOMPARE(readFile(path), QByteArray("add"));
    QCOMPARE(f.app.recentFiles().first(), path);
}

void DocumentsTest::failedSaveKeepsDocumentChanged() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.s"));
    QVERIFY(writeFile(path, "old text"));
    QVERIFY(f.app.OpenDocumentFile(path) != nullptr);
    QTest::keyClicks(f.view(), QStringLiteral("new "));
    f.scoped.recorder.saveFile = dir.filePath(QStringLiteral("no/such/folder/new.s"));
    f.scoped.recorder.confirmAnswer = false;  // declines the offer of another name
    f.trigger(ID_FILE_SAVE_AS);
    QCOMPARE(f.scoped.recorder.texts(Kind::Confirm).size(), 1);
    QVERIFY(f.view()->GetDocument()->isModified());
    QCOMPARE(f.view()->GetDocument()->pathName(), path);
    QCOMPARE(readFile(path), QByteArray("old text"));
    // Closing still asks; cancelling that keeps the window.
    f.scoped.recorder.saveChangesAnswer = QMessageBox::Cancel;
    f.trigger(ID_FILE_CLOSE);
    QCOMPARE(windowCount(f), 2);
}

void DocumentsTest::openingAnOpenFileActivatesIt() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("once.s"));
    QVERIFY(writeFile(path, "x"));
    CVelatrixDoc* doc = f.app.OpenDocumentFile(path);
    // Puts another window in front, so that opening the path again has to bring the existing one
    // back and not merely find it active.
    f.trigger(ID_FILE_NEW);
    QCOMPARE(f.app.OpenDocumentFile(path), doc);
    // Start-up document, once.s and the new one; the second open added no window.
    QCOMPARE(windowCount(f), 3);
    QCOMPARE(f.view()->GetDocument(), doc);
}

void DocumentsTest::newWindowTitles() {
    AppFixture f;
    QTest::keyClicks(f.view(), QStringLiteral("text"));
    f.trigger(ID_WINDOW_NEW);
    QStringList titles;
    // Qt keeps the "[*]" placeholder for the modified mark in windowTitle(), so it is removed
    // before comparing. The windows are listed in the order they were created, which is why ":1"
    // comes first.
    for (const QMdiSubWindow* window : f.frame().mdiArea()->subWindowList())
        titles << window->windowTitle().remove(QStringLiteral("[*]"));
    QCOMPARE(titles, (QStringList{"VXDoc1:1", "VXDoc1:2"}));
    QCOMPARE(f.view()->textBytes(), QByteArray("text"));
    // Closing one of the two windows does not ask; the document stays.
    f.trigger(ID_FILE_CLOSE);
    QTRY_COMPARE(windowCount(f), 1);
    QVERIFY(f.scoped.recorder.texts(Kind::SaveChanges).isEmpty());
    // With a single window left on the document, the number after the name is dropped.
    QCOMPARE(f.frame().mdiArea()->subWindowList().first()->windowTitle().remove(QStringLiteral("[*]")),
             QStringLiteral("VXDoc1"));
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

void DocumentsTest::everyWindowEditsTheSavedText() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.s"));
    QVERIFY(writeFile(path, "one\r\n"));
    CVelatrixDoc* doc = f.app.OpenDocumentFile(path);
    QVERIFY(doc != nullptr);
    CVelatrixView* first = f.view();
    f.trigger(ID_WINDOW_NEW);
    // f.view() gives the view of the active window, so after New Window it is a different one; the
    // first pointer had to be saved beforehand.
    CVelatrixView* second = f.view();
    QVERIFY(second != first);
    QVERIFY(!doc->isModified());
    // Typed in the second window: both windows show it, and Save writes it.
    second->moveCursor(QTextCursor::End);
    QTest::keyClicks(second, QStringLiteral("two"));
    QVERIFY(doc->isModified());
    QCOMPARE(first->textBytes(), QByteArray("one\r\ntwo"));
    f.trigger(ID_FILE_SAVE);
    QCOMPARE(readFile(path), QByteArray("one\r\ntwo"));
    QVERIFY(!doc->isModified());
    // An edit in the first window, then the second window closed: the edit
    // stays, and leaving asks about it.
    first->moveCursor(QTextCursor::Start);
    // The keys go straight to the first view without activating its window, so the close command
    // below still acts on the second.
    QTest::keyClicks(first, QStringLiteral("zero "));
    f.trigger(ID_FILE_CLOSE);
    // The start-up window and the first window on shared.s.
    QTRY_COMPARE(windowCount(f), 2);
    QCOMPARE(f.view(), first);
    QCOMPARE(first->textBytes(), QByteArray("zero one\r\ntwo"));
    f.scoped.recorder.saveChangesAnswer = QMessageBox::Cancel;
    QVERIFY(!f.frame().close());
    QCOMPARE(f.scoped.recorder.texts(Kind::SaveChanges).size(), 1);
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

void DocumentsTest::saveAsksAboutCharactersWithoutByte() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quotes.s"));
    f.view()->insertPlainText(QStringLiteral("# \u2192 \u201cx\u201d caf\u00e9"));
    f.scoped.recorder.saveFile = path;
    f.scoped.recorder.confirmAnswer = false;
    f.trigger(ID_FILE_SAVE);
    const QStringList asked = f.scoped.recorder.texts(Kind::Confirm);
    QCOMPARE(asked.size(), 1);
    // Each character is listed with its code point, in the order of the text.
    QVERIFY2(asked.first().contains(QStringLiteral("\u2192 (U+2192), \u201c (U+201C), \u201d (U+201D)")),
             qPrintable(asked.first()));
    // Declining must stop the save before the file is created, and leave the document modified.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(f.view()->GetDocument()->isModified());
    f.scoped.recorder.confirmAnswer = true;
    f.trigger(ID_FILE_SAVE);
    QCOMPARE(readFile(path), QByteArray("# ? ?x? caf\xe9"));
    QVERIFY(!f.view()->GetDocument()->isModified());
}

void DocumentsTest::saveAsksBeforeWritingAFileTooLargeToOpen() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.s"));
    f.scoped.recorder.saveFile = path;
    QByteArray bytes(1048575, 'a');  // the largest file that opens: no question
    for (qsizetype i = 100; i < bytes.size(); i += 101) {
        bytes[i - 1] = '\r';
        bytes[i] = '\n';
    }
    f.view()->setTextBytes(bytes);
    f.trigger(ID_FILE_SAVE_AS);
    QVERIFY(f.scoped.recorder.texts(Kind::Confirm).isEmpty());
    QCOMPARE(readFile(path).size(), qsizetype{1048575});
    f.view()->moveCursor(QTextCursor::End);
    // One more character takes the text from 1048575 to 1048576 bytes, the first size that could
    // not be opened again.
    QTest::keyClicks(f.view(), QStringLiteral("b"));
    f.scoped.recorder.confirmAnswer = false;
    f.trigger(ID_FILE_SAVE);
    QCOMPARE(f.scoped.recorder.texts(Kind::Confirm).size(), 1);
    QVERIFY(f.scoped.recorder.texts(Kind::Confirm).first().contains(QStringLiteral("1048576 bytes")));
    // The file from the earlier save is untouched, since the question comes before any writing.
    QCOMPARE(readFile(path).size(), qsizetype{1048575});
    QVERIFY(f.view()->GetDocument()->isModified());
    // Cancel in the question on closing keeps the document too.
    f.scoped.recorder.saveChangesAnswer = QMessageBox::Yes;
    f.trigger(ID_FILE_CLOSE);
    QCOMPARE(windowCount(f), 1);
    f.scoped.recorder.confirmAnswer = true;
    f.trigger(ID_FILE_SAVE);
    QCOMPARE(readFile(path).size(), qsizetype{1048576});
}

void DocumentsTest::aLongLineWrapsAnywhere() {
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("oneline.s"));
    // A single line three times the length named by kLongLine, with no blank at which it could
    // wrap.
    QByteArray line(3 * CVelatrixDoc::kLongLine, 'x');
    QVERIFY(writeFile(path, line));
    const QTextOption::WrapMode usual = f.view()->wordWrapMode();
    QCOMPARE(usual, QTextOption::WrapAtWordBoundaryOrAnywhere);
    QVERIFY(f.app.OpenDocumentFile(path) != nullptr);
    QCOMPARE(f.view()->wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(f.view()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    f.view()->moveCursor(QTextCursor::End);
    // Edits the end of the long line, to show that it stays editable in this wrap mode; the
    // expected bytes get the same change, the last "x" becoming "y".
    QTest::keyClick(f.view(), Qt::Key_Backspace);
    QTest::keyClicks(f.view(), QStringLiteral("y"));
    line.back() = 'y';
    QCOMPARE(f.view()->textBytes(), line);
    // A line made long by typing or pasting does the same; short lines keep
    // wrapping at word boundaries.
    f.trigger(ID_FILE_NEW);
    QTest::keyClicks(f.view(), QStringLiteral("add %r0, 5, %r1"));
    QCOMPARE(f.view()->wordWrapMode(), usual);
    // Inserted after the 15 characters typed above, so the line ends up 15 longer than kLongLine
    // and the mode must switch without a file being opened.
    f.view()->insertPlainText(QString(CVelatrixDoc::kLongLine, QLatin1Char('z')));
    QCOMPARE(f.view()->wordWrapMode(), QTextOption::WrapAnywhere);
}

void DocumentsTest::saveNeverWritesOverTheOnlyCopy_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("typed");
    QTest::newRow("longer") << QByteArray("old") << QByteArray("the new text, longer than the old ");
    QTest::newRow("twice as long") << QByteArray(20000, 'a') << QByteArray(20000, 'b');
}

void DocumentsTest::saveNeverWritesOverTheOnlyCopy() {
    // A folder that takes no new file (as a disk with no free inode): the
    // save cannot put its temporary file beside the old one. It must not
    // write the old file in place, where a write failing part-way leaves
    // neither version: it refuses with the system's reason and offers
    // Save As. Root may write anywhere, so the test drops that right.
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, typed);
    AppFixture f;
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(QStringLiteral("kept.s"));
    QVERIFY(writeFile(path, before));
    QVERIFY(f.app.OpenDocumentFile(path) != nullptr);
    f.view()->moveCursor(QTextCursor::End);
    f.view()->insertPlainText(QString::fromLatin1(typed));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        const ScopedOwnerPermissionsOnly ordinaryUser;
        // Declining the offer: nothing written anywhere, the text kept.
        f.scoped.recorder.confirmAnswer = false;
        f.trigger(ID_FILE_SAVE);
        QCOMPARE(readFile(path), before);
        QStringList offers = f.scoped.recorder.texts(Kind::Confirm);
        QCOMPARE(offers.size(), 1);
        QVERIFY2(offers.first().startsWith(QStringLiteral("Cannot save %1.\n").arg(QDir::toNativeSeparators(path))),
                 qPrintable(offers.first()));
        QVERIFY2(offers.first().contains(QStringLiteral("Permission denied")), qPrintable(offers.first()));
        QVERIFY2(!offers.first().contains(QStringLiteral("Unknown error")), qPrintable(offers.first()));
        QVERIFY2(offers.first().contains(QStringLiteral("under another name")), qPrintable(offers.first()));
        QVERIFY(f.view()->GetDocument()->isModified());
        QCOMPARE(f.view()->GetDocument()->pathName(), QFileInfo(path).absoluteFilePath());
        // Taking it: Save As to a folder that has room.
        f.scoped.recorder.confirmAnswer = true;
        f.scoped.recorder.saveFile = elsewhere.filePath(QStringLiteral("saved.s"));
        f.trigger(ID_FILE_SAVE);
        QCOMPARE(readFile(path), before);
        QCOMPARE(readFile(f.scoped.recorder.saveFile), before + typed);
        QVERIFY(!f.view()->GetDocument()->isModified());
        QCOMPARE(f.view()->GetDocument()->title(), QStringLiteral("saved.s"));
    }
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.s"});
}

void DocumentsTest::lineEndsStayAsTheFileHadThem_data() {
    QTest::addColumn<QByteArray>("separator");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
}

void DocumentsTest::lineEndsStayAsTheFileHadThem() {
    // Every bundled example ends its lines in a bare LF. Such a file is
    // held as lines, saved with LF after typing, Enter and Assemble, and
    // coloured however long it is.
    QFETCH(QByteArray, separator);
    AppFixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("program.s"));
    QByteArray bytes = kForwardingProgram.join(QString::fromLatin1(separator)).toLatin1() + separator;
    QVERIFY(writeFile(path, bytes));
    QVERIFY(f.app.OpenDocumentFile(path) != nullptr);
    CVelatrixView* view = f.view();
    QCOMPARE(view->document()->blockCount(), kForwardingProgram.size() + 1);
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, QStringLiteral("nop"));
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, QStringLiteral("# done"));
    f.trigger(ID_FILE_SAVE);
    QCOMPARE(readFile(path), bytes + "nop" + separator + "# done");
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_FILE_SAVE);
    const QByteArray listed = readFile(path);
    // The lines typed (nop is one word more), two line ends, one per word.
    QCOMPARE(listed.count(separator), kForwardingProgram.size() + 1 + 2 + kForwardingWords + 1);
    if (separator == "\n") QVERIFY(!listed.contains('\r'));

    // 580 kB of lines: each a block of its own, coloured, wrapped at words.
    QByteArray big;
    while (big.size() < 580 * 1024) big += "loop:   add %r1, 1, %r1   # count" + separator;
    const QString bigPath = dir.filePath(QStringLiteral("big.s"));
    QVERIFY(writeFile(bigPath, big));
    QVERIFY(f.app.OpenDocumentFile(bigPath) != nullptr);
    QVERIFY(f.view()->document()->blockCount() > 10000);
    QVERIFY(!f.view()->GetDocument()->hasLongLine());
    QCOMPARE(f.view()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QTextBlock middle = f.view()->document()->findBlockByNumber(f.view()->document()->blockCount() / 2);
    QVERIFY(!middle.layout()->formats().isEmpty());
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

namespace {

// A title as the window system shows it: "[*]" is "*" while the window is
// marked modified, and nothing otherwise.
QString shownTitle(const QWidget* window) {
    QString title = window->windowTitle();
    return title.replace(QStringLiteral("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
}

}  // namespace

// Two windows on a changed document; one of them closes. The other keeps
// the document's "*", fills the document area (or stays maximised), and the
// main window's title shows the "*" of a maximised document; closing it
// still asks.
void DocumentsTest::closingOneOfTwoWindows_data() {
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("closeTheFirst");
    QTest::newRow("the new one") << false << false;
    QTest::newRow("the first one") << false << true;
    QTest::newRow("the new one, maximised") << true << false;
    QTest::newRow("the first one, maximised") << true << true;
}

void DocumentsTest::closingOneOfTwoWindows() {
    QFETCH(bool, maximised);
    QFETCH(bool, closeTheFirst);
    AppFixture f;
    CMainFrame& frame = f.frame();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QMdiArea* area = frame.mdiArea();
    QMdiSubWindow* first = area->subWindowList().first();
    // Maximised before the second window is created, so that the second one opens in that state
    // too.
    if (maximised) first->showMaximized();
    f.trigger(ID_WINDOW_NEW);
    QTest::keyClicks(f.view(), QStringLiteral("add"));
    // Lets pending activation and title changes take effect before the titles are read.
    QCoreApplication::processEvents();
    QMdiSubWindow* second = area->activeSubWindow();
    QVERIFY(second != first);
    QCOMPARE(shownTitle(second), QStringLiteral("VXDoc1:2*"));
    // The typing went to the second window only, but both show the "*" because they share one
    // document.
    QCOMPARE(shownTitle(first), QStringLiteral("VXDoc1:1*"));
    if (maximised) QCOMPARE(shownTitle(&frame), QStringLiteral("Velatrix - [VXDoc1:2*]"));

    QMdiSubWindow* closing = closeTheFirst ? first : second;
    QMdiSubWindow* staying = closeTheFirst ? second : first;
    // The close command acts on the active window, so the one meant to go has to be activated
    // first.
    area->setActiveSubWindow(closing);
    f.trigger(ID_FILE_CLOSE);
    QTRY_COMPARE(area->subWindowList().size(), 1);
    QCoreApplication::processEvents();
    // Another window still shows the document, so nothing can be lost and no question is due.
    QVERIFY(f.scoped.recorder.texts(Kind::SaveChanges).isEmpty());
    QCOMPARE(area->activeSubWindow(), staying);
    QCOMPARE(shownTitle(staying), QStringLiteral("VXDoc1*"));
    if (maximised) {
        QVERIFY(staying->isMaximized());
        QCOMPARE(shownTitle(&frame), QStringLiteral("Velatrix - [VXDoc1*]"));
        // Restored, it fills the document area, and the title is the usual one.
        staying->showNormal();
        QCoreApplication::processEvents();
        // Compared raw rather than through shownTitle(), so the main window's title must also be
        // free of the "[*]" placeholder here.
        QTRY_COMPARE(frame.windowTitle(), QStringLiteral("Velatrix - VXDoc1"));
    }
    QCOMPARE(staying->geometry(), QRect(QPoint(0, 0), area->viewport()->size()));
    // Saving clears the "*" of the window that is left, as it clears the
    // document's; closing the last window of the changed document asks.
    QTest::keyClicks(f.view(), QStringLiteral(" "));
    // This test sets no answer, so the one already in the recorder applies, and it must let the
    // window close.
    f.trigger(ID_FILE_CLOSE);
    QTRY_COMPARE(area->subWindowList().size(), 0);
    QCOMPARE(f.scoped.recorder.texts(Kind::SaveChanges), QStringList{"Save changes to VXDoc1?"});
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

// Window > Cascade leaves every window as large as the area allows with the
// captions of those behind it showing, the active one in front; closing one
// leaves the others where they are.
void DocumentsTest::cascadeKeepsWindowsLarge() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    // Brought back from a possible maximised state first, so that the size set next takes effect;
    // the proportions below are then measured on a main window of known size.
    frame.showNormal();
    frame.resize(1366, 738);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QMdiArea* area = frame.mdiArea();
    f.trigger(ID_WINDOW_NEW);
    QTest::keyClicks(f.view(), QStringLiteral("add"));
    // Makes three windows: two on the first document and one on a new document, which is now
    // active.
    f.trigger(ID_FILE_NEW);
    QMdiSubWindow* active = area->activeSubWindow();
    f.trigger(ID_WINDOW_CASCADE);
    QCoreApplication::processEvents();
    const QSize viewport = area->viewport()->size();
    // Stacking order runs from the back to the front, so the last entry is the topmost window, and
    // each later one must lie further right and down.
    const QList<QMdiSubWindow*> stacked = area->subWindowList(QMdiArea::StackingOrder);
    QCOMPARE(stacked.size(), 3);
    QCOMPARE(stacked.last(), active);
    QCOMPARE(area->activeSubWindow(), active);
    QRect previous;
    for (const QMdiSubWindow* window : stacked) {
        const QRect place = window->geometry();
        QVERIFY2(QRect(QPoint(0, 0), viewport).contains(place), qPrintable(window->windowTitle()));
        // Multiplied before dividing to keep integer precision: in an area 1000 wide, a window
        // must be wider than 750.
        QVERIFY2(place.width() > viewport.width() * 3 / 4 && place.height() > viewport.height() * 3 / 4,
                 qPrintable(window->windowTitle()));
        // A default QRect is not valid, so the rearmost window, which has none behind it, skips
        // the comparison.
        if (previous.isValid()) QVERIFY(place.top() > previous.top() && place.left() > previous.left());
        previous = place;
    }
    // Keyed by window, because the list changes when one closes. The closed window's pointer stays
    // behind as a key only and must not be dereferenced.
    QMap<QMdiSubWindow*, QRect> before;
    for (QMdiSubWindow* window : stacked) before.insert(window, window->geometry());
    f.trigger(ID_FILE_CLOSE);
    QTRY_COMPARE(area->subWindowList().size(), 2);
    QCoreApplication::processEvents();
    // A window missing from the map would give an empty QRect and so fail the comparison.
    for (QMdiSubWindow* window : area->subWindowList()) QCOMPARE(window->geometry(), before.value(window));
}

}  // namespace velatrix::app::test
