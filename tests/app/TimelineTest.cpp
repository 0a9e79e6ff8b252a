// The Timeline panel and File > Export VCD..., driven through the main
// window's commands on the countdown loop.

#include <QCheckBox>
#include <QFile>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <set>

#include "../trace/VcdParse.h"
#include "AppFixture.h"
#include "TestClasses.h"
#include "app/Palette.h"
#include "app/PipelineChartWindow.h"
#include "app/TimelineWindow.h"
#include "kernel/Processor.h"

namespace velatrix::app::test {

namespace {

// A countdown from 1: subcc sets the flags in EX while bne is decoded
// behind it; ALU, branch unit and control unit need 5 ns, so at 4 ns the
// pair's cycle (the fourth) ends with events pending.
const QStringList kCountdown{
    ".org",
    "        add %r0, 1, %r1",
    "loop:   subcc %r1, 1, %r1",
    "        bne loop",
    "        add %r0, %r0, %r0",
    "end:    ba end",
    "        add %r0, %r0, %r0",
};

struct Countdown {
    explicit Countdown(std::int32_t nsPerCycle) {
        frame().showNormal();
        frame().resize(1366, 738);
        typeLines(f.view(), kCountdown);
        f.trigger(ID_ASSEMBLE);
        f.view()->session().setClockPeriod(nsPerCycle);
        f.trigger(ID_LOAD_PROGRAM);
    }
    CMainFrame& frame() { return f.frame(); }
    CTimelinePanel* panel() { return f.tools().timeline; }
    CTimelineWnd* timeline() { return f.tools().timeline->timeline(); }
    void cycles(int n) {
        for (int k = 0; k < n; ++k) f.trigger(ID_EXECUTE_CYCLE);
    }
    QByteArray exportVcd(const QString& path) {
        f.scoped.recorder.exportFile = path;
        f.trigger(ID_FILE_EXPORT_VCD);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    AppFixture f;
};

// Clicks the middle of held cycle `index` in the rows, scrolling it into view.
void clickCycle(CTimelineWnd* timeline, std::size_t index) {
    const auto c = timeline->recorderShown()->cycle(index);
    timeline->scrollToTime(c.start - 1);
    const int x = (timeline->xOf(c.start) + timeline->xOf(c.edge)) / 2;
    QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, QPoint(x, CTimelineWnd::kHeaderHeight + 20));
}

}  // namespace

// View > Timeline and Ctrl+Shift+T open the panel under the documents, with
// a row for each of the 49 components, by stage in netlist order.
void TimelineTest::panelOpensWithTheComponentsByStage() {
    Countdown run(5);
    CMainFrame& frame = run.frame();
    QVERIFY(!run.panel()->isVisible());
    QAction* open = frame.action(ID_VIEW_TIMELINE);
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    bool inViewMenu = false;
    for (QAction* menu : frame.menuBar()->actions()) {
        if (menu->text() == QStringLiteral("&View")) inViewMenu = menu->menu()->actions().contains(open);
    }
    QVERIFY(inViewMenu);
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(run.panel()->isVisible());
    QCOMPARE(frame.dockWidgetArea(run.panel()), Qt::BottomDockWidgetArea);
    run.panel()->close();
    open->trigger();
    QTRY_VERIFY(run.panel()->isVisible());
    QCOMPARE(run.timeline()->recorderShown(), &run.f.view()->timeline());
    // With the pipeline chart open too, the two share the place as tabs.
    frame.action(ID_VIEW_PIPELINE_CHART)->trigger();
    QTRY_VERIFY(run.f.tools().pipelineChart->isVisible());
    QVERIFY(frame.tabifiedDockWidgets(run.panel()).contains(run.f.tools().pipelineChart));
    open->trigger();
    QTRY_VERIFY(!run.panel()->visibleRegion().isEmpty());

    const auto& rows = run.timeline()->rows();
    QCOMPARE(rows.size(), std::size_t{49});
    std::set<std::int32_t> components;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        components.insert(rows[r].component);
        if (r == 0) continue;
        QVERIFY(rows[r - 1].stage <= rows[r].stage);
        if (rows[r - 1].stage == rows[r].stage) QVERIFY(rows[r - 1].component < rows[r].component);
    }
    QCOMPARE(components.size(), std::size_t{49});
    QCOMPARE(rows.front().stage, 0);
    QCOMPARE(rows.back().stage, 4);
    const auto stageOfRow = [&](const QString& name) {
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            if (run.timeline()->rowName(r) == name) return CTimelineWnd::stageName(rows[static_cast<std::size_t>(r)].stage);
        }
        return QString();
    };
    QCOMPARE(stageOfRow(QStringLiteral("PC")), QStringLiteral("IF"));
    QCOMPARE(stageOfRow(QStringLiteral("ALU")), QStringLiteral("EX"));

    // It follows the run, a nanosecond at a time too.
    run.cycles(3);
    QCOMPARE(run.timeline()->currentTime(), run.f.view()->processor().timeNs);
    run.f.trigger(ID_EXECUTE_NANOSECOND);
    QCOMPARE(run.timeline()->currentTime(), run.f.view()->processor().timeNs);
    QVERIFY(run.timeline()->following());
    QVERIFY(run.timeline()->xOf(run.timeline()->currentTime()) < run.timeline()->viewport()->width());
}

