// The debugger's side of the desktop program, through its commands: number
// formats, changed values marked, breakpoints, Run to Breakpoint, watches and
// stepping back.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QListWidget>
#include <QProgressDialog>
#include <QScrollBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <functional>
#include <memory>

#include "AppFixture.h"
#include "app/Palette.h"
#include "TestClasses.h"
#include "app/ChildFrame.h"
#include "app/DatapathWindow.h"
#include "app/PipelineChartWindow.h"
#include "app/StatisticsWindow.h"
#include "app/TimelineWindow.h"
#include "app/Dialogs.h"
#include "app/Strings.h"
#include "app/VelatrixDoc.h"
#include "app/WatchDialog.h"
#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "datapath/Machine.h"
#include "display/StateText.h"
#include "kernel/Processor.h"
#include "trace/PipelineChart.h"

namespace velatrix::app::test {

namespace {

using Kind = RecordingMessageService::Kind;

// The forwarding program's instruction on line 6 (from 0), "add %r4, 1, %r5",
// is at address 20; "end: ba end" on line 7 at 24.
constexpr int kAddLine = 6;
constexpr int kBranchLine = 7;

std::int32_t pcOf(const Processor& p) { return p.component(p.pcId).out(0); }

// The same program in a processor of its own: what a fresh run gives.
struct Reference {
    explicit Reference(const QStringList& lines, std::int32_t nsPerCycle = 5) {
        const QByteArray text = lines.join(QStringLiteral("\r\n")).toLatin1();
        assembler->Assemble(TextLineSource(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
        loadProgram(*processor, assembler->m_code.data(), assembler->m_instructionCount, assembler->m_data.data(),
                    assembler->m_dataSize);
        processor->nsPerCycle = nsPerCycle;
    }
    // Cycles run until `stop` holds after a clock edge (at most `cap`).
    int runUntil(const std::function<bool(const Processor&)>& stop, int cap = 1000) {
        for (int n = 1; n <= cap; ++n) {
            processor->run(1, 0);
            if (stop(*processor)) return n;
        }
        return -1;
    }
    std::unique_ptr<Assembler> assembler = std::make_unique<Assembler>();
    std::unique_ptr<Processor> processor = buildProcessor(standardMachine());
};

// What the state windows show.
struct Shown {
    QStringList registers, pipeline, words, instructions;
    QString cycles;
    QByteArray characters;
};
void compareShown(const Shown& a, const Shown& b) {
    QCOMPARE(a.registers, b.registers);
    QCOMPARE(a.pipeline, b.pipeline);
    QCOMPARE(a.words, b.words);
    QCOMPARE(a.instructions, b.instructions);
    QCOMPARE(a.cycles, b.cycles);
    QCOMPARE(a.characters, b.characters);
}
Shown shown(AppFixture& f) {
    return {listLines(f.tools().registers->m_list), listLines(f.tools().pipelineRegisters->m_list),
            listLines(f.tools().dataMemory->m_wordList), listLines(f.tools().instructionMemory->m_list),
            f.cyclesField(), f.tools().dataMemory->charFormatBytes()};
}

QList<int> markedRows(const QListWidget* list) {
    QList<int> rows;
    for (int k = 0; k < list->count(); ++k) {
        if (list->item(k)->background().color() == ToolWindowDelivery::changedColour()) rows << k;
    }
    return rows;
}

QList<int> differingRows(const QStringList& before, const QStringList& after) {
    QList<int> rows;
    for (int k = 0; k < after.size(); ++k) {
        if (k < before.size() && before.at(k) != after.at(k)) rows << k;
    }
    return rows;
}

void loadForwarding(AppFixture& f) {
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
}

// Assemble and Load in a further window on the same text: the listing the
// first Assemble appended is taken back first (the assembler would read it).
void loadForwardingInNewWindow(AppFixture& f) {
    f.app.OnWindowNew(f.view()->GetDocument());
    f.trigger(ID_EDIT_UNDO);
    QCOMPARE(f.view()->textBytes(), kForwardingProgram.join(QStringLiteral("\r\n")).toLatin1());
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
}

// Answers Processor Info with these values (Cancel when refused).
void answerParameters(const QString& cycles, const QString& ns, const QString& limit, bool* refused = nullptr) {
    whenModalDialog([=](QWidget* widget) {
        auto* dlg = qobject_cast<CProcessorInfoDlg*>(widget);
        if (dlg == nullptr) {
            widget->close();
            return;
        }
        dlg->m_cyclesPerFFEdit->setText(cycles);
        dlg->m_nsPerCycleEdit->setText(ns);
        dlg->m_runLimitEdit->setText(limit);
        dlg->m_okButton->click();
        if (dlg->isVisible()) {
            if (refused != nullptr) *refused = true;
            dlg->reject();
        }
    });
}

struct WatchFields {
    int kind;  // 0 register, 1 data word
    QString where;
    int condition;  // 0 changes, 1 = value
    QString value;
    QString hitCount;
};

// Describes one watch in the Watch dialog and presses OK (which adds it).
// Cancels when the dialog stays open; `refused` then says so.
void answerWatch(const WatchFields& w, bool* refused = nullptr) {
    whenModalDialog([=](QWidget* widget) {
        auto* dlg = qobject_cast<CWatchDlg*>(widget);
        if (dlg == nullptr) {
            widget->close();
            return;
        }
        dlg->m_kind->setCurrentIndex(w.kind);
        dlg->m_where->setText(w.where);
        dlg->m_condition->setCurrentIndex(w.condition);
        dlg->m_value->setText(w.value);
        dlg->m_hitCount->setText(w.hitCount);
        dlg->m_okButton->click();
        if (dlg->isVisible()) {
            if (refused != nullptr) *refused = true;
            dlg->reject();
        }
    });
}

void clickGutter(CVelatrixView* view, int line) {
    view->verticalScrollBar()->setValue(qMax(0, line - 1));  // Assemble leaves the text's end in view
    const int y = view->yOfLine(line);
    QVERIFY(y >= 0);
    QTest::mouseClick(view->lineNumberArea(), Qt::LeftButton, {}, QPoint(4, y));
}

}  // namespace

void DebuggerTest::cleanup() {
    // The number format is a setting: back to the default for the next test.
    QSettings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kAppName)).clear();
}

void DebuggerTest::numberFormats_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("r1");
    QTest::addColumn<QString>("word8");
    QTest::newRow("binary") << ID_FORMAT_BINARY << int(NumberFormat::Binary)
                            << QStringLiteral("00000000000000000000000000000101")
                            << QStringLiteral("00000000000000000000000000001100");
    QTest::newRow("hexadecimal") << ID_FORMAT_HEXADECIMAL << int(NumberFormat::Hexadecimal)
                                 << QStringLiteral("%r1  0x00000005") << QStringLiteral("   8: 0x0000000C");
    QTest::newRow("signed") << ID_FORMAT_SIGNED << int(NumberFormat::Signed) << QStringLiteral("%r1  5")
                            << QStringLiteral("   8: 12");
    QTest::newRow("unsigned") << ID_FORMAT_UNSIGNED << int(NumberFormat::Unsigned) << QStringLiteral("%r1  5")
                              << QStringLiteral("   8: 12");
}

