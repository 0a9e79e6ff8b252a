// The run statistics on the desktop: the Statistics panel following runs and
// steps back, the editor margin's counts per line, and the pipeline chart's
// tooltips saying why a cell is held or a bubble and what was forwarded.

#include <QDockWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/PipelineChartWindow.h"
#include "app/CacheWindow.h"
#include "app/StatisticsWindow.h"
#include "render/PipelineChartText.h"

namespace velatrix::app::test {

namespace {

// Assembling has to come before loading. The run is left before its first cycle, so the counts
// below start from zero.
void loadForwarding(AppFixture& f) {
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
}

// Each cycle goes through its own command, so one ID_STEP_BACK undoes exactly one of the n.
void cycles(AppFixture& f, int n) {
    for (int k = 0; k < n; ++k) f.trigger(ID_EXECUTE_CYCLE);
}

// The reason the tests expect on bubble cells as it stands, and on held cells behind "Held: ". It
// fits every one of them only because this program stalls once in the twelve cycles charted.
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
    // Compares addresses: the panel must show the view's own statistics object, not a copy that
    // could fall behind the run.
    QCOMPARE(text->statisticsShown(), &f.view()->statistics());
    QVERIFY(text->toPlainText().startsWith(QStringLiteral("Cycles                    0\n")));

    // Stops one cycle short of the text checked below, so that a single step back from twelve has
    // a known text to return to.
    cycles(f, 11);
    const QString atEleven = text->toPlainText();
    cycles(f, 1);
    const QString atTwelve = text->toPlainText();
    QVERIFY(atTwelve.contains(QStringLiteral("Cycles                    12\n")));
    // Seven instructions have completed by cycle 12: the first in cycle 5, then one a cycle but
    // for the bubble in cycle 10. 12 / 7 = 1.714.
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
    // Taken while the counts are off, as the width the margin must grow from and return to.
    const int plainWidth = view->lineNumberAreaWidth();
    cycles(f, 12);
    QVERIFY(view->lineCountsToolTip(6).isEmpty());  // off: no counts

    QAction* toggle = f.frame().action(ID_VIEW_LINE_STATISTICS);
    QVERIFY(toggle->isCheckable());
    // Switched on only after the twelve cycles have run: the counts checked below therefore cover
    // cycles run while they were hidden.
    toggle->trigger();
    QVERIFY(view->lineCountsShown());
    QVERIFY(view->lineNumberAreaWidth() > plainWidth);
    // Line 7 (0-based 6) is "add %r4, 1, %r5"; line 1 is ".org".
    QCOMPARE(view->lineCountsToolTip(6),
             QStringLiteral("Line 7: completed 1 time; held 1 cycle in decode by a stall; caused 0 stall cycles; "
                            "1 operand forwarded to it"));
    // The other side of the same stall: the load is charged with the cycle that the add behind it
    // spent waiting in decode. The two texts also pin the wording for one and for none, "1 cycle"
    // against "0 cycles".
    QCOMPARE(view->lineCountsToolTip(5),
             QStringLiteral("Line 6: completed 1 time; held 0 cycles in decode by a stall; caused 1 stall cycle; "
                            "0 operands forwarded to it"));
    // The directive on this line puts no instruction in memory, so it has nothing to count even
    // with the counts on.
    QVERIFY(view->lineCountsToolTip(0).isEmpty());
    // The counts follow the run: the ba at line 8 completes again.
    cycles(f, 2);
    // The ba first completes in cycle 12 and its delay slot in 13; the ba fetched again completes
    // in 14, hence two more cycles.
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

    // The checks in the loop run only for cells that match, so without these flags a chart with no
    // such cell would pass.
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
            // The add at address 8 is fetched in cycle 3 and is in EX in cycle 5. The add at 0 is
            // then in WB and the one at 4 in MEM, so its two operands come from different stages.
            if (!row.bubble && row.address == 8 && cell.stage == PipelineChart::EX) {
                QVERIFY2(tip.contains(QStringLiteral("Forwarded: ALU a took %r1 from WB: the result of "
                                                     "`add %r0, 5, %r1` (address 0)")),
                         qPrintable(tip));
                QVERIFY2(tip.contains(QStringLiteral("Forwarded: ALU b took %r2 from MEM: the result of "
                                                     "`add %r0, 7, %r2` (address 4)")),
                         qPrintable(tip));
                forwardSeen = true;
            }
            // The first instruction reads only %r0 and a constant, and nothing runs ahead of it
            // that could forward a result.
            if (!row.bubble && row.address == 0) QVERIFY2(!tip.contains(QStringLiteral("Forwarded")), qPrintable(tip));
        }
    }
    QVERIFY(heldSeen && bubbleSeen && forwardSeen);
}