// At 4 ns the subcc/bne cycle ends with events pending: its header is red
// and names them; selected, its critical path is 5 ns. The first cycle after
// the load settles in 4 ns.
void TimelineTest::warningCycleAndCriticalPath() {
    Countdown run(4);
    run.frame().action(ID_VIEW_TIMELINE)->trigger();
    run.cycles(8);
    const trace::TimelineRecorder& recorder = run.f.view()->timeline();
    std::optional<std::size_t> warned;
    for (std::size_t i = 0; i < recorder.cycleCount() && !warned; ++i) {
        if (recorder.cycle(i).warning) warned = i;
    }
    QCOMPARE(warned, std::optional<std::size_t>{3});
    const QStringList pending = run.timeline()->pendingAtEdge(*warned);
    QVERIFY(!pending.isEmpty());
    QVERIFY(run.timeline()->pendingAtEdge(0).isEmpty());

    CTimelineWnd* timeline = run.timeline();
    clickCycle(timeline, *warned);
    const auto c = recorder.cycle(*warned);
    QCOMPARE(timeline->selectedCycle(), c.number);
    // The header of the cycle is drawn red.
    const QImage shot = timeline->viewport()->grab().toImage();
    const QColor warningFill = colour(Colour::WarningFill, timeline);
    QCOMPARE(shot.pixelColor(timeline->xOf(c.edge) - 3, 1), warningFill);
    QVERIFY(shot.pixelColor(timeline->xOf(c.start) - 3, 1) != warningFill);  // the cycle before settled
    const auto path = timeline->selectedPath();
    QVERIFY(path.has_value());
    QCOMPARE(path->settleNs, 5);
    QVERIFY(path->longerThanPeriod());
    QVERIFY2(run.panel()->infoText().contains(QStringLiteral("Critical path 5 ns")), qPrintable(run.panel()->infoText()));
    QVERIFY(run.panel()->infoText().contains(pending.first()));

    clickCycle(timeline, 0);
    QCOMPARE(timeline->selectedCycle(), std::uint64_t{1});
    QCOMPARE(timeline->selectedPath()->settleNs, 4);
    QVERIFY(run.panel()->infoText().contains(QStringLiteral("Critical path 4 ns")));
    // The overlay's toggle.
    run.panel()->criticalPathToggle()->setChecked(false);
    QVERIFY(!timeline->criticalPathShown());
}

