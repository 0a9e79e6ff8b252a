#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTextBlock>
#include <QLineEdit>
#include <QListWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <limits>
#include <QTimer>
#include <QWindow>
#include <QRegularExpression>
#include <QAccessible>
#include <QLabel>
#include <QTest>

#include "app/SessionController.h"
#include "AppFixture.h"
#include "app/ListAnnotations.h"
#include "TestClasses.h"
#include "app/ChildFrame.h"
#include "app/Dialogs.h"
#include "app/VelatrixDoc.h"
#include "assembler/Assembler.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix::app::test {

namespace {

using Kind = RecordingMessageService::Kind;

// Answers the Processor Info dialog the next command opens. Cancels when the
// values are refused, so that a failing test cannot hang.
void answerProcessorInfo(const QString& cycles, const QString& ns, bool ok, bool* refused = nullptr) {
    // Captures by copy because the handler runs later, when the dialog is up and this function has
    // returned. For the same reason the flag behind refused must outlive the command that is
    // triggered next.
    whenModalDialog([=](QWidget* widget) {
        auto* dlg = qobject_cast<CProcessorInfoDlg*>(widget);
        // Some other dialog came up instead: close it, so that the command returns and the test
        // fails on its own checks.
        if (dlg == nullptr) {
            widget->close();
            return;
        }
        dlg->m_cyclesPerFFEdit->setText(cycles);
        dlg->m_nsPerCycleEdit->setText(ns);
        (ok ? dlg->m_okButton : dlg->m_cancelButton)->click();
        // An accepted or cancelled dialog is hidden by now, so one still visible has turned the
        // values down. The flag is set here but not cleared on success; a caller that reuses it
        // must check it before expecting a refusal.
        if (dlg->isVisible()) {
            if (refused != nullptr) *refused = true;
            dlg->reject();
        }
    });
}

// Shows the run's notices as real message boxes; everything else is recorded.
class RealNoticeService final : public MessageService {
public:
    void notice(QWidget* parent, const QString& text) override {
        // Counted before the box opens, since the base class call returns after the box has been
        // answered.
        ++notices;
        MessageService::notice(parent, text);
    }
    void exclamation(QWidget*, const QString& text) override { exclamations << text; }
    // Answers no without asking, so that no question can block a test.
    bool confirm(QWidget*, const QString&) override { return false; }
    int notices = 0;
    QStringList exclamations;
};

// Formats a value as the tool windows list it: 32 binary digits, padded with zeros on the left.
// For example, 5 gives 29 zeros followed by 101.
QString binary(quint32 value) { return QStringLiteral("%1").arg(value, 32, 2, QLatin1Char('0')); }

}  // namespace

void SimulatorCommandsTest::assembleAppendsListing() {
    AppFixture f;
    QVERIFY(f.started);
    typeLines(f.view(), kForwardingProgram);
    const QByteArray before = f.view()->textBytes();
    // The last program line has no line break after it, so whatever Assemble appends has to bring
    // its own.
    QCOMPARE(before, kForwardingProgram.join(QStringLiteral("\r\n")).toLatin1());
    f.trigger(ID_ASSEMBLE);
    const QByteArray after = f.view()->textBytes();
    // Two line breaks make 4 bytes, and each word adds a line break and 32 digits, 34 bytes. With
    // 8 words the text grows by 4 + 272 = 276 bytes.
    QCOMPARE(after.size(), before.size() + 4 + 34 * kForwardingWords);
    QVERIFY(after.startsWith(before));
    QVERIFY(QRegularExpression(QStringLiteral("^\r\n\r\n(\r\n[01]{32}){8}$"))
                .match(QString::fromLatin1(after.mid(before.size())))
                .hasMatch());
    // The first word, "add %r0, 5, %r1", in its listed form.
    QCOMPARE(after.mid(before.size() + 6, 32), QByteArray("10000010000000000010000000000101"));
    QVERIFY(f.scoped.recorder.messages.isEmpty());
    // Nothing else is touched.
    QVERIFY(listLines(f.tools().instructionMemory->m_list).isEmpty());
    QVERIFY(f.view()->GetDocument()->isModified());
}

