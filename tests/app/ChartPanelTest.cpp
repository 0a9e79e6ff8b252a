// The Pipeline Chart window on a machine of its own: it settles after every
// resize, every row can be scrolled to, its header numbers are whole, the
// stall's header sits over the cells the stall held, and the forwarding
// marks keep clear of the stage letters.

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>
#include <set>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/Palette.h"
#include "app/PipelineChartWindow.h"
#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "datapath/Machine.h"
#include "datapath/Machines.h"
#include "kernel/Processor.h"
#include "trace/PipelineChart.h"
#include "render/PipelineChartText.h"

namespace velatrix::app::test {

namespace {

// An endless loop of three instructions: a new row every cycle.
const QStringList kLoop{
    ".org",
    "loop:   add %r1, 1, %r1",
    "        ba loop",
    "        add %r0, %r0, %r0",
};

// A processor that records its chart, running `program`, and the chart
// window on it inside a top-level widget of a given size.
struct ChartRun {
    explicit ChartRun(const QStringList& program, std::string_view machine = "standard")
        : processor(velatrix::netlistOf(*velatrix::findMachine(machine))) {
        velatrix::Assembler assembler;
        const std::string source = program.join(QStringLiteral("\r\n")).toStdString();
        ok = assembler.Assemble(velatrix::TextLineSource(source)) == 0;
        processor.setObserver(&chart);
        velatrix::loadProgram(processor, assembler.m_code.data(), assembler.m_instructionCount,
                              assembler.m_data.data(), assembler.m_dataSize);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    void show(int width, int height) {
        window.resize(width, height);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setSource(&chart, &processor);
    }
    void cycles(int n) {
        processor.run(n, 0);
        view->refresh();
    }
    QImage picture() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    bool ok = false;
    velatrix::Processor processor;
    velatrix::PipelineChart chart;
    QWidget window;
    CPipelineChartWnd* view = new CPipelineChartWnd;
};

// Counts the resize events of the chart's viewport. A chart that keeps
// resizing itself never lets the event loop return: past `limit` in a row
// the counter takes its chart away, which ends the loop, and says so.
class ResizeCounter : public QObject {
public:
    ResizeCounter(CPipelineChartWnd* view, int limit) : m_view(view), m_limit(limit) {
        view->viewport()->installEventFilter(this);
    }
    void rest() { m_sinceRest = 0; }
    int count = 0;
    bool runaway = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            ++count;
            if (++m_sinceRest > m_limit && !runaway) {
                runaway = true;
                m_view->setSource(nullptr, nullptr);
            }
        }
        return false;
    }

private:
    CPipelineChartWnd* m_view;
    int m_limit;
    int m_sinceRest = 0;
};

// The x of cycle k's column in the viewport.
int columnX(const CPipelineChartWnd* view, std::uint64_t k) {
    return view->labelWidth() + static_cast<int>(k - view->firstVisibleCycle()) * CPipelineChartWnd::kCellWidth;
}

void wheel(QWidget* target, int notches) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace

// Shrinking and widening the chart across the widths and heights where a
// scroll bar would appear or go: every resize is answered with a bounded
// number of layouts, then the window rests.
void ChartPanelTest::resizeSettlesAcrossScrollBarThresholds() {
    ChartRun run(kLoop);
    QVERIFY(run.ok);
    run.show(640, 220);
    run.cycles(1000);
    ResizeCounter counter(run.view, 100);
    int resizes = 0;
    for (int height = 170; height <= 350; height += 3) {
        for (int width = 560; width <= 560 + 2 * CPipelineChartWnd::kCellWidth; width += 2) {
            counter.rest();
            run.window.resize(width, height);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            QVERIFY2(!counter.runaway, qPrintable(QStringLiteral("resizing itself at %1 x %2").arg(width).arg(height)));
            ++resizes;
            // At rest: no more layouts, the bars stay as they are.
            const int before = counter.count;
            const bool vertical = run.view->verticalScrollBar()->isVisible();
            const int rows = run.view->verticalScrollBar()->maximum();
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
                QCOMPARE(run.view->verticalScrollBar()->isVisible(), vertical);
            }
            QVERIFY2(counter.count == before,
                     qPrintable(QStringLiteral("still resizing at %1 x %2").arg(width).arg(height)));
            QCOMPARE(run.view->verticalScrollBar()->maximum(), rows);
            QVERIFY(run.view->horizontalScrollBar()->isVisible());
        }
    }
    QVERIFY(counter.count >= resizes / 2);
    QVERIFY(counter.count <= 2 * resizes);
}

void ChartPanelTest::oldestRowsCanBeReached_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("wheel") << QStringLiteral("wheel");
    QTest::newRow("arrow keys") << QStringLiteral("arrows");
    QTest::newRow("page up") << QStringLiteral("page");
}