void DebuggerTest::numberFormats() {
    QFETCH(int, id);
    QFETCH(int, format);
    QFETCH(QString, r1);
    QFETCH(QString, word8);
    const auto chosen = static_cast<NumberFormat>(format);
    Reference reference(kForwardingProgram);
    reference.processor->run(12, 0);
    const auto lines = [](const std::vector<std::string>& texts) {
        QStringList list;
        for (const std::string& text : texts) list << QString::fromStdString(text);
        return list;
    };
    {
        AppFixture f;
        QVERIFY(f.frame().action(ID_FORMAT_BINARY)->isChecked());
        loadForwarding(f);
        f.view()->runCycles(12);
        const QList<int> marked = markedRows(f.tools().registers->m_list);
        f.trigger(id);
        QVERIFY(f.frame().action(id)->isChecked());
        // Every value window shows the state again in the new format; the
        // marks of the last command stay where they were.
        QCOMPARE(listLines(f.tools().registers->m_list), lines(registersLines(*reference.processor, chosen)));
        QCOMPARE(listLines(f.tools().pipelineRegisters->m_list),
                 lines(pipelineRegistersLines(*reference.processor, chosen)));
        QCOMPARE(listLines(f.tools().dataMemory->m_wordList), lines(dataWordLines(*reference.processor, chosen)));
        QCOMPARE(listLines(f.tools().instructionMemory->m_list),
                 lines(instructionMemoryLines(*reference.processor, kForwardingWords, chosen)));
        QCOMPARE(f.tools().registers->m_list->item(3)->text(), r1);
        QCOMPARE(f.tools().dataMemory->m_wordList->item(2)->text(), word8);
        QCOMPARE(markedRows(f.tools().registers->m_list), marked);
        // A new window, and the next Load, use it too.
        loadForwardingInNewWindow(f);
        QCOMPARE(f.view()->numberFormat(), chosen);
        QCOMPARE(listLines(f.tools().instructionMemory->m_list),
                 lines(instructionMemoryLines(*reference.processor, kForwardingWords, chosen)));
    }
    // The choice is kept for the next start.
    AppFixture again;
    QVERIFY(again.frame().action(id)->isChecked());
    QCOMPARE(again.view()->numberFormat(), chosen);
}