// Assemble twice: the second replaces the listing the first appended (one
// Undo takes it back), and succeeds; the status bar says what it made. A
// mistake fixed after a failed Assemble assembles.
void SimulatorCommandsTest::assembleTwiceReplacesTheListing() {
    AppFixture f;
    QVERIFY(f.started);
    QSignalSpy status(f.view(), &CVelatrixView::statusMessage);
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    const QByteArray once = f.view()->textBytes();
    f.trigger(ID_ASSEMBLE);
    QCOMPARE(f.view()->textBytes(), once);
    QVERIFY(f.scoped.recorder.messages.isEmpty());
    QCOMPARE(status.last().first().toString(), QStringLiteral("Assembled: 8 instructions, 0 data bytes."));
    f.view()->undo();
    QCOMPARE(f.view()->textBytes(), once);  // the replaced listing comes back

    f.view()->setTextBytes(".org\r\n        add %r0, 5, %r1\r\n        mov %r1, %r2\r\n");
    f.trigger(ID_ASSEMBLE);
    QCOMPARE(f.scoped.recorder.texts(Kind::Notice), QStringList{"Error !!"});
    QCOMPARE(status.last().first().toString(),
             QStringLiteral("Line 3 could not be assembled: \"mov\" is not an instruction of this processor: write add "
                            "%r0, %r1, %r2."));
    QCOMPARE(f.view()->errorToolTip(2), QStringLiteral("\"mov\" is not an instruction of this processor: write add "
                                                       "%r0, %r1, %r2"));
    // Fixed in place: the old listing is no obstacle.
    QTextCursor line(f.view()->document()->findBlockByNumber(2));
    line.select(QTextCursor::BlockUnderCursor);
    line.insertText(QStringLiteral("\n        add %r0, %r1, %r2"));
    f.trigger(ID_ASSEMBLE);
    QCOMPARE(f.scoped.recorder.texts(Kind::Notice), QStringList{"Error !!"});  // no second one
    QCOMPARE(status.last().first().toString(), QStringLiteral("Assembled: 2 instructions, 0 data bytes."));
    // One listing: the failed assembly's word ("add %r0, 5, %r1") is not repeated.
    QCOMPARE(f.view()->textBytes().count("10000010000000000010000000000101"), qsizetype{1});
    QVERIFY(f.view()->textBytes().endsWith("\r\n10000100000000000000000000000001"));
}

// With no source there are no words to list, but the two leading line breaks are still written.
// The second run appends after the first one's output instead of replacing it, so the text grows
// from 4 to 8 bytes.
void SimulatorCommandsTest::assembleEmptyEditor() {
    AppFixture f;
    f.trigger(ID_ASSEMBLE);
    QCOMPARE(f.view()->textBytes(), QByteArray("\r\n\r\n"));
    f.trigger(ID_ASSEMBLE);
    QCOMPARE(f.view()->textBytes(), QByteArray("\r\n\r\n\r\n\r\n"));
    QVERIFY(f.scoped.recorder.messages.isEmpty());
}

void SimulatorCommandsTest::assembleErrorReportsOnceAndStillLists() {
    AppFixture f;
    // The unknown instruction stands on the third line, after a valid one, so the checks can tell
    // the failing line from the first line and from the line before it.
    f.view()->setTextBytes(".org\r\n        add %r0, 5, %r1\r\n        frobnicate %r1\r\n");
    const QByteArray before = f.view()->textBytes();
    f.trigger(ID_ASSEMBLE);
    // The list has one entry, so this also proves that the error was reported once.
    QCOMPARE(f.scoped.recorder.texts(Kind::Notice), QStringList{"Error !!"});
    const QByteArray appended = f.view()->textBytes().mid(before.size());
    QVERIFY(appended.startsWith("\r\n\r\n"));
    // The listing must consist of whole 34-byte entries after the 4 leading bytes. How many words
    // are listed after an error is left open.
    QCOMPARE((appended.size() - 4) % 34, qsizetype{0});
    // The cursor is at the start of the failing line, and the line is marked.
    QCOMPARE(f.view()->textCursor().blockNumber(), 2);
    QCOMPARE(f.view()->textCursor().positionInBlock(), 0);
    // (The editor's error mark; the gutter shows it on line 3.)
    QCOMPARE(f.view()->errorMark().selectedText(), QStringLiteral("        frobnicate %r1"));
    QCOMPARE(f.view()->errorLine(), 2);
    // Until the text changes; a clean assembly marks nothing.
    QTest::keyClicks(f.view(), QStringLiteral("#"));
    QVERIFY(f.view()->errorMark().isNull());
    // The new text leaves out the bad line, so this run has nothing to mark, and the cursor ends
    // up after the listing instead of on a source line.
    f.view()->setTextBytes(".org\r\n        add %r0, 5, %r1\r\n");
    f.trigger(ID_ASSEMBLE);
    QVERIFY(f.view()->errorMark().isNull());
    QVERIFY(f.view()->textCursor().atEnd());
}