// The forwarding program's 12 cycles at the panel's default height: more
// rows than fit. The newest show first; the wheel, the arrows and Page Up
// reach the oldest, which stay in view when the next cycle comes.
void ChartPanelTest::oldestRowsCanBeReached() {
    QFETCH(QString, how);
    ChartRun run(kForwardingProgram);
    QVERIFY(run.ok);
    run.show(700, 180);
    run.cycles(12);
    CPipelineChartWnd* view = run.view;
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(view->firstRowShown(), bar->maximum());
    QVERIFY(view->rowsShown().front().address == 0 && !view->rowsShown().front().bubble);
    for (int i = 0; i < 30 && view->firstRowShown() > 0; ++i) {
        if (how == QStringLiteral("wheel")) wheel(view->viewport(), 1);
        else if (how == QStringLiteral("arrows")) QTest::keyClick(view, Qt::Key_Up);
        else QTest::keyClick(view, Qt::Key_PageUp);
        QCoreApplication::processEvents();
    }
    QCOMPARE(view->firstRowShown(), 0);
    run.cycles(1);
    QCOMPARE(view->firstRowShown(), 0);
    QCOMPARE(view->rowsShown().front().address, std::uint16_t{0});
    // Back at the bottom, it follows the newest rows again.
    bar->setValue(bar->maximum());
    run.cycles(1);
    QCOMPARE(view->firstRowShown(), bar->maximum());
}

void ChartPanelTest::headerNumbersAreWhole_data() {
    QTest::addColumn<int>("cycles");
    QTest::newRow("12") << 12;
    QTest::newRow("1005") << 1005;
    QTest::newRow("100 004") << 100004;
}

// Above the cycles: each number whole, over its own cycle, never over a
// neighbour's number; every cycle numbered while the numbers fit a cell.
void ChartPanelTest::headerNumbersAreWhole() {
    QFETCH(int, cycles);
    ChartRun run(kLoop);
    QVERIFY(run.ok);
    run.show(900, 200);
    run.cycles(cycles);
    CPipelineChartWnd* view = run.view;
    const std::uint64_t first = view->firstVisibleCycle();
    const std::uint64_t last =
        std::min<std::uint64_t>(first + static_cast<std::uint64_t>(view->visibleCycleCount()) - 1, cycles);
    QCOMPARE(last, static_cast<std::uint64_t>(cycles));  // following the newest
    const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    std::vector<std::uint64_t> numbered;
    for (std::uint64_t k = first; k <= last; ++k) {
        const QString label = view->headerLabel(k);
        if (label.isEmpty()) continue;
        QCOMPARE(label, QString::number(k));
        numbered.push_back(k);
    }
    QVERIFY(numbered.size() >= 3);
    const bool fitsACell = fm.horizontalAdvance(QString::number(last)) + 4 <= CPipelineChartWnd::kCellWidth;
    if (fitsACell) QCOMPARE(numbered.size(), static_cast<std::size_t>(last - first + 1));
    for (std::size_t i = 1; i < numbered.size(); ++i) {
        const int apart = static_cast<int>(numbered[i] - numbered[i - 1]) * CPipelineChartWnd::kCellWidth;
        QVERIFY(apart >= fm.horizontalAdvance(QString::number(numbered[i])) + 2);
    }
    QVERIFY(view->headerLabel(last + 1).isEmpty());
}

void ChartPanelTest::stallHeaderOverTheHeldCells_data() {
    QTest::addColumn<int>("firstShown");
    QTest::addColumn<int>("width");
    QTest::newRow("whole chart") << 1 << 900;
    QTest::newRow("held cycle at the left edge") << 8 << 320;
}

// forwarding.s stalls once, for its load: the header tints exactly the
// cycles whose cells are drawn hatched, and those are the cycles the core's
// chart rows call held, also when such a cycle is the first in view.
void ChartPanelTest::stallHeaderOverTheHeldCells() {
    QFETCH(int, firstShown);
    QFETCH(int, width);
    ChartRun run(kForwardingProgram);
    QVERIFY(run.ok);
    run.show(width, 300);
    run.cycles(16);
    CPipelineChartWnd* view = run.view;
    view->horizontalScrollBar()->setValue(firstShown - 1);
    QCOMPARE(view->firstVisibleCycle(), static_cast<std::uint64_t>(firstShown));
    std::set<std::uint64_t> heldByCore;
    for (const ChartRow& row : velatrix::chartRows(run.chart, 1, run.chart.cycles()))
        for (const ChartCell& cell : row.cells)
            if (cell.held && !row.bubble) heldByCore.insert(cell.cycle);
    QVERIFY(!heldByCore.empty());

    const QImage image = run.picture();
    // The stalled header's ground (under its hatching) and the hatching.
    const QColor headerOrange = colour(Colour::StallHeader, view);
    const QColor hatch = colour(Colour::Stall, view);
    std::set<std::uint64_t> tinted, hatched, shown;
    const std::uint64_t first = view->firstVisibleCycle();
    for (std::uint64_t k = first; k < first + static_cast<std::uint64_t>(view->visibleCycleCount()) && k <= run.chart.cycles(); ++k) {
        shown.insert(k);
        const int x = columnX(view, k);
        if (image.pixelColor(x + 1, 1) == headerOrange || image.pixelColor(x + 2, 1) == headerOrange) tinted.insert(k);
        for (int y = 22; y < image.height() && !hatched.count(k); ++y)
            for (int dx = 1; dx < CPipelineChartWnd::kCellWidth - 1; ++dx)
                if (image.pixelColor(x + dx, y) == hatch) {
                    hatched.insert(k);
                    break;
                }
        QCOMPARE(view->stallShownAt(k), tinted.count(k) == 1);
    }
    std::set<std::uint64_t> expected;
    for (const std::uint64_t k : heldByCore)
        if (shown.count(k)) expected.insert(k);
    QVERIFY(!expected.empty());
    QCOMPARE(hatched, expected);
    QCOMPARE(tinted, expected);
}