void DebuggerTest::changedValuesAreMarked() {
    AppFixture f;
    loadForwarding(f);
    // Load marks nothing.
    QVERIFY(markedRows(f.tools().registers->m_list).isEmpty());
    QVERIFY(markedRows(f.tools().pipelineRegisters->m_list).isEmpty());
    bool wordMarked = false;
    for (int cycle = 1; cycle <= 10; ++cycle) {
        const Shown before = shown(f);
        f.trigger(ID_EXECUTE_CYCLE);
        const Shown after = shown(f);
        // Exactly the lines whose values changed in this cycle, and the
        // texts exactly as without marks.
        QCOMPARE(markedRows(f.tools().registers->m_list), differingRows(before.registers, after.registers));
        QCOMPARE(markedRows(f.tools().pipelineRegisters->m_list), differingRows(before.pipeline, after.pipeline));
        QCOMPARE(markedRows(f.tools().dataMemory->m_wordList), differingRows(before.words, after.words));
        QCOMPARE(after.registers, QStringList(listLines(f.tools().registers->m_list)));
        QVERIFY(!markedRows(f.tools().pipelineRegisters->m_list).isEmpty());  // the PC moves every cycle
        wordMarked = wordMarked || !markedRows(f.tools().dataMemory->m_wordList).isEmpty();
    }
    QVERIFY(wordMarked);  // the st wrote word 8
    QVERIFY(markedRows(f.tools().registers->m_list).size() < 32);
    // Step back marks what it changed back.
    const Shown before = shown(f);
    f.trigger(ID_STEP_BACK);
    QCOMPARE(markedRows(f.tools().pipelineRegisters->m_list),
             differingRows(before.pipeline, listLines(f.tools().pipelineRegisters->m_list)));
}

void DebuggerTest::gutterAndF9ToggleBreakpoints() {
    AppFixture f;
    typeLines(f.view(), kForwardingProgram);
    const QByteArray bytes = f.view()->textBytes();
    CVelatrixView* first = f.view();
    QVERIFY(first->lineNumberArea()->isVisible());
    QVERIFY(first->lineNumberArea()->width() > 0);
    clickGutter(first, kAddLine);
    QCOMPARE(first->breakpointLines(), QList<int>{kAddLine});
    // F9 on the cursor's line.
    QTextCursor cursor(first->document()->findBlockByNumber(2));
    first->setTextCursor(cursor);
    f.frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.frame()));
    QTest::keyClick(first, Qt::Key_F9);
    QCOMPARE(first->breakpointLines(), (QList<int>{2, kAddLine}));
    // Another window on the document shows the same ones; neither the text
    // nor the saved bytes hold them.
    f.app.OnWindowNew(first->GetDocument());
    CVelatrixView* second = f.view();
    QVERIFY(second != first);
    QCOMPARE(second->breakpointLines(), (QList<int>{2, kAddLine}));
    QCOMPARE(first->textBytes(), bytes);
    QCOMPARE(first->GetDocument()->textBytes(), bytes);
    clickGutter(second, 2);
    QCOMPARE(first->breakpointLines(), QList<int>{kAddLine});
    // A breakpoint stays with its line: Enter at the start of the line, and
    // a line deleted above it.
    cursor = QTextCursor(first->document()->findBlockByNumber(kAddLine));
    first->setTextCursor(cursor);
    QTest::keyClick(first, Qt::Key_Return);
    QCOMPARE(first->breakpointLines(), QList<int>{kAddLine + 1});
    QCOMPARE(first->document()->findBlockByNumber(kAddLine + 1).text(), kForwardingProgram.at(kAddLine));
    cursor = QTextCursor(first->document()->findBlockByNumber(1));
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.removeSelectedText();
    QCOMPARE(first->breakpointLines(), QList<int>{kAddLine});
    // Opening a file into the text takes them away.
    first->setTextBytes(bytes);
    QVERIFY(first->breakpointLines().isEmpty());
    // Clear All Breakpoints.
    clickGutter(first, 1);
    clickGutter(first, 3);
    QCOMPARE(first->breakpointLines().size(), 2);
    f.trigger(ID_CLEAR_BREAKPOINTS);
    QVERIFY(first->breakpointLines().isEmpty());
}

