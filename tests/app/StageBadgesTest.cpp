// The program seen where it is written: the pipeline's stages as badges in
// the editor's gutter, following runs and steps back, greyed once the text
// changed; and the source's label names in the disassembly of the tool
// windows and the pipeline chart.

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>
#include <map>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/DatapathWindow.h"
#include "app/GettingStarted.h"
#include "app/ListAnnotations.h"
#include "app/ToolWindows.h"
#include "app/PipelineChartWindow.h"
#include "render/PipelineChartText.h"

namespace velatrix::app::test {

namespace {

using Badges = std::map<int, std::vector<CodeEditor::StageBadge>>;  // by line

// Five passes of a counting loop, with the branch right behind the subcc
// that sets its flags: the stages cross the loop's lines again and again.
const QStringList kCountdown{
    ".org",
    "        add %r0, 5, %r1",
    "        add %r0, 0, %r2",
    "loop:   add %r2, %r1, %r2",
    "        subcc %r1, 1, %r1",
    "        bne loop",
    "        add %r3, 1, %r3",
    "end:    ba end",
    "        add %r0, %r0, %r0",
};

void load(AppFixture& f, const QStringList& program) {
    f.view()->setTextBytes(program.join(QStringLiteral("\r\n")).toLatin1());
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
}

Badges allBadges(const CVelatrixView* view) {
    Badges badges;
    for (int line = 0; line < view->document()->blockCount(); ++line) {
        auto onLine = view->stageBadges(line);
        if (!onLine.empty()) badges[line] = std::move(onLine);
    }
    return badges;
}

bool hasBadge(const CVelatrixView* view, int line, int stage, bool bubble) {
    for (const CodeEditor::StageBadge& b : view->stageBadges(line))
        if (b.stage == stage && b.bubble == bubble) return true;
    return false;
}

// The gutter shows what the chart says each stage holds, at the lines of
// the program loaded shifted by `shift` (lines typed above it since), and
// nothing else.
void expectBadgesOfChart(CVelatrixView* view, int shift = 0) {
    const auto& stages = view->pipelineChart().current();
    int expected = 0;
    for (int s = 0; s < PipelineChart::kStages; ++s) {
        const std::uint16_t a = stages[static_cast<std::size_t>(s)];
        if (PipelineChart::Cycle::holds(a)) {
            const int line = view->session().lineOfAddress(a);
            if (line < 0) continue;  // past the program: no line to mark
            QVERIFY2(hasBadge(view, line + shift, s, false),
                     qPrintable(QStringLiteral("stage %1 (address %2) on line %3").arg(s).arg(a).arg(line + shift)));
            ++expected;
        } else if (a == PipelineChart::kBubble) {
            // On the line of the instruction behind it, the one it holds up.
            const std::uint16_t behind = stages[static_cast<std::size_t>(s - 1)];
            QVERIFY(PipelineChart::Cycle::holds(behind));
            QVERIFY2(hasBadge(view, view->session().lineOfAddress(behind) + shift, s, true),
                     qPrintable(QStringLiteral("the bubble in stage %1").arg(s)));
            ++expected;
        }
    }
    int shown = 0;
    for (const auto& [line, badges] : allBadges(view)) shown += static_cast<int>(badges.size());
    QCOMPARE(shown, expected);
    const std::uint16_t fetch = stages[PipelineChart::IF];
    const int fetchLine = view->session().lineOfAddress(fetch);
    QCOMPARE(view->currentLine(), fetchLine < 0 ? -1 : fetchLine + shift);
}

// Whether the gutter's screen row through `line` shows stage `stage`'s own
// colour anywhere right of the line numbers.
bool showsColourOf(CVelatrixView* view, int line, int stage) {
    view->verticalScrollBar()->setValue(0);
    const QImage gutter = view->lineNumberArea()->grab().toImage();
    const int y = view->yOfLine(line);
    const QColor want = CodeEditor::stageColour(stage);
    for (int x = gutter.width() / 2; x < gutter.width(); ++x) {
        const QColor c = gutter.pixelColor(x, y);
        if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 12)
            return true;
    }
    return false;
}

double contrast(const QColor& a, const QColor& b) {
    const auto lum = [](const QColor& c) {
        const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

void StageBadgesTest::badgesFollowTheChart_data() {
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("back");  // steps back afterwards, one cycle each
    QTest::newRow("forwarding, at the load") << kForwardingProgram << 0 << 0;
    QTest::newRow("forwarding, filling") << kForwardingProgram << 3 << 2;
    QTest::newRow("forwarding, through the stall") << kForwardingProgram << 9 << 4;
    QTest::newRow("forwarding, looping on its end") << kForwardingProgram << 14 << 3;
    QTest::newRow("countdown, first pass") << kCountdown << 7 << 2;
    QTest::newRow("countdown, all passes") << kCountdown << 26 << 6;
}

void StageBadgesTest::badgesFollowTheChart() {
    QFETCH(QStringList, program);
    QFETCH(int, cycles);
    QFETCH(int, back);
    AppFixture f;
    load(f, program);
    CVelatrixView* view = f.view();
    QVERIFY(view->stageMarksShown());
    // The badges after every cycle, for the steps back to find again.
    std::vector<Badges> seen{allBadges(view)};
    expectBadgesOfChart(view);
    for (int k = 0; k < cycles; ++k) {
        f.trigger(ID_EXECUTE_CYCLE);
        expectBadgesOfChart(view);
        seen.push_back(allBadges(view));
    }
    for (int k = 1; k <= back; ++k) {
        f.trigger(ID_STEP_BACK);
        QCOMPARE(view->session().cycle(), static_cast<std::uint64_t>(cycles - k));
        expectBadgesOfChart(view);
        QVERIFY(allBadges(view) == seen[static_cast<std::size_t>(cycles - k)]);
    }
    QVERIFY(!view->stageMarks().changed);
}

void StageBadgesTest::badgesOfAKnownMoment() {
    // After four cycles of the forwarding program each stage holds one of
    // its first five lines, the newest fetched last; at twelve the branch
    // to itself and its delay slot take turns: three stages on the slot.
    AppFixture f;
    load(f, kForwardingProgram);
    CVelatrixView* view = f.view();
    QCOMPARE(view->currentLine(), 1);
    QCOMPARE(allBadges(view), (Badges{{1, {{0, false}}}}));
    for (int k = 0; k < 4; ++k) f.trigger(ID_EXECUTE_CYCLE);
    QCOMPARE(allBadges(view),
             (Badges{{1, {{4, false}}}, {2, {{3, false}}}, {3, {{2, false}}}, {4, {{1, false}}}, {5, {{0, false}}}}));
    QCOMPARE(view->currentLine(), 5);
    // The moment they show is named: the cycle under way.
    QVERIFY(view->stageMarksToolTip(5).startsWith(QStringLiteral("Cycle 5 begins:\nIF: 16: ld %r0, 8, %r4")));
    QCOMPARE(view->lineNumberArea()->accessibleDescription(),
             QStringLiteral("Pipeline, Cycle 5 begins: IF line 6, ID line 5, EX line 4, MEM line 3, WB line 2"));
    QCOMPARE(view->momentCaption()->text(), QStringLiteral("Cycle 5 begins"));
    for (int k = 0; k < 8; ++k) f.trigger(ID_EXECUTE_CYCLE);
    QCOMPARE(allBadges(view), (Badges{{7, {{1, false}, {3, false}}}, {8, {{0, false}, {2, false}, {4, false}}}}));
    // Each badge's letters stand out on its colour.
    for (int s = 0; s < CodeEditor::kStages; ++s)
        QVERIFY2(contrast(CodeEditor::stageColour(s), CodeEditor::stageTextColour(s)) >= 4.5,
                 qPrintable(CodeEditor::stageName(s)));
}

void StageBadgesTest::changedTextIsSaid() {
    AppFixture f;
    load(f, kForwardingProgram);
    CVelatrixView* view = f.view();
    for (int k = 0; k < 4; ++k) f.trigger(ID_EXECUTE_CYCLE);
    QVERIFY(!view->programTextChanged());
    QVERIFY(!view->stageMarksToolTip(5).contains(CodeEditor::changedSinceLoadText()));
    QVERIFY(showsColourOf(view, 5, PipelineChart::IF));

    // A line typed above the program: the marks move with their lines,
    // greyed, and say why.
    QTextCursor top(view->document());
    top.insertText(QStringLiteral("! typed after the load\r\n"));
    QVERIFY(view->programTextChanged());
    QVERIFY(view->stageMarks().changed);
    expectBadgesOfChart(view, 1);
    QVERIFY(view->stageMarksToolTip(6).contains(CodeEditor::changedSinceLoadText()));
    QVERIFY(!showsColourOf(view, 6, PipelineChart::IF));
    // Running on keeps them greyed; a deleted line loses its badge.
    f.trigger(ID_EXECUTE_CYCLE);
    QVERIFY(view->stageMarks().changed);
    expectBadgesOfChart(view, 1);
    QTextCursor line(view->document()->findBlockByNumber(6));
    line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    line.removeSelectedText();
    QVERIFY(view->stageBadges(6).empty());
    QCOMPARE(view->stageMarks().stages[PipelineChart::IF].line, 7);  // the add after it was being fetched

    // Assembled and loaded again: the text is the program's once more.
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    QVERIFY(!view->programTextChanged());
    expectBadgesOfChart(view);
    QVERIFY(showsColourOf(view, view->currentLine(), PipelineChart::IF));
}

void StageBadgesTest::editsBetweenAssembleAndLoadCount() {
    // The program loaded is the text as it was assembled: a line typed
    // above it before Load moves its lines, for the marks and the
    // breakpoints alike, and the marks say the text changed.
    AppFixture f;
    CVelatrixView* view = f.view();
    view->setTextBytes(kForwardingProgram.join(QStringLiteral("\r\n")).toLatin1());
    f.trigger(ID_ASSEMBLE);
    QTextCursor top(view->document());
    top.insertText(QStringLiteral("! typed before the load\r\n"));
    f.trigger(ID_LOAD_PROGRAM);
    QVERIFY(view->programTextChanged());
    QVERIFY(!view->editedSinceLoad());
    QVERIFY(view->stageMarks().changed);
    QCOMPARE(view->currentLine(), 2);  // "add %r0, 5, %r1", a line further down
    expectBadgesOfChart(view, 1);
    view->toggleBreakpoint(4);  // "add %r1, %r2, %r3" where it stands now
    QCOMPARE(view->breakpointAddresses(), std::vector<std::int32_t>{8});
}

void StageBadgesTest::labelNamesInTheDisassembly() {
    // The source's labels name the targets; where none stands, L<address>.
    const QStringList program{
        ".org",
        "        add %r0, 2, %r1",
        "loop:   subcc %r1, 1, %r1",
        "        bne loop",
        "        add %r0, %r0, %r0",
        "        call nowhere",
        "        add %r0, %r0, %r0",
    };
    AppFixture f;
    f.frame().show();
    load(f, program);
    QListWidget* words = f.tools().instructionMemory->m_list;
    QCOMPARE(listAnnotation(words, 2), QStringLiteral("bne loop"));
    QCOMPARE(listAnnotation(words, 4), QStringLiteral("call L0"));
    QCOMPARE(listAnnotation(words, 1), QStringLiteral("subcc %r1, 1, %r1"));

    for (int k = 0; k < 3; ++k) f.trigger(ID_EXECUTE_CYCLE);
    QListWidget* regs = f.tools().pipelineRegisters->m_list;
    bool noted = false;
    for (int row = 0; row < regs->count(); ++row)
        noted = noted || regs->item(row)->toolTip() == QStringLiteral("Cycle 4 begins: 8: bne loop");
    QVERIFY(noted);
    QVERIFY(f.view()->stageMarksToolTip(3).contains(QStringLiteral("8: bne loop")));

    f.trigger(ID_VIEW_PIPELINE_CHART);
    CPipelineChartWnd* chart = f.tools().pipelineChart->chart();
    for (int k = 0; k < 9; ++k) f.trigger(ID_EXECUTE_CYCLE);
    QStringList tips;
    for (const ChartRow& row : chartRows(f.view()->pipelineChart(), 1, 12)) {
        if (row.bubble || row.cells.empty()) continue;
        tips << chart->cellToolTip(row, row.cells.front());
    }
    const QString all = tips.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral(": 8  bne loop in ")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral(": 16  call L0 in ")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("bne L4")), qPrintable(all));
}

void StageBadgesTest::oneMomentInEveryView() {
    // F7, F8 and five F10 on examples/forwarding.s, as a student does: the
    // chart's now column, the editor's badges, the Pipeline Registers
    // captions and the datapath's stage strip show one moment, the cycle
    // under way, by one name, with the same instruction in each stage.
    AppFixture f;
    f.frame().show();
    f.frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.frame()));
    f.view()->setTextBytes(readFile(examplesFolder() + QStringLiteral("/forwarding.s")));
    f.trigger(ID_VIEW_PIPELINE_CHART);
    f.trigger(ID_VIEW_DATAPATH);
    CVelatrixView* view = f.view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F7);
    QTest::keyClick(view, Qt::Key_F8);
    for (int k = 0; k < 5; ++k) QTest::keyClick(view, Qt::Key_F10);
    QCOMPARE(f.cyclesField(), QStringLiteral("5"));
    CPipelineChartWnd* chart = f.tools().pipelineChart->chart();
    CDatapathPanel* datapath = f.tools().datapath;
    QListWidget* regs = f.tools().pipelineRegisters->m_list;

    // What each view says is in each stage, as "address: instruction",
    // "(bubble)" or "" for none; and the name of the moment.
    const auto nowColumn = [&] {
        QStringList stages(CodeEditor::kStages);
        for (const ChartRow& row : chart->rowsShown())
            for (const ChartCell& cell : row.cells)
                if (cell.cycle == chart->nowCycle())
                    stages[cell.stage] = row.bubble ? QStringLiteral("(bubble)")
                                                    : QStringLiteral("%1: %2").arg(row.address).arg(QString::fromStdString(
                                                          view->session().instructionText(row.address)));
        return stages;
    };
    const auto badges = [&] {
        QStringList stages;
        for (const CodeEditor::StageMark& mark : view->stageMarks().stages)
            stages << (mark.kind == CodeEditor::StageKind::Bubble ? QStringLiteral("(bubble)") : mark.description);
        return stages;
    };
    // The captions name the moment once, the first of them (the PC's), so
    // that each instruction fits a narrow window; every tool tip names it.
    const auto captions = [&](const QString& moment) {
        QStringList stages;
        const QString named = moment + QStringLiteral(": ");
        for (int row = 0; row < regs->count(); ++row) {
            const QString note = listAnnotation(regs, row);
            if (note.isEmpty()) continue;
            const QString tip = regs->item(row)->toolTip();
            if (!tip.startsWith(named)) return QStringList{QStringLiteral("tool tip: ") + tip};
            if (note != (stages.isEmpty() ? tip : tip.mid(named.size()))) return QStringList{note};
            stages << tip.mid(named.size());
        }
        return stages;
    };
    const auto strip = [&] {
        QStringList stages;
        for (const velatrix::trace::StageInstruction& s : datapath->view()->frame()->stages)
            stages << (s.kind == velatrix::trace::StageInstruction::Kind::Bubble        ? QStringLiteral("(bubble)")
                       : s.kind == velatrix::trace::StageInstruction::Kind::Instruction ? QStringLiteral("%1: %2").arg(s.address).arg(QString::fromStdString(s.text))
                                                                                        : QString());
        return stages;
    };
    const auto sameEverywhere = [&](const QString& moment, std::uint64_t cycle) {
        QCOMPARE(chart->nowCycle(), cycle);
        QCOMPARE(chart->moment(), moment);
        QCOMPARE(view->momentCaption()->text(), moment);
        QVERIFY(view->momentCaption()->isVisible());
        QCOMPARE(datapath->momentShown(), moment + QLatin1Char(':'));
        const QStringList expected = badges();
        QCOMPARE(nowColumn(), expected);
        QCOMPARE(captions(moment), expected);
        QCOMPARE(strip(), expected);
    };
    sameEverywhere(QStringLiteral("Cycle 6 begins"), 6);
    // Where the views used to disagree: the newest recorded cycle, 5, had
    // the add of %r1 in WB; the moment shown has the add of %r2 there.
    QCOMPARE(chart->chartShown()->at(5)->stage[PipelineChart::WB], std::uint16_t{0});
    QCOMPARE(badges().at(PipelineChart::WB), QStringLiteral("4: add %r0, 7, %r2"));
    QVERIFY(view->stageMarksToolTip(view->stageMarks().stages[PipelineChart::EX].line).startsWith(QStringLiteral("Cycle 6 begins:\n")));
    // Part-way through the cycle, all of them say so; a step back and a
    // load-use bubble keep them together.
    QVERIFY(datapath->stepNanosecond());
    sameEverywhere(QStringLiteral("Cycle 6, 1 ns in"), 6);
    f.trigger(ID_EXECUTE_CYCLE);
    f.trigger(ID_EXECUTE_CYCLE);
    sameEverywhere(QStringLiteral("Cycle 8 begins"), 8);
    bool bubble = false;
    for (int k = 0; k < 6; ++k) {
        f.trigger(ID_EXECUTE_CYCLE);
        bubble = bubble || badges().contains(QStringLiteral("(bubble)"));
        sameEverywhere(QStringLiteral("Cycle %1 begins").arg(9 + k), static_cast<std::uint64_t>(9 + k));
    }
    QVERIFY(bubble);
    f.trigger(ID_STEP_BACK);
    sameEverywhere(QStringLiteral("Cycle 13 begins"), 13);
}

}  // namespace velatrix::app::test