void ChartPanelTest::marksBesideTheStageLetters_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("marks");
    QTest::addColumn<qreal>("points");
    for (const char* label : {"EX", "ex", "ME", "ID", "WB"})
        for (int marks : {0, 1, 2})
            for (qreal points : {9.0, 11.0})
                QTest::addRow("%s, %d marks, %.0f pt", label, marks, points) << QString::fromLatin1(label) << marks << points;
}

// In a cell: the stage's letters whole in their room, each forwarding mark
// whole in its own, none over another, all inside the cell.
void ChartPanelTest::marksBesideTheStageLetters() {
    QFETCH(QString, label);
    QFETCH(int, marks);
    QFETCH(qreal, points);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(points);
    const QRect box(100, 40, CPipelineChartWnd::kCellWidth - 2, CPipelineChartWnd::kRowHeight - 2);
    const CPipelineChartWnd::CellText layout = CPipelineChartWnd::cellTextLayout(box, font, label, marks);
    QVERIFY(box.contains(layout.label));
    QVERIFY(QFontMetrics(layout.labelFont).horizontalAdvance(label) <= layout.label.width());
    QVERIFY(layout.labelFont.pointSizeF() >= 6.0);
    QCOMPARE(static_cast<int>(layout.marks.size()), marks);
    const QFontMetrics small(layout.markFont);
    for (std::size_t i = 0; i < layout.marks.size(); ++i) {
        const QRect& m = layout.marks[i];
        QVERIFY(box.contains(m));
        QVERIFY(!m.intersects(layout.label));
        for (const char letter : {'E', 'M', 'L', 'W'})
            QVERIFY(small.horizontalAdvance(QLatin1Char(letter)) <= m.width());
        QVERIFY(small.capHeight() <= m.height());
        for (std::size_t j = i + 1; j < layout.marks.size(); ++j) QVERIFY(!m.intersects(layout.marks[j]));
    }
}

namespace {
// A load, its consumer right after it, and a store of the sum right after
// that.
const QStringList kLoadUse{QStringLiteral(".data"),         QStringLiteral(".word 40"),
                           QStringLiteral(".org"),          QStringLiteral("ld %r0, 0, %r1"),
                           QStringLiteral("add %r1, 2, %r2"), QStringLiteral("st %r0, 4, %r2"),
                           QStringLiteral("end: ba end"),   QStringLiteral("add %r0, %r0, %r0")};
}  // namespace

// Without a hazard unit, the decode cell of an instruction that read a
// register too early says so in its tool tip, in the statistics' words;
// with one (standard), no cell does.
void ChartPanelTest::staleReadsInTheCellToolTips_data() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QStringList>("expected");  // "address: sentence start", by row
    QTest::newRow("standard") << QStringLiteral("standard") << QStringList{};
    QTest::newRow("no-hazard-unit") << QStringLiteral("no-hazard-unit")
                                    << QStringList{QStringLiteral("4: read %r1 before its load finished")};
    QTest::newRow("bare") << QStringLiteral("bare")
                          << QStringList{QStringLiteral("4: read %r1 before its load finished"),
                                         QStringLiteral("8: read %r2 before its add finished: `st %r0, 4, %r2`")};
}

void ChartPanelTest::staleReadsInTheCellToolTips() {
    QFETCH(QString, machine);
    QFETCH(QStringList, expected);
    ChartRun run(kLoadUse, machine.toStdString());
    QVERIFY(run.ok);
    run.show(600, 300);
    run.cycles(8);
    QStringList marked;
    int idCells = 0;
    for (const ChartRow& row : velatrix::chartRows(run.chart, 1, run.chart.cycles()))
        for (const ChartCell& cell : row.cells) {
            const QString tip = run.view->cellToolTip(row, cell);
            if (cell.stage == velatrix::PipelineChart::ID && !row.bubble) ++idCells;
            const qsizetype at = tip.indexOf(QStringLiteral("\nStale read: "));
            if (at < 0) continue;
            QCOMPARE(cell.stage, velatrix::PipelineChart::ID);
            marked << QStringLiteral("%1: %2").arg(row.address).arg(tip.mid(at + 13));
        }
    QVERIFY(idCells >= 4);
    QCOMPARE(marked.size(), expected.size());
    for (qsizetype i = 0; i < marked.size(); ++i)
        QVERIFY2(marked[i].startsWith(expected[i]), qPrintable(marked[i]));
}

}  // namespace velatrix::app::test