void SimulatorCommandsTest::loadListsInstructionWordsAndRefreshes() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    // Splitting at the line feeds gives one piece per program line, then two pieces for the empty
    // lines, then the words, hence the offset of 2. Each piece but the last keeps its carriage
    // return, which trimmed() removes below.
    const QList<QByteArray> listed = f.view()->textBytes().split('\n').mid(kForwardingProgram.size() + 2);
    f.trigger(ID_LOAD_PROGRAM);
    QStringList expected;
    for (const QByteArray& line : listed) expected << QString::fromLatin1(line.trimmed());
    QCOMPARE(expected.size(), kForwardingWords);
    QCOMPARE(listLines(f.tools().instructionMemory->m_list), expected);
    QCOMPARE(f.tools().registers->m_list->count(), 34);
    QCOMPARE(f.tools().registers->m_list->item(0)->text(), QStringLiteral("Registers :"));
    QCOMPARE(f.tools().pipelineRegisters->m_list->count(), 40);
    // Loading leaves the program counter at 0, so the first row shows 32 zeros after its label.
    QCOMPARE(f.tools().pipelineRegisters->m_list->item(0)->text(), QStringLiteral("PC : ") + binary(0));
    QCOMPARE(f.tools().dataMemory->m_wordList->count(), 100);
    QCOMPARE(f.cyclesField(), QStringLiteral("0"));
    QVERIFY(f.scoped.recorder.messages.isEmpty());
    // A second Load lists the program once, not twice.
    f.trigger(ID_LOAD_PROGRAM);
    QCOMPARE(listLines(f.tools().instructionMemory->m_list), expected);
}

