// The Timeline panel and File > Export VCD..., driven through the main
// window's commands on the countdown loop.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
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

// The contrast ratio of two colours, as readability guidelines measure it:
// 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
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
    // It suggested a name after the document's, and says where it wrote.
    QCOMPARE(run.f.scoped.recorder.exportRequests.last().second, QStringLiteral("VXDoc1.vcd"));
    QCOMPARE(run.frame().runStatus(), QStringLiteral("Exported the value change dump to %1.")
                                          .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("run.vcd")))));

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

namespace velatrix::app::test {

void TimelineTest::criticalPathLengthIsReadable_data() {
    QTest::addColumn<int>("nsPerCycle");
    QTest::addColumn<int>("cycleIndex");
    QTest::addColumn<bool>("longer");
    QTest::newRow("settled in time") << 5 << 3 << false;
    QTest::newRow("longer than the period") << 4 << 3 << true;
}

// The length beside the selected cycle's critical path: drawn on a ground
// of one colour with text that stands out from it by at least 4.5 : 1.
void TimelineTest::criticalPathLengthIsReadable() {
    QFETCH(int, nsPerCycle);
    QFETCH(int, cycleIndex);
    QFETCH(bool, longer);
    Countdown run(nsPerCycle);
    run.frame().action(ID_VIEW_TIMELINE)->trigger();
    run.panel()->setFloating(true);
    run.panel()->resize(900, 700);  // every row of the chain in view
    run.cycles(8);
    QCoreApplication::processEvents();
    CTimelineWnd* timeline = run.timeline();
    clickCycle(timeline, static_cast<std::size_t>(cycleIndex));
    QVERIFY(timeline->selectedPath().has_value());
    QCOMPARE(timeline->selectedPath()->longerThanPeriod(), longer);
    const QImage shot = timeline->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect box = timeline->pathLengthBox();
    QVERIFY(!box.isEmpty());
    QVERIFY2(QRect(QPoint(0, 0), shot.size()).contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()).arg(shot.width()).arg(shot.height())));
    std::map<QRgb, int> colours;
    for (int y = box.top() + 1; y < box.bottom(); ++y)
        for (int x = box.left() + 1; x < box.right(); ++x) ++colours[shot.pixel(x, y)];
    const auto ground = std::max_element(colours.begin(), colours.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    double best = 1;
    for (const auto& [rgb, n] : colours) best = std::max(best, contrast(QColor(rgb), QColor(ground->first)));
    QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("best contrast %1").arg(best)));
    const CTimelineWnd::LabelColours colours0 = CTimelineWnd::pathLengthColours(longer);
    QCOMPARE(QColor(ground->first), colours0.ground);
    QVERIFY(contrast(colours0.text, colours0.ground) >= 4.5);
}

void TimelineTest::cycleNumbersAreNeverCut_data() {
    QTest::addColumn<int>("nanosecondWidth");
    for (int w : {1, 2, 3, 4, 8, 16, 48}) QTest::addRow("%d px a nanosecond", w) << w;
}