void DebuggerTest::runToBreakpointStopsAtTheBreakpointsPc() {
    AppFixture f;
    loadForwarding(f);
    clickGutter(f.view(), kAddLine);
    clickGutter(f.view(), kBranchLine);
    QCOMPARE(f.view()->breakpointAddresses(), (std::vector<std::int32_t>{20, 24}));
    Reference reference(kForwardingProgram);
    // A breakpoint stops the PC arriving at it, not one a stall holds there.
    std::int32_t lastPc = pcOf(*reference.processor);
    const auto atBreakpoint = [&lastPc](const Processor& p) {
        const bool arrived = pcOf(p) != lastPc;
        lastPc = pcOf(p);
        return arrived && (pcOf(p) == 20 || pcOf(p) == 24);
    };
    int cycles = 0;
    for (int stop = 0; stop < 4; ++stop) {
        cycles += reference.runUntil(atBreakpoint);
        f.trigger(ID_RUN_TO_BREAKPOINT);
        QCOMPARE(pcOf(f.view()->processor()), pcOf(*reference.processor));
        QCOMPARE(f.cyclesField(), QString::number(cycles));
        const int line = pcOf(*reference.processor) == 20 ? kAddLine : kBranchLine;
        QVERIFY2(f.frame().runStatus().contains(QStringLiteral("breakpoint on line %1 (address %2)")
                                                    .arg(line + 1)
                                                    .arg(pcOf(*reference.processor))),
                 qPrintable(f.frame().runStatus()));
    }
    // Without breakpoints it runs to the run limit of Processor Info.
    f.trigger(ID_CLEAR_BREAKPOINTS);
    answerParameters(QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("50"));
    f.trigger(ID_SET_PARAMETERS);
    QCOMPARE(f.view()->m_runLimit, 50u);
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QCOMPARE(f.cyclesField(), QString::number(cycles + 50));
    QVERIFY(f.frame().runStatus().startsWith(QStringLiteral("No breakpoint reached in 50 cycles")));
    // A breakpoint on a line without an instruction is said to be one.
    clickGutter(f.view(), 0);
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QVERIFY(f.frame().runStatus().contains(QStringLiteral("No breakpoint is on an instruction")));
    // Cancel ends the run at the cycle under way.
    f.view()->session().setClockPeriod(1);  // a warning in the first cycle brings the progress dialog up
    f.scoped.recorder.onNotice = [&f](const QString&) {
        if (auto* progress = f.frame().findChild<QProgressDialog*>()) progress->cancel();
    };
    f.trigger(ID_RUN_TO_BREAKPOINT);
    f.scoped.recorder.onNotice = nullptr;
    QCOMPARE(f.frame().runStatus(), QStringLiteral("Stopped by Cancel after 1 of 50 cycles."));
}

void DebuggerTest::breakpointsStopTheOtherRunsToo() {
    AppFixture f;
    loadForwarding(f);
    clickGutter(f.view(), kAddLine);
    f.view()->m_mCycles = 100;
    f.trigger(ID_EXECUTE_M_CYCLES);
    QCOMPARE(pcOf(f.view()->processor()), 20);
    QVERIFY(f.frame().runStatus().contains(QStringLiteral("breakpoint on line 7")));
    // The next command that runs says nothing more when nothing stops it.
    f.trigger(ID_CLEAR_BREAKPOINTS);
    f.trigger(ID_EXECUTE_CYCLE);
    QCOMPARE(f.frame().runStatus(), QString());
}

void DebuggerTest::breakpointsInAFileWithLfLineEnds() {
    // An LF file is held as lines; its one CR LF line end breaks the line
    // inside a block. Each line has its own number and breakpoint, as the
    // assembler has its own instruction.
    AppFixture f;
    QByteArray bytes = kForwardingProgram.join(QLatin1Char('\n')).toLatin1();
    bytes.replace(bytes.indexOf('\n'), 1, "\r\n");
    f.view()->setTextBytes(bytes);
    QCOMPARE(f.view()->document()->blockCount(), kForwardingProgram.size() - 1);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    clickGutter(f.view(), kAddLine);
    QCOMPARE(f.view()->breakpointLines(), QList<int>{kAddLine});
    QCOMPARE(f.view()->breakpointAddresses(), std::vector<std::int32_t>{20});
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QCOMPARE(pcOf(f.view()->processor()), 20);
    QVERIFY(f.frame().runStatus().contains(QStringLiteral("breakpoint on line 7 (address 20)")));
}