// The disassembly is a note beside the lines, never part of their text: each
// instruction word's, and under each pipeline register's heading the
// instruction that register holds.
void SimulatorCommandsTest::disassemblyBesideTheLines() {
    AppFixture f;
    // A fresh document: the PC's note says that nothing is loaded, not what
    // the empty memory's word 0 would be.
    QCOMPARE(listAnnotation(f.tools().pipelineRegisters->m_list, 1), QStringLiteral("(nothing loaded)"));
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    QListWidget* words = f.tools().instructionMemory->m_list;
    // The source's own lines, its label included ("ba end").
    QStringList expected;
    for (const QString& line : kForwardingProgram.mid(1)) expected << line.section(QLatin1Char(':'), -1).simplified();
    QCOMPARE(expected.at(6), QStringLiteral("ba end"));
    QStringList notes;
    for (int row = 0; row < words->count(); ++row) notes << listAnnotation(words, row);
    QCOMPARE(notes, expected);
    QCOMPARE(words->item(0)->text().size(), 32);

    QListWidget* regs = f.tools().pipelineRegisters->m_list;
    const auto noteUnder = [regs](const QString& heading) {
        for (int row = 0; row + 1 < regs->count(); ++row)
            if (regs->item(row)->text() == heading) {
                if (regs->item(row + 1)->text().trimmed().isEmpty()) return listAnnotation(regs, row + 1);
                return QStringLiteral("(no blank line)");
            }
        return QStringLiteral("(no heading)");
    };
    for (int k = 0; k < 4; ++k) f.trigger(ID_EXECUTE_CYCLE);
    // The PC's note, on the blank line under it, names the moment, as the
    // badges do: the cycle under way; the others name only their
    // instruction, and each tool tip both.
    QCOMPARE(regs->item(1)->text().trimmed(), QString());
    QCOMPARE(listAnnotation(regs, 1), QStringLiteral("Cycle 5 begins: 16: ld %r0, 8, %r4"));
    QCOMPARE(noteUnder(QStringLiteral("PipeLine Register 1 :")), QStringLiteral("12: st %r0, 8, %r3"));
    QCOMPARE(noteUnder(QStringLiteral("PipeLine Register 2 :")), QStringLiteral("8: add %r1, %r2, %r3"));
    QCOMPARE(noteUnder(QStringLiteral("PipeLine Register 3 :")), QStringLiteral("4: add %r0, 7, %r2"));
    QCOMPARE(noteUnder(QStringLiteral("PipeLine Register 4 :")), QStringLiteral("0: add %r0, 5, %r1"));
    for (int row = 0; row < regs->count(); ++row) {
        if (row == 1 || listAnnotation(regs, row).isEmpty()) continue;
        QCOMPARE(regs->item(row)->toolTip(), QStringLiteral("Cycle 5 begins: ") + listAnnotation(regs, row));
    }
    // The load-use stall sends a bubble down the pipeline.
    bool bubble = false;
    for (int k = 0; k < 6 && !bubble; ++k) {
        f.trigger(ID_EXECUTE_CYCLE);
        bubble = noteUnder(QStringLiteral("PipeLine Register 2 :")) == QStringLiteral("(bubble)");
    }
    QVERIFY(bubble);

    // The windows' context menus show and hide the notes.
    for (QListWidget* list : {words, regs}) {
        auto* delegate = qobject_cast<CListAnnotationDelegate*>(list->itemDelegate());
        QVERIFY(delegate != nullptr);
        QCOMPARE(list->actions().size(), 1);
        QAction* toggle = list->actions().first();
        QCOMPARE(toggle->text(), QStringLiteral("Show Disassembly"));
        const bool before = delegate->shown();
        toggle->trigger();
        QCOMPARE(delegate->shown(), !before);
        toggle->trigger();
        QCOMPARE(delegate->shown(), before);
    }
}

void SimulatorCommandsTest::executeCommandsAdvanceTheCycles() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    f.trigger(ID_EXECUTE_CYCLE);
    QCOMPARE(f.cyclesField(), QStringLiteral("1"));
    f.trigger(ID_EXECUTE_M_CYCLES);  // M is 5 at the start
    QCOMPARE(f.cyclesField(), QStringLiteral("6"));
    // Arranged before the command is triggered. The first value becomes the M of the next run, the
    // second the nanoseconds per cycle, which stay at 5.
    answerProcessorInfo(QStringLiteral("6"), QStringLiteral("5"), true);
    f.trigger(ID_SET_PARAMETERS);
    QCOMPARE(f.view()->m_mCycles, 6u);
    QCOMPARE(f.cyclesField(), QStringLiteral("6"));  // setting parameters refreshes nothing
    f.trigger(ID_EXECUTE_M_CYCLES);
    // The count goes on from the earlier runs: 1 + 5 + 6 = 12.
    QCOMPARE(f.cyclesField(), QStringLiteral("12"));
    // After 12 cycles the program has written %r1..%r5.
    const QStringList registers = listLines(f.tools().registers->m_list);
    // %r1 is at row 3. The 12 in %r3 is 5 + 7; the store at address 8 and the load from there
    // bring the same 12 into %r4.
    QCOMPARE(registers.mid(3, 5), (QStringList{binary(5), binary(7), binary(12), binary(12), binary(13)}));
    QVERIFY(listLines(f.tools().eventManager->m_list).isEmpty());
    QVERIFY(f.scoped.recorder.messages.isEmpty());
}