// The Caches panel shows the machine's caches after every command: the
// block of the last access coloured and lettered, a step back the state of
// the cycle before, a machine without caches says so.
void StatisticsPanelTest::cachePanelFollowsRunsAndStepsBack() {
    AppFixture f;
    QVERIFY(f.started);
    f.frame().show();
    loadForwarding(f);
    f.trigger(ID_VIEW_CACHES);
    CCachePanel* panel = f.tools().caches;
    QVERIFY(panel->isVisible());
    CCacheWnd* text = panel->caches();
    QVERIFY(text->toPlainText().startsWith(QStringLiteral("This machine has no caches")));

    velatrix::CacheChoice caches;
    std::string error;
    // Only the data cache is chosen. With blocks of 8 bytes and two sets, address 8 lies in block
    // 1 and so in set 1; one way leaves way 0 as the only place for it.
    caches.data = velatrix::parseCacheConfig("sets=2,ways=1,block=8,miss=2", error);
    QVERIFY(f.view()->session().chooseCaches(caches, error));
    f.trigger(ID_LOAD_PROGRAM);
    QVERIFY(text->toPlainText().startsWith(QStringLiteral("Data Cache: sets=2,ways=1,block=8")));
    // Nothing has been accessed since the load, so no block is coloured yet.
    QVERIFY(text->extraSelections().isEmpty());

    // The store of the forwarding program is in MEM in cycle 7 and misses.
    cycles(f, 7);
    const QString atSeven = text->toPlainText();
    QVERIFY2(atSeven.contains(QStringLiteral("Last access: write of 8, miss in set 1, way 0")), qPrintable(atSeven));
    QVERIFY(atSeven.contains(QStringLiteral("  <- MISS")));
    QCOMPARE(text->extraSelections().size(), 1);
    QVERIFY(text->extraSelections().front().cursor.block().text().endsWith(QStringLiteral("<- MISS")));
    cycles(f, 3);
    // The load follows right behind the store and would reach MEM in cycle 8; the store's miss
    // costs two cycles more, which makes it 10. It hits because the store's miss brought the block
    // in (allocate is on by default).
    QVERIFY(text->toPlainText().contains(QStringLiteral("<- HIT")));  // the load of the same word
    // Three steps undo the three cycles since the seventh, so the last access is the store's miss
    // again.
    for (int k = 0; k < 3; ++k) f.trigger(ID_STEP_BACK);
    QCOMPARE(text->toPlainText(), atSeven);
}

// The dialog is never shown or run. setText() emits textChanged but not textEdited, so the check
// has to follow the former for this test to see it.
void StatisticsPanelTest::cacheDialogChecksAsItIsTyped() {
    velatrix::CacheChoice none;
    CCacheDialog dialog(none);
    auto* data = dialog.findChild<QLineEdit*>(QStringLiteral("DataCacheSpec"));
    auto* problem = dialog.findChild<QLabel*>(QStringLiteral("CacheProblem"));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(data != nullptr && problem != nullptr && ok != nullptr);
    QVERIFY(ok->isEnabled());
    data->setText(QStringLiteral("sets=16,ways=3"));
    // The message names the cache and the setting at fault, and OK stays disabled until the text
    // parses.
    QCOMPARE(problem->text(), QStringLiteral("Data cache: ways=3 is not a power of two"));
    QVERIFY(!ok->isEnabled());
    data->setText(QStringLiteral("sets=16,ways=2,miss=4"));
    QVERIFY(problem->text().isEmpty());
    QVERIFY(ok->isEnabled());
    // The instruction cache's field was left alone, so the choice holds none for it.
    QVERIFY(!dialog.choice().instruction);
    // The choice spells out every setting: the three typed keep their values, and block, policy,
    // write, allocate and hit are filled in with defaults.
    QCOMPARE(dialog.choice().data->text(), std::string("sets=16,ways=2,block=16,policy=lru,write=back,allocate=on,hit=0,miss=4"));
}

}  // namespace velatrix::app::test