void DebuggerTest::breakpointsFollowTheirLinesThroughEdits() {
    AppFixture f;
    loadForwarding(f);
    clickGutter(f.view(), kAddLine);
    // A comment typed above the program after the load moves every line,
    // and the breakpoint with its line; the program loaded stays as it was.
    QTextCursor top(f.view()->document());
    top.insertText(QStringLiteral("! typed after the load\n"));
    QCOMPARE(f.view()->breakpointLines(), QList<int>{kAddLine + 1});
    QVERIFY(f.view()->editedSinceLoad());
    QCOMPARE(f.view()->breakpointAddresses(), std::vector<std::int32_t>{20});
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QCOMPARE(pcOf(f.view()->processor()), 20);
    QVERIFY2(f.frame().runStatus().contains(QStringLiteral("breakpoint on line %1 (address 20)").arg(kAddLine + 2)),
             qPrintable(f.frame().runStatus()));
    // A line typed since the load holds no instruction of the program loaded;
    // a loaded line emptied holds none any more.
    f.trigger(ID_CLEAR_BREAKPOINTS);
    clickGutter(f.view(), 0);
    QVERIFY(f.view()->breakpointAddresses().empty());
    f.trigger(ID_CLEAR_BREAKPOINTS);
    clickGutter(f.view(), kBranchLine + 1);
    QCOMPARE(f.view()->breakpointAddresses(), std::vector<std::int32_t>{24});
    QTextCursor line(f.view()->document()->findBlockByNumber(kBranchLine + 1));
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    line.removeSelectedText();
    QVERIFY(f.view()->breakpointAddresses().empty());
    // A new load maps the lines afresh.
    f.trigger(ID_LOAD_PROGRAM);
    QVERIFY(!f.view()->editedSinceLoad());
}

// The lines loaded are followed by the core's line map, fed with every edit:
// a paste of several lines above, lines deleted below, Enter inside a line;
// a change of colours (new formats over every line, no edit) moves nothing.
void DebuggerTest::lineMapFollowsEveryKindOfEdit() {
    AppFixture f;
    loadForwarding(f);
    clickGutter(f.view(), kAddLine);
    QTextCursor top(f.view()->document());
    top.insertText(QStringLiteral("! one\n! two\n! three\n"));  // one edit, three lines
    QCOMPARE(f.view()->breakpointLines(), QList<int>{kAddLine + 3});
    QCOMPARE(f.view()->breakpointAddresses(), std::vector<std::int32_t>{20});
    applyTheme(Theme::Dark);
    applyTheme(Theme::Light);
    applyTheme(Theme::Desktop);
    QCOMPARE(f.view()->breakpointAddresses(), std::vector<std::int32_t>{20});
    // Enter in the middle of the line before: the breakpoint's line moves on.
    QTextCursor split(f.view()->document()->findBlockByNumber(kAddLine + 2));
    split.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    split.insertText(QStringLiteral("\n"));
    QCOMPARE(f.view()->breakpointLines(), QList<int>{kAddLine + 4});
    QCOMPARE(f.view()->breakpointAddresses(), std::vector<std::int32_t>{20});
    // The three comment lines deleted at once.
    QTextCursor three(f.view()->document());
    three.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 3);
    three.removeSelectedText();
    QCOMPARE(f.view()->breakpointLines(), QList<int>{kAddLine + 1});
    QCOMPARE(f.view()->breakpointAddresses(), std::vector<std::int32_t>{20});
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QCOMPARE(pcOf(f.view()->processor()), 20);
    QVERIFY2(f.frame().runStatus().contains(QStringLiteral("breakpoint on line %1 (address 20)").arg(kAddLine + 2)),
             qPrintable(f.frame().runStatus()));
}