void SimulatorCommandsTest::executeMCyclesWithZeroOnlyRefreshes() {
    AppFixture f;
    f.trigger(ID_EXECUTE_CYCLE);
    QCOMPARE(f.cyclesField(), QStringLiteral("1"));
    answerProcessorInfo(QStringLiteral("0"), QStringLiteral("5"), true);
    f.trigger(ID_SET_PARAMETERS);
    QCOMPARE(f.view()->m_mCycles, 0u);
    // Emptied by hand, so that the 34 rows found later can come from nothing but the refresh of
    // the zero-cycle run.
    f.tools().registers->m_list->clear();
    f.trigger(ID_EXECUTE_M_CYCLES);
    QCOMPARE(f.cyclesField(), QStringLiteral("1"));
    // The one cycle run before took 5 ns; with M at 0 the clock has not moved since.
    QCOMPARE(f.view()->processor().timeNs, 5);
    QCOMPARE(f.tools().registers->m_list->count(), 34);  // the refresh happened
}

void SimulatorCommandsTest::setParametersAcceptsZeroAndOne() {
    AppFixture f;
    bool refused = false;
    answerProcessorInfo(QStringLiteral("0"), QStringLiteral("1"), true, &refused);
    f.trigger(ID_SET_PARAMETERS);
    QVERIFY(!refused);
    QCOMPARE(f.view()->m_mCycles, 0u);
    QCOMPARE(f.view()->processor().nsPerCycle, 1);
    // Goes to the upper limit in both fields; 101 below is the first value past it.
    answerProcessorInfo(QStringLiteral("100"), QStringLiteral("100"), true, &refused);
    f.trigger(ID_SET_PARAMETERS);
    QVERIFY(!refused);
    QCOMPARE(f.view()->m_mCycles, 100u);
    QCOMPARE(f.view()->processor().nsPerCycle, 100);
    // A refused value leaves the dialog open with one message.
    answerProcessorInfo(QStringLiteral("101"), QStringLiteral("5"), true, &refused);
    f.trigger(ID_SET_PARAMETERS);
    QVERIFY(refused);
    QCOMPARE(f.scoped.recorder.texts(Kind::Exclamation),
             QStringList{"Please enter an integer between 0 and 100."});
    // The refused 101 has not replaced the 100 accepted before.
    QCOMPARE(f.view()->m_mCycles, 100u);
}

void SimulatorCommandsTest::setParametersCancelChangesNothing() {
    AppFixture f;
    // Both values differ from the starting 5, so a cancelled dialog that stored either one would
    // show up below.
    answerProcessorInfo(QStringLiteral("42"), QStringLiteral("9"), false);
    f.trigger(ID_SET_PARAMETERS);
    QCOMPARE(f.view()->m_mCycles, 5u);
    QCOMPARE(f.view()->processor().nsPerCycle, 5);
    QVERIFY(f.scoped.recorder.messages.isEmpty());
}

void SimulatorCommandsTest::nanosecondNoticesAndEventList() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    QList<QStringList> eventLists;
    // Copies the list at the moment of each notice, while the command is still under way.
    // Afterwards would be too late, as the command's final refresh empties the list.
    f.scoped.recorder.onNotice = [&](const QString&) {
        eventLists.append(listLines(f.tools().eventManager->m_list));
    };
    // One command runs a whole cycle in steps of a nanosecond, which at 5 ns per cycle gives five
    // notices.
    f.trigger(ID_EXECUTE_NANOSECOND);
    QCOMPARE(f.scoped.recorder.texts(Kind::Notice),
             (QStringList{"Time starting ( in nanoseconds ) :1", "Time starting ( in nanoseconds ) :2",
                          "Time starting ( in nanoseconds ) :3", "Time starting ( in nanoseconds ) :4",
                          "Time starting ( in nanoseconds ) :5"}));
    // Before the first nanosecond nothing is pending; after it the fetch is.
    QCOMPARE(eventLists.size(), 5);
    // Each entry is the list as it stood at one notice. The event ending in 1 is gone by the third
    // notice, the one ending in 2 by the fourth, where a new IFID event has appeared, and that one
    // is gone by the fifth.
    QCOMPARE(eventLists, (QList<QStringList>{{},
                                             {"Instruction Memory ,2", "IFID ,1"},
                                             {"Instruction Memory ,2"},
                                             {"IFID ,3"},
                                             {}}));
    // The refresh after the command empties the list; one cycle has passed.
    QVERIFY(listLines(f.tools().eventManager->m_list).isEmpty());
    QCOMPARE(f.cyclesField(), QStringLiteral("1"));
}

