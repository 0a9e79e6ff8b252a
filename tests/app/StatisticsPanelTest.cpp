// The run statistics on the desktop: the Statistics panel following runs and
// steps back, the editor margin's counts per line, and the pipeline chart's
// tooltips saying why a cell is held or a bubble and what was forwarded.

#include <QDockWidget>
#include <QTest>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/PipelineChartWindow.h"
#include "app/StatisticsWindow.h"
#include "render/PipelineChartText.h"

namespace velatrix::app::test {

namespace {

void loadForwarding(AppFixture& f) {
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
}

void cycles(AppFixture& f, int n) {
    for (int k = 0; k < n; ++k) f.trigger(ID_EXECUTE_CYCLE);
}

const QString kStall =
    QStringLiteral("load-use: `add %r4, 1, %r5` needs %r4, which `ld %r0, 8, %r4` is still loading; one bubble");

}  // namespace

void StatisticsPanelTest::panelFollowsRunsAndStepsBack() {
    AppFixture f;
    QVERIFY(f.started);
    f.frame().show();
    loadForwarding(f);
    f.trigger(ID_VIEW_STATISTICS);
    CStatisticsPanel* panel = f.tools().statistics;
    QVERIFY(panel->isVisible());
    CStatisticsWnd* text = panel->statistics();
    QCOMPARE(text->statisticsShown(), &f.view()->statistics());
    QVERIFY(text->toPlainText().startsWith(QStringLiteral("Cycles                    0\n")));

    cycles(f, 11);
    const QString atEleven = text->toPlainText();
    cycles(f, 1);
    const QString atTwelve = text->toPlainText();
    QVERIFY(atTwelve.contains(QStringLiteral("Cycles                    12\n")));
    QVERIFY(atTwelve.contains(QStringLiteral("CPI                       1.714\n")));
    QVERIFY(atTwelve.contains(QStringLiteral("      1  load-use: `add %r4, 1, %r5` needs %r4")));

    // A step back shows exactly what the machine showed then; forward again
    // shows the same as before.
    f.trigger(ID_STEP_BACK);
    QCOMPARE(text->toPlainText(), atEleven);
    cycles(f, 1);
    QCOMPARE(text->toPlainText(), atTwelve);
    // A new load starts from nothing.
    f.trigger(ID_LOAD_PROGRAM);
    QVERIFY(text->toPlainText().startsWith(QStringLiteral("Cycles                    0\n")));
}

void StatisticsPanelTest::marginCountsAndTheirToolTip() {
    AppFixture f;
    QVERIFY(f.started);
    f.frame().show();
    loadForwarding(f);
    CVelatrixView* view = f.view();
    const int plainWidth = view->lineNumberAreaWidth();
    cycles(f, 12);
    QVERIFY(view->lineCountsToolTip(6).isEmpty());  // off: no counts

    QAction* toggle = f.frame().action(ID_VIEW_LINE_STATISTICS);
    QVERIFY(toggle->isCheckable());
    toggle->trigger();
    QVERIFY(view->lineCountsShown());
    QVERIFY(view->lineNumberAreaWidth() > plainWidth);
    // Line 7 (0-based 6) is "add %r4, 1, %r5"; line 1 is ".org".
    QCOMPARE(view->lineCountsToolTip(6),
             QStringLiteral("Line 7: completed 1 time; held 1 cycle in decode by a stall; caused 0 stall cycles; "
                            "1 operand forwarded to it"));
    QCOMPARE(view->lineCountsToolTip(5),
             QStringLiteral("Line 6: completed 1 time; held 0 cycles in decode by a stall; caused 1 stall cycle; "
                            "0 operands forwarded to it"));
    QVERIFY(view->lineCountsToolTip(0).isEmpty());
    // The counts follow the run: the ba at line 8 completes again.
    cycles(f, 2);
    QVERIFY(view->lineCountsToolTip(7).startsWith(QStringLiteral("Line 8: completed 2 times;")));

    toggle->trigger();
    QVERIFY(!view->lineCountsShown());
    QCOMPARE(view->lineNumberAreaWidth(), plainWidth);
}

void StatisticsPanelTest::chartToolTipsSayWhy() {
    AppFixture f;
    QVERIFY(f.started);
    f.frame().show();
    loadForwarding(f);
    cycles(f, 12);
    f.trigger(ID_VIEW_PIPELINE_CHART);
    CPipelineChartWnd* chart = f.tools().pipelineChart->chart();
    QCOMPARE(chart->chartShown(), &f.view()->pipelineChart());

    bool heldSeen = false, bubbleSeen = false, forwardSeen = false;
    for (const ChartRow& row : chartRows(f.view()->pipelineChart(), 1, 12)) {
        for (const ChartCell& cell : row.cells) {
            const QString tip = chart->cellToolTip(row, cell);
            if (row.bubble) {
                QVERIFY2(tip.contains(kStall), qPrintable(tip));
                bubbleSeen = true;
            } else if (cell.held) {
                QVERIFY2(tip.contains(QStringLiteral("Held: ") + kStall), qPrintable(tip));
                heldSeen = true;
            }
            if (!row.bubble && row.address == 8 && cell.stage == PipelineChart::EX) {
                QVERIFY2(tip.contains(QStringLiteral("Forwarded: ALU a took %r1 from WB: the result of "
                                                     "`add %r0, 5, %r1` (address 0)")),
                         qPrintable(tip));
                QVERIFY2(tip.contains(QStringLiteral("Forwarded: ALU b took %r2 from MEM: the result of "
                                                     "`add %r0, 7, %r2` (address 4)")),
                         qPrintable(tip));
                forwardSeen = true;
            }
            if (!row.bubble && row.address == 0) QVERIFY2(!tip.contains(QStringLiteral("Forwarded")), qPrintable(tip));
        }
    }
    QVERIFY(heldSeen && bubbleSeen && forwardSeen);
}

}  // namespace velatrix::app::test