void DebuggerTest::toolWindowsFollowTheActiveDocument() {
    AppFixture f;
    loadForwarding(f);
    CVelatrixView* first = f.view();
    first->runCycles(3);
    loadForwardingInNewWindow(f);
    CVelatrixView* second = f.view();
    QVERIFY(second != first);
    second->runCycles(7);
    QCOMPARE(f.cyclesField(), QStringLiteral("7"));
    const auto activate = [&](CVelatrixView* view) {
        for (QMdiSubWindow* w : f.frame().mdiArea()->subWindowList())
            if (w->isAncestorOf(view)) f.frame().mdiArea()->setActiveSubWindow(w);
        QCOMPARE(f.view(), view);
    };
    activate(first);
    QCOMPARE(f.cyclesField(), QStringLiteral("3"));
    QCOMPARE(f.tools().pipelineChart->chart()->chartShown(), &first->pipelineChart());
    QCOMPARE(f.tools().timeline->timeline()->recorderShown(), &first->timeline());
    // The commands step the active document's machine.
    f.trigger(ID_EXECUTE_CYCLE);
    QCOMPARE(f.cyclesField(), QStringLiteral("4"));
    QCOMPARE(second->processor().cyclesSinceLoad(), 7u);
    activate(second);
    QCOMPARE(f.cyclesField(), QStringLiteral("7"));
    QCOMPARE(f.tools().pipelineChart->chart()->chartShown(), &second->pipelineChart());

    // The Statistics and Datapath panels too, and the Datapath panel's own
    // step runs the active document's machine.
    f.frame().show();
    f.trigger(ID_VIEW_STATISTICS);
    f.trigger(ID_VIEW_DATAPATH);
    CDatapathPanel* datapath = f.tools().datapath;
    QVERIFY(datapath->isVisible());
    activate(first);
    QCOMPARE(f.tools().statistics->statistics()->statisticsShown(), &first->statistics());
    QCOMPARE(datapath->source(), first);
    QVERIFY(first->datapathWatched());
    QVERIFY(!second->datapathWatched());
    const std::int32_t secondTime = second->processor().timeNs;
    const std::int32_t firstTime = first->processor().timeNs;
    QVERIFY(datapath->stepNanosecond());
    QCOMPARE(first->processor().timeNs, firstTime + 1);
    QCOMPARE(second->processor().timeNs, secondTime);
    activate(second);
    QCOMPARE(f.tools().statistics->statistics()->statisticsShown(), &second->statistics());
    QCOMPARE(datapath->source(), second);
    QVERIFY(!first->datapathWatched());
    // Hidden while another document became active, shown again: the active one.
    datapath->hide();
    QTRY_VERIFY(!second->datapathWatched());
    activate(first);
    datapath->show();
    QTRY_COMPARE(datapath->source(), first);
    QVERIFY(first->datapathWatched());
    QVERIFY(!second->datapathWatched());
}

void DebuggerTest::watchpoints_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("hitCount");
    QTest::addColumn<QString>("description");
    QTest::newRow("register changes") << 0 << QStringLiteral("%r3") << 0 << QString() << 1
                                      << QStringLiteral("watch %r3: 0 -> 12");
    QTest::newRow("register by number equals") << 0 << QStringLiteral("5") << 1 << QStringLiteral("0xd") << 1
                                               << QStringLiteral("watch %r5: 0 -> 13");
    QTest::newRow("word changes") << 1 << QStringLiteral("8") << 0 << QString() << 1
                                  << QStringLiteral("watch word 8: 0 -> 12");
    QTest::newRow("word in hex equals") << 1 << QStringLiteral("0x8") << 1 << QStringLiteral("12") << 1
                                        << QStringLiteral("watch word 8: 0 -> 12");
}

void DebuggerTest::watchpoints() {
    QFETCH(int, kind);
    QFETCH(QString, where);
    QFETCH(int, condition);
    QFETCH(QString, value);
    QFETCH(int, hitCount);
    QFETCH(QString, description);
    AppFixture f;
    loadForwarding(f);
    answerWatch({kind, where, condition, value, QString::number(hitCount)});
    f.trigger(ID_WATCH);
    QCOMPARE(f.view()->watches().size(), std::size_t{1});
    const RunStops::Watch watch = f.view()->watches().front();
    Reference reference(kForwardingProgram);
    std::int32_t last = RunStops::valueOf(*reference.processor, watch);
    const int cycles = reference.runUntil([&](const Processor& p) {
        const std::int32_t now = RunStops::valueOf(p, watch);
        const bool hit = condition == 0 ? now != last : now == watch.value && last != watch.value;
        last = now;
        return hit;
    });
    QVERIFY(cycles > 0);
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QCOMPARE(f.cyclesField(), QString::number(cycles));
    QCOMPARE(f.frame().runStatus(),
             QStringLiteral("Stopped after %1 cycles: %2.").arg(cycles).arg(description));
}

void DebuggerTest::watchHitCountsAndTheDialog() {
    AppFixture f;
    loadForwarding(f);
    // Fields that do not read keep the dialog open with a message.
    const QList<WatchFields> wrong{{0, QStringLiteral("%r32"), 0, {}, QStringLiteral("1")},
                                   {1, QStringLiteral("6"), 0, {}, QStringLiteral("1")},
                                   {1, QStringLiteral("10000"), 0, {}, QStringLiteral("1")},
                                   {0, QStringLiteral("%r1"), 1, QStringLiteral("five"), QStringLiteral("1")},
                                   {0, QStringLiteral("%r1"), 0, {}, QStringLiteral("0")}};
    for (const WatchFields& w : wrong) {
        bool refused = false;
        answerWatch(w, &refused);
        f.trigger(ID_WATCH);
        QVERIFY2(refused, qPrintable(w.where));
    }
    QCOMPARE(f.scoped.recorder.texts(Kind::Exclamation).size(), wrong.size());
    QVERIFY(f.view()->watches().empty());
    // Two watches: the first to trip stops the run; removed, the other one
    // stops the next.
    answerWatch({0, QStringLiteral("%r1"), 0, {}, QStringLiteral("1")});
    f.trigger(ID_WATCH);
    answerWatch({0, QStringLiteral("%r4"), 0, {}, QStringLiteral("1")});
    f.trigger(ID_WATCH);
    QCOMPARE(f.view()->watches().size(), std::size_t{2});
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QVERIFY2(f.frame().runStatus().contains(QStringLiteral("watch %r1: 0 -> 5")), qPrintable(f.frame().runStatus()));
    whenModalDialog([](QWidget* widget) {
        auto* dlg = qobject_cast<CWatchDlg*>(widget);
        if (dlg == nullptr) {
            widget->close();
            return;
        }
        dlg->m_list->setCurrentRow(0);
        dlg->m_removeButton->click();
        dlg->m_okButton->click();
    });
    f.trigger(ID_WATCH);
    QCOMPARE(f.view()->watches().size(), std::size_t{1});
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QVERIFY2(f.frame().runStatus().contains(QStringLiteral("watch %r4: 0 -> 12")), qPrintable(f.frame().runStatus()));
}