void SimulatorCommandsTest::simulatorMenuRunsTheCommands() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    const qsizetype before = f.view()->textBytes().size();
    f.trigger(ID_SIMULATOR_ASSEMBLE);
    QCOMPARE(f.view()->textBytes().size(), before + 4 + 34 * kForwardingWords);
    f.trigger(ID_SIMULATOR_LOAD);
    QCOMPARE(f.tools().instructionMemory->m_list->count(), kForwardingWords);
    whenModalDialog([](QWidget* widget) {
        auto* dlg = qobject_cast<CExecuteDlg*>(widget);
        if (dlg == nullptr) {
            widget->close();
            return;
        }
        dlg->m_cyclesEdit->setText(QStringLiteral("3"));
        dlg->m_okButton->click();
        // Still open after OK means that the value was refused; rejecting the dialog lets the
        // command return and the checks below fail instead of hanging.
        if (dlg->isVisible()) dlg->reject();
    });
    f.trigger(ID_SIMULATOR_EXECUTE);
    QCOMPARE(f.cyclesField(), QStringLiteral("3"));
    QCOMPARE(f.view()->m_executeCycles, 3u);
    // runCycles stops early only when cancelled.
    QCOMPARE(f.view()->runCycles(2), 2u);
    QCOMPARE(f.cyclesField(), QStringLiteral("5"));
}

void SimulatorCommandsTest::longRunsWarnOnceButEveryCycleWarnsInExecuteMCycles() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    f.view()->session().setClockPeriod(1);  // the fetch path alone needs 3 ns
    const QString warning = QStringLiteral("WARNING! Clock period too low.\nEvents remaining in Event Manager!!!");
    // Set directly, without the dialog, to get three short cycles that each end with events
    // pending.
    f.view()->m_mCycles = 3;
    QList<QStringList> eventLists;
    f.scoped.recorder.onNotice = [&](const QString&) {
        eventLists.append(listLines(f.tools().eventManager->m_list));
    };
    f.trigger(ID_EXECUTE_M_CYCLES);
    QCOMPARE(f.scoped.recorder.texts(Kind::Notice), QStringList({warning, warning, warning}));
    // While the warning waits, the Event Manager shows what is still pending.
    QCOMPARE(eventLists.first(), (QStringList{"Instruction Memory ,2", "IFID ,1"}));
    // A long run completes its 200 cycles despite the warning and adds a single notice, 3 + 1 = 4.
    // The cycle after it warns by itself again and makes 5.
    QCOMPARE(f.view()->runCycles(200), 200u);
    QCOMPARE(f.scoped.recorder.texts(Kind::Notice).size(), 4);
    f.trigger(ID_EXECUTE_CYCLE);  // the run's own services are back
    QCOMPARE(f.scoped.recorder.texts(Kind::Notice).size(), 5);
}