// At every zoom the header's cycle numbers are whole, each inside the view
// and clear of the others; while a cycle has room for its number, each
// cycle wholly in view has one.
void TimelineTest::cycleNumbersAreNeverCut() {
    QFETCH(int, nanosecondWidth);
    Countdown run(4);
    run.frame().action(ID_VIEW_TIMELINE)->trigger();
    run.f.view()->runCycles(1200);
    CTimelineWnd* timeline = run.timeline();
    timeline->setNanosecondWidth(nanosecondWidth);
    QCoreApplication::processEvents();
    const QFontMetrics fm(timeline->font());
    const std::vector<CTimelineWnd::CycleLabel> labels = timeline->cycleLabels();
    QVERIFY(!labels.empty());
    const trace::TimelineRecorder& recorder = run.f.view()->timeline();
    int previousRight = CTimelineWnd::kLabelWidth;
    std::uint64_t previous = 0;
    for (const CTimelineWnd::CycleLabel& label : labels) {
        QVERIFY(label.text.startsWith(QString::number(label.number)));
        QVERIFY(label.number > previous);
        QVERIFY2(fm.horizontalAdvance(label.text) <= label.box.width(), qPrintable(label.text));
        QVERIFY(label.box.left() >= previousRight);
        QVERIFY(label.box.right() < timeline->viewport()->width());
        previousRight = label.box.right();
        previous = label.number;
    }
    const int cycleWidth = 4 * nanosecondWidth;
    if (fm.horizontalAdvance(QStringLiteral("1200")) + 8 <= cycleWidth) {
        std::set<std::uint64_t> numbered;
        for (const auto& label : labels) numbered.insert(label.number);
        for (std::size_t i = 0; i < recorder.cycleCount(); ++i) {
            const auto c = recorder.cycle(i);
            if (!c.closed() || timeline->xOf(c.start) < CTimelineWnd::kLabelWidth ||
                timeline->xOf(c.edge) > timeline->viewport()->width())
                continue;
            QVERIFY2(numbered.count(c.number) == 1, qPrintable(QString::number(c.number)));
        }
    } else {
        QVERIFY(labels.size() >= 2);
    }
}

// Past 99,999,999 ns the ruler's numbers have nine digits or ten: each is
// drawn whole, clear of the next, and they count up in equal steps.
void TimelineTest::nanosecondNumbersAreNeverCut() {
    Countdown run(100);
    run.frame().action(ID_VIEW_TIMELINE)->trigger();
    // Execute... runs at most 1,000,000 cycles; the last 10,000 and more
    // are held: from 100,000,000 ns on.
    run.f.view()->runCycles(1000000);
    run.f.view()->runCycles(30000);
    QVERIFY(run.timeline()->recorderShown()->cycle(0).start >= 100000000);
    CTimelineWnd* timeline = run.timeline();
    const QFontMetrics fm(timeline->font());
    for (int w : {1, 4, 16, 96}) {
        timeline->setNanosecondWidth(w);
        QCoreApplication::processEvents();
        const std::vector<CTimelineWnd::TimeLabel> labels = timeline->timeLabels();
        QVERIFY2(labels.size() >= 2, qPrintable(QString::number(w)));
        int previousRight = CTimelineWnd::kLabelWidth;
        for (const CTimelineWnd::TimeLabel& label : labels) {
            QCOMPARE(label.text, QString::number(label.time));
            QVERIFY(label.text.size() >= 9);
            QVERIFY2(fm.horizontalAdvance(label.text) <= label.box.width(), qPrintable(label.text));
            QVERIFY(label.box.left() > previousRight);
            QVERIFY(label.box.right() < timeline->viewport()->width());
            previousRight = label.box.right();
        }
        QCOMPARE(labels[1].time - labels[0].time, labels.back().time - labels[labels.size() - 2].time);
    }
}

// The line about the selected cycle, longer than a narrow panel is wide:
// whole, scrolled sideways to its end, and in its tooltip.
void TimelineTest::explanationScrollsAndHasATooltip() {
    Countdown run(4);
    run.frame().action(ID_VIEW_TIMELINE)->trigger();
    run.cycles(8);
    run.panel()->setFloating(true);
    run.panel()->resize(520, 300);
    QCoreApplication::processEvents();
    clickCycle(run.timeline(), 3);
    QCoreApplication::processEvents();
    auto* info = run.panel()->findChild<QLabel*>(QStringLiteral("timelineInfo"));
    auto* scroll = run.panel()->findChild<QScrollArea*>(QStringLiteral("timelineInfoScroll"));
    QVERIFY(info != nullptr && scroll != nullptr);
    const QString text = info->text();
    QVERIFY(text.contains(QStringLiteral("Critical path 5 ns")));
    QCOMPARE(info->toolTip(), text);
    QVERIFY(info->width() >= info->fontMetrics().horizontalAdvance(text));
    QScrollBar* bar = scroll->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->maximum(), info->width() - scroll->viewport()->width());
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const QPoint end = info->mapTo(scroll->viewport(), QPoint(info->width(), 0));
    QVERIFY(end.x() <= scroll->viewport()->width());
}

}  // namespace velatrix::app::test