// File > Export VCD... is greyed until a nanosecond is recorded, writes a
// dump that parses, and reports a file it cannot write.
void TimelineTest::exportVcd() {
    Countdown run(4);
    QAction* exportAction = run.frame().action(ID_FILE_EXPORT_VCD);
    QVERIFY(!exportAction->isEnabled());
    run.cycles(6);
    QVERIFY(exportAction->isEnabled());
    QTemporaryDir dir;
    const QByteArray text = run.exportVcd(dir.filePath(QStringLiteral("run.vcd")));
    const auto vcd = velatrix::trace::testing::Vcd::parse(text.toStdString());
    QVERIFY2(vcd.problems.empty(), vcd.problems.empty() ? "" : vcd.problems.front().c_str());
    QCOMPARE(QString::fromStdString(vcd.timescale), QStringLiteral("1ns"));
    QCOMPARE(vcd.times.front(), std::int64_t{0});
    QCOMPARE(vcd.times.back(), std::int64_t{run.f.view()->processor().timeNs});
    const auto* pc = vcd.find("velatrix.PC", "out0");
    QVERIFY(pc != nullptr);
    QCOMPARE(vcd.valueAt(pc->id, run.f.view()->processor().timeNs),
             static_cast<std::uint32_t>(run.f.view()->processor().component(run.f.view()->processor().pcId).out(0)));
    QVERIFY(run.f.scoped.recorder.texts(RecordingMessageService::Kind::Exclamation).isEmpty());

    run.exportVcd(dir.filePath(QStringLiteral("missing/run.vcd")));
    const QStringList errors = run.f.scoped.recorder.texts(RecordingMessageService::Kind::Exclamation);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("could not be written")), qPrintable(errors.first()));

    // Past the 10,000 cycles kept: the panel says so, the dump starts where
    // the history does.
    run.frame().action(ID_VIEW_TIMELINE)->trigger();
    QVERIFY(!run.panel()->infoText().contains(QStringLiteral("dropped")));
    run.f.view()->runCycles(10300);
    const trace::TimelineRecorder& recorder = run.f.view()->timeline();
    QVERIFY(recorder.droppedCycles() > 0);
    QVERIFY2(run.panel()->infoText().contains(QString::fromStdString(recorder.historyNotice())),
             qPrintable(run.panel()->infoText()));
    const auto dropped = velatrix::trace::testing::Vcd::parse(
        run.exportVcd(dir.filePath(QStringLiteral("dropped.vcd"))).toStdString());
    QVERIFY(dropped.problems.empty());
    QCOMPARE(dropped.times.front(), std::int64_t{recorder.firstTime()});
    QCOMPARE(dropped.times.back(), std::int64_t{run.f.view()->processor().timeNs});
}

// Step Back takes the timeline back with the machine: running on records
// what a straight run records, and the panel shows the machine's moment.
void TimelineTest::stepBackKeepsThePanelConsistent() {
    QTemporaryDir dir;
    QByteArray straight;
    {
        Countdown run(4);
        run.cycles(7);
        straight = run.exportVcd(dir.filePath(QStringLiteral("straight.vcd")));
    }
    Countdown run(4);
    run.frame().action(ID_VIEW_TIMELINE)->trigger();
    run.cycles(9);
    clickCycle(run.timeline(), 8);
    QCOMPARE(run.timeline()->selectedCycle(), std::uint64_t{9});
    run.f.trigger(ID_STEP_BACK);
    run.f.trigger(ID_STEP_BACK);
    const Processor& p = run.f.view()->processor();
    QCOMPARE(run.f.view()->timeline().cycleCount(), std::size_t{7});
    QCOMPARE(run.timeline()->currentTime(), p.timeNs);
    QCOMPARE(run.timeline()->selectedCycle(), std::uint64_t{0});  // cycle 9 is undone
    QVERIFY(run.panel()->infoText().isEmpty() || !run.panel()->infoText().contains(QStringLiteral("Cycle 9")));
    QCOMPARE(run.exportVcd(dir.filePath(QStringLiteral("stepped.vcd"))), straight);

    // A nanosecond back: part-way through the cycle.
    run.f.trigger(ID_EXECUTE_NANOSECOND);
    run.f.trigger(ID_EXECUTE_NANOSECOND);
    run.f.trigger(ID_STEP_BACK_NANOSECOND);
    QCOMPARE(run.timeline()->currentTime(), p.timeNs);
    QCOMPARE(run.f.view()->timeline().lastTime(), p.timeNs - 1);
}

}  // namespace velatrix::app::test