void SimulatorCommandsTest::executeNoticeCanBeAnsweredWithEnter() {
    // The warning of a long run waits until the progress dialog shows itself
    // (its timer starts when it is made: 4 s in Qt 6.4, whatever its minimum
    // duration). Enter, sent where the user's keys go, must then answer the
    // warning, not reach the progress dialog's Cancel, and the run go on.
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    f.view()->session().setClockPeriod(1);
    RealNoticeService real;
    // Installed for the run alone. The recorder is put back before the checks, because a failed
    // check leaves the function at once and would leave the application holding a pointer to a
    // destroyed local object.
    setMessageService(&real);
    QElapsedTimer shown;
    bool pressed = false;
    bool forced = false;
    QTimer poll;
    poll.setInterval(20);
    // runCycles does not return while the box is open, so the answer has to come from a timer,
    // which the box's own event loop keeps serving.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QMessageBox*>(top); candidate != nullptr && candidate->isVisible())
                box = candidate;
        }
        if (box == nullptr) {
            if (pressed) poll.stop();
            return;
        }
        // Measures from the first tick that sees the box. Waiting 4500 ms goes past the 4 s after
        // which the progress dialog may show itself, so Enter is sent when that dialog could take
        // it.
        if (!shown.isValid()) shown.start();
        if (!pressed && shown.elapsed() > 4500) {
            // Set before the key is sent, so that a later tick cannot send Enter twice. The clock
            // restarts to give the box 500 ms to close.
            pressed = true;
            shown.restart();
            // Sent to the window that has the focus, not to the box. Aiming at the box would pass
            // even if the progress dialog had taken the focus.
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        } else if (pressed && shown.elapsed() > 500) {
            forced = true;  // Enter did not reach the box: close it so that the test ends
            box->done(QMessageBox::Ok);
        }
    });
    poll.start();
    const std::uint32_t done = f.view()->runCycles(1000);
    poll.stop();
    setMessageService(&f.scoped.recorder);
    QVERIFY(pressed);
    QVERIFY(!forced);
    QCOMPARE(real.notices, 1);
    // Enter on the progress dialog's Cancel would have ended the run early, with a count below
    // 1000.
    QCOMPARE(done, 1000u);
    QCOMPARE(f.cyclesField(), QStringLiteral("1000"));
}

void SimulatorCommandsTest::runsStayWithinTheClocksRange() {
    AppFixture f;
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The test moves the clock by hand, as no command could in reasonable time.
    auto& processor = const_cast<velatrix::Processor&>(f.view()->processor());
    processor.timeNs = kMax - 5;  // room for one cycle of 5 ns, to the last nanosecond
    f.trigger(ID_EXECUTE_CYCLE);
    // A cycle that ends exactly on the largest value is still allowed; the limit is passed at one
    // nanosecond more.
    QCOMPARE(processor.timeNs, kMax);
    QVERIFY(f.scoped.recorder.messages.isEmpty());
    // Every run command now refuses, says why, and leaves the clock alone.
    const QList<std::function<void()>> runs{
        [&] { f.trigger(ID_EXECUTE_CYCLE); },
        [&] { f.trigger(ID_EXECUTE_M_CYCLES); },
        [&] { QCOMPARE(f.view()->runCycles(1), 0u); },
    };
    for (const auto& run : runs) run();
    const QStringList refused = f.scoped.recorder.texts(Kind::Exclamation);
    QCOMPARE(refused.size(), runs.size());
    // M is still 5 here, so the message speaks of 5 cycles, 25 ns in all, with no room left for
    // even one.
    QCOMPARE(refused.at(1), QStringLiteral("5 cycles of 5 ns would run the simulated clock past its range of "
                                           "2147483647 ns: it stands at 2147483647 ns. Load program starts it "
                                           "again from 0."));
    QCOMPARE(processor.timeNs, kMax);
    // Load sets the clock back to 0, so the cycle that follows ends at 5.
    f.trigger(ID_LOAD_PROGRAM);
    f.trigger(ID_EXECUTE_CYCLE);
    QCOMPARE(processor.timeNs, 5);
}

void SimulatorCommandsTest::printingReportsAFailure() {
    AppFixture f;
    QTemporaryDir dir;
    f.view()->setTextBytes("add %r0, 5, %r1\r\n");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    QVERIFY(f.view()->printText(&printer));
    QVERIFY(QFileInfo(printer.outputFileName()).size() > 0);
    // Checked before the failing attempt, so that the one message found later must come from that
    // attempt.
    QVERIFY(f.scoped.recorder.messages.isEmpty());
    // The same printer is used again with just the path changed. The folders do not exist, so the
    // output file cannot be created.
    printer.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/out.pdf")));
    QVERIFY(!f.view()->printText(&printer));
    QCOMPARE(f.scoped.recorder.texts(Kind::Exclamation),
             QStringList{QStringLiteral("The document could not be printed to %1.").arg(printer.outputFileName())});
}