void DebuggerTest::watchHitCounts() {
    // A counter: %r1 goes 1, 2, 3, ... once per turn of the loop.
    const QStringList counter{".org", "        add %r0, 0, %r1", "loop:   add %r1, 1, %r1", "        ba loop",
                              "        add %r0, %r0, %r0"};
    AppFixture f;
    typeLines(f.view(), counter);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    answerWatch({0, QStringLiteral("%r1"), 0, {}, QStringLiteral("3")});
    f.trigger(ID_WATCH);
    // The first two changes pass, the third stops; from then on every one.
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QVERIFY2(f.frame().runStatus().endsWith(QStringLiteral("watch %r1: 2 -> 3.")), qPrintable(f.frame().runStatus()));
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QVERIFY2(f.frame().runStatus().endsWith(QStringLiteral("watch %r1: 3 -> 4.")), qPrintable(f.frame().runStatus()));
    // "= value" trips once, when the value is reached.
    f.trigger(ID_LOAD_PROGRAM);
    f.view()->setWatches({});
    answerWatch({0, QStringLiteral("%r1"), 1, QStringLiteral("7"), QStringLiteral("1")});
    f.trigger(ID_WATCH);
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QCOMPARE(registerFile(f.view()->processor()).storage[1], 7);
    QVERIFY2(f.frame().runStatus().endsWith(QStringLiteral("watch %r1: 6 -> 7.")), qPrintable(f.frame().runStatus()));
    f.view()->m_runLimit = 40;
    f.trigger(ID_RUN_TO_BREAKPOINT);
    QVERIFY(f.frame().runStatus().startsWith(QStringLiteral("No breakpoint reached in 40 cycles")));
}

void DebuggerTest::stepBackEqualsAFreshRun_data() {
    QTest::addColumn<int>("nsPerCycle");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("back");
    QTest::newRow("5 ns, 30 back 7") << 5 << 30 << 7;
    QTest::newRow("2 ns, 150 back 90") << 2 << 150 << 90;  // past a snapshot, warnings every cycle
    QTest::newRow("1 ns, 12 back 12") << 1 << 12 << 12;    // back to the load
}

void DebuggerTest::stepBackEqualsAFreshRun() {
    QFETCH(int, nsPerCycle);
    QFETCH(int, cycles);
    QFETCH(int, back);
    AppFixture f;
    loadForwarding(f);
    CVelatrixView* stepped = f.view();
    stepped->session().setClockPeriod(nsPerCycle);
    stepped->runCycles(static_cast<std::uint32_t>(cycles));
    for (int k = 0; k < back; ++k) {
        QVERIFY(f.frame().action(ID_STEP_BACK)->isEnabled());
        f.trigger(ID_STEP_BACK);
    }
    const Shown afterStepBack = shown(f);
    MachineState steppedState;
    stepped->processor().saveState(steppedState);
    QCOMPARE(stepped->history().cycle(), std::uint64_t(cycles - back));

    // A second window, the same program run fresh for the difference.
    loadForwardingInNewWindow(f);
    CVelatrixView* fresh = f.view();
    fresh->session().setClockPeriod(nsPerCycle);
    if (cycles > back) fresh->runCycles(static_cast<std::uint32_t>(cycles - back));
    compareShown(shown(f), afterStepBack);
    MachineState freshState;
    fresh->processor().saveState(freshState);
    QCOMPARE(steppedState.timeNs, freshState.timeNs);
    QCOMPARE(steppedState.phase, freshState.phase);
    QVERIFY(steppedState.storage == freshState.storage);
    for (std::size_t k = 0; k < freshState.parts.size(); ++k) {
        QVERIFY(steppedState.parts[k].outputs == freshState.parts[k].outputs);
        QVERIFY(steppedState.parts[k].nextOutputs == freshState.parts[k].nextOutputs);
        QVERIFY(steppedState.parts[k].seenInputs == freshState.parts[k].seenInputs);
    }
    for (std::size_t k = 0; k < freshState.entries.size(); ++k) {
        QCOMPARE(steppedState.entries[k].active, freshState.entries[k].active);
        if (freshState.entries[k].active != 0) {
            QCOMPARE(steppedState.entries[k].time, freshState.entries[k].time);
            QCOMPARE(steppedState.entries[k].componentId, freshState.entries[k].componentId);
        }
    }
    // The pipeline chart went back with the machine.
    const PipelineChart& steppedChart = stepped->pipelineChart();
    const PipelineChart& freshChart = fresh->pipelineChart();
    QCOMPARE(steppedChart.cycles(), freshChart.cycles());
    QCOMPARE(steppedChart.cycles(), std::uint64_t(cycles - back));
    for (std::uint64_t k = 1; k <= freshChart.cycles(); ++k) {
        QVERIFY(steppedChart.at(k)->stage == freshChart.at(k)->stage);
        QCOMPARE(steppedChart.at(k)->flags, freshChart.at(k)->flags);
    }
    QVERIFY(steppedChart.current() == freshChart.current());
}