void SimulatorCommandsTest::loadOfAnImageTooBigSaysSo() {
    AppFixture f;
    QByteArray source(".org\r\n");
    // One instruction more than the 2500 that Load takes, the smallest program that is cut short.
    for (int i = 0; i < 2501; ++i) source += "        add %r0, %r0, %r0\r\n";
    f.view()->setTextBytes(source);
    f.trigger(ID_ASSEMBLE);
    // Assembling has no such limit: the image holds 2501 words, and it is Load that stops at 2500
    // and reports both numbers.
    QCOMPARE(f.view()->assembler().m_instructionCount, 2501);
    f.trigger(ID_LOAD_PROGRAM);
    QCOMPARE(f.tools().instructionMemory->m_list->count(), 2500);
    const QStringList messages = f.scoped.recorder.texts(Kind::Exclamation);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QStringLiteral("2500 of 2501")), qPrintable(messages.first()));
}

void SimulatorCommandsTest::eachWindowHasItsOwnSimulator() {
    AppFixture f;
    // Kept in a variable because f.view() returns the new window's view once that window is open.
    CVelatrixView* first = f.view();
    typeLines(first, kForwardingProgram);
    CChildFrame* second = f.app.OnWindowNew(first->GetDocument());
    QVERIFY(second != nullptr);
    QCOMPARE(f.view(), second->view());
    QCOMPARE(second->view()->textBytes(), first->textBytes());
    // Called on the views themselves, so that the test chooses which window's simulator acts,
    // whichever one is active.
    first->OnAssemble();
    second->view()->OnLoadProgram();  // its own image is still empty
    QVERIFY(listLines(f.tools().instructionMemory->m_list).isEmpty());
    first->OnLoadProgram();
    // Both windows fill the same tool window. It was empty after the second view's Load and shows
    // the program after the first one's, so the assembled image belongs to the view and not to the
    // document they share.
    QCOMPARE(f.tools().instructionMemory->m_list->count(), kForwardingWords);
    QVERIFY(&first->processor() != &second->view()->processor());
}

namespace {

// The accessibility events the program sends, while it lives.
struct AccessibleEvents {
    AccessibleEvents() {
        events().clear();
        QAccessible::setActive(true);  // as when a screen reader listens
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            events().append({event->type(), event->object()});
        });
    }
    ~AccessibleEvents() {
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
    }
    static QList<QPair<QAccessible::Event, QObject*>>& events() {
        static QList<QPair<QAccessible::Event, QObject*>> all;
        return all;
    }
};

}  // namespace

// Every run is told to a screen reader: the narration pane's accessible name
// becomes the session's narration of the command, with an alert. The events
// themselves go out only where the platform has accessibility (a display;
// the offscreen platform has none), so they are checked there.
void SimulatorCommandsTest::runsAreAnnounced() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    const AccessibleEvents captured;
    QLabel* pane = f.frame().narrationPane();
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(pane);
    QVERIFY(spoken != nullptr);
    const auto announced = [&] {
        return !QAccessible::isActive() ||
               (captured.events().contains(qMakePair(QAccessible::NameChanged, static_cast<QObject*>(pane))) &&
                captured.events().contains(qMakePair(QAccessible::Alert, static_cast<QObject*>(pane))));
    };
    f.trigger(ID_EXECUTE_CYCLE);
    const QString cycle = f.view()->controller().lastNarration();
    QVERIFY2(cycle.contains(QStringLiteral("add %r0, 5, %r1")), qPrintable(cycle));
    QCOMPARE(spoken->text(QAccessible::Name), cycle);
    QVERIFY(announced());
    // A nanosecond is told as a nanosecond.
    captured.events().clear();
    QVERIFY(f.view()->stepNanosecond());
    const QString nanosecond = f.view()->controller().lastNarration();
    QVERIFY(!nanosecond.isEmpty() && nanosecond != cycle);
    QCOMPARE(spoken->text(QAccessible::Name), nanosecond);
    QVERIFY(announced());
}

}  // namespace velatrix::app::test