void DebuggerTest::stepBackANanosecond() {
    AppFixture f;
    loadForwarding(f);
    f.view()->runCycles(9);
    f.trigger(ID_STEP_BACK_NANOSECOND);
    f.trigger(ID_STEP_BACK_NANOSECOND);
    QCOMPARE(f.view()->processor().timeNs, 9 * 5 - 2);
    QCOMPARE(f.view()->processor().phase(), 3);
    QCOMPARE(f.frame().runStatus(), QStringLiteral("Stepped back to 43 ns, 3 ns into cycle 9."));
    Reference reference(kForwardingProgram);
    reference.processor->run(8, 0);
    reference.processor->runNanoseconds(3, 0);
    MachineState a, b;
    f.view()->processor().saveState(a);
    reference.processor->saveState(b);
    QVERIFY(a.storage == b.storage);
    for (std::size_t k = 0; k < a.parts.size(); ++k) QVERIFY(a.parts[k].outputs == b.parts[k].outputs);
    // Part-way through a cycle, Step Back goes to its start, and the next
    // cycle runs the rest of it.
    f.trigger(ID_STEP_BACK);
    QCOMPARE(f.view()->processor().timeNs, 8 * 5);
    QCOMPARE(f.frame().runStatus(), QStringLiteral("Stepped back to the end of cycle 8 (40 ns)."));
    f.trigger(ID_EXECUTE_NANOSECOND);  // a whole cycle, a notice per nanosecond
    QCOMPARE(f.cyclesField(), QStringLiteral("9"));
}

void DebuggerTest::stepBackIsGreyedWithNothingToUndo() {
    AppFixture f;
    QAction* back = f.frame().action(ID_STEP_BACK);
    QAction* backNs = f.frame().action(ID_STEP_BACK_NANOSECOND);
    QVERIFY(!back->isEnabled());
    loadForwarding(f);
    QVERIFY(!back->isEnabled());
    QVERIFY(!backNs->isEnabled());
    f.trigger(ID_EXECUTE_CYCLE);
    f.trigger(ID_EXECUTE_CYCLE);
    QVERIFY(back->isEnabled());
    QVERIFY(backNs->isEnabled());
    f.trigger(ID_STEP_BACK);
    QVERIFY(back->isEnabled());
    f.trigger(ID_STEP_BACK);
    QCOMPARE(f.cyclesField(), QStringLiteral("0"));
    QVERIFY(!back->isEnabled());
    QVERIFY(!backNs->isEnabled());
    // Triggered all the same (a key held down), it changes nothing.
    const Shown atLoad = shown(f);
    back->setEnabled(true);
    f.trigger(ID_STEP_BACK);
    compareShown(shown(f), atLoad);
    // Load program forgets the history.
    f.trigger(ID_EXECUTE_CYCLE);
    QVERIFY(back->isEnabled());
    f.trigger(ID_LOAD_PROGRAM);
    QVERIFY(!back->isEnabled());
    // Each window has its own: the menu follows the active one.
    f.trigger(ID_EXECUTE_CYCLE);
    QVERIFY(back->isEnabled());
    f.app.OnWindowNew(f.view()->GetDocument());
    QVERIFY(!back->isEnabled());
}

}  // namespace velatrix::app::test
