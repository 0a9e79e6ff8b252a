/*
 * Draws a processor's recorded cycles as a scrolling grid, a row for each instruction or bubble
 * and a column for each cycle, and gives tooltips, selection, copying and CSV export. Data comes
 * in through setSource and setMoment, and refresh then sets the horizontal range, collects the
 * rows for the cycles in view and asks for a repaint. Painting, hit tests and tooltips all work
 * from those cached rows and their first and last cycle, so the cache must be rebuilt whenever the
 * view, the font or the chart changes. Cycle numbers start at 1, and 0 stands for no cycle
 * throughout.
 */
#include "app/PipelineChartWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextStream>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/ExportFile.h"
#include "app/MessageService.h"
#include "app/Palette.h"
#include "app/Zoom.h"
#include "assembler/Disassembler.h"
#include "datapath/Machine.h"
#include "trace/PipelineChart.h"
#include "trace/Statistics.h"
#include "render/StatisticsText.h"

namespace velatrix::app {

namespace {

using velatrix::ChartCell;
using velatrix::ChartRow;
using velatrix::PipelineChart;

// The rows' labels: an address and the longest instruction; where the
// view is too narrow for that and cells beside it (zoomed on a projector),
// two fifths of it, but room for an address and a mnemonic at least. A
// label cut short ends in "..." and its tooltip has it whole.
int labelWidthFor(const QFont& font, int viewWidth) {
    // With a whole width of 230 and a least width of 110, a view 500 wide gives 200 (two fifths),
    // one of 1000 gives 230, and one of 200 gives 110, not 80.
    const QFontMetrics fm(font);
    const int whole = std::max(230, fm.horizontalAdvance(QStringLiteral("000000  add %r31, %r31, %r31")) + 12);
    const int least = fm.horizontalAdvance(QStringLiteral("000000  subcc")) + 12;
    return std::min(whole, std::max(least, viewWidth * 2 / 5));
}

}  // namespace

// Strong focus lets a click bring the keyboard here, which the copy key needs. Both scroll bars
// stay visible so that setting a range never changes the viewport's size, from which the ranges
// are themselves worked out.
CPipelineChartWnd::CPipelineChartWnd(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("PipelineChart"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setMinimumSize(320, 160);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

// Cell sizes are scaled from the unzoomed constants each time, not from the current sizes, so
// rounding does not build up over repeated zooming.
void CPipelineChartWnd::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // The cells keep their proportion to the text as it is zoomed.
    const double own = unzoomedFont(this).pointSizeF();
    // A font sized in pixels reports a point size of -1; the scale then stays 1.0 instead of
    // turning negative or dividing by a bad size.
    const double scale = own > 0 && font().pointSizeF() > 0 ? font().pointSizeF() / own : 1.0;
    m_cellWidth = static_cast<int>(std::lround(kCellWidth * scale));
    m_rowHeight = static_cast<int>(std::lround(kRowHeight * scale));
    m_headerHeight = static_cast<int>(std::lround(kHeaderHeight * scale));
    m_labelWidth = labelWidthFor(font(), viewport()->width());
    refresh();
}

// The pointers are kept and read again by later paints and tooltips, so the objects must live
// until others are set. Passing the same pointers again is useful: it refreshes the view for new
// cycles and keeps the selection.
void CPipelineChartWnd::setSource(const PipelineChart* chart, const velatrix::Processor* processor,
                                  const velatrix::CodeLabels* labels) {
    m_labels = labels;
    // Another chart or processor makes the old cycle numbers meaningless, so following starts
    // afresh and the selection is cleared. New labels alone change only the text of the rows.
    if (chart != m_chart || processor != m_processor) {
        m_chart = chart;
        m_processor = processor;
        m_follow.restart();
        m_rowFollow.restart();
        m_selFirst = m_selLast = 0;
    }
    refresh();
}

// An empty moment takes the now column away. An unchanged text returns without a refresh, so
// cycles added under the same text are not picked up here.
void CPipelineChartWnd::setMoment(const QString& moment) {
    if (moment == m_moment) return;
    m_moment = moment;
    refresh();
}

// The now column stands one past the recorded cycles: with 5 recorded and a moment set it is 6.
// Without a chart or a moment the result is 0.
std::uint64_t CPipelineChartWnd::nowCycle() const {
    return m_chart != nullptr && !m_moment.isEmpty() ? m_chart->cycles() + 1 : 0;
}

// The last column that can be drawn, recorded or now. It can be 1 before any cycle is recorded,
// when a moment is set; 0 means there is nothing to draw.
std::uint64_t CPipelineChartWnd::lastColumn() const {
    if (m_chart == nullptr) return 0;
    return nowCycle() != 0 ? nowCycle() : m_chart->cycles();
}

// Counts whole cells only: a viewport of 900 with labels of 230 and cells of 40 gives 16. The
// minimum of 1 keeps the last visible cycle from falling before the first when the labels take all
// the width.
int CPipelineChartWnd::visibleCycleCount() const {
    return std::max(1, (viewport()->width() - m_labelWidth) / m_cellWidth);
}

// The scroll bar holds an offset from the oldest cycle still kept, not a cycle number. When the
// chart drops old cycles, the same bar value therefore means a later cycle.
std::uint64_t CPipelineChartWnd::firstVisibleCycle() const {
    if (lastColumn() == 0) return 0;
    return m_chart->firstHeld() + static_cast<std::uint64_t>(horizontalScrollBar()->value());
}

// Both ends count: cycles 21 to 120 make 100 columns. With 16 visible the maximum is 84, which
// puts cycle 105 at the left and 120 at the right.
void CPipelineChartWnd::updateScrollBars() {
    m_follow.adjust([this] {
        QScrollBar* h = horizontalScrollBar();
        const std::uint64_t held = lastColumn() == 0 ? 0 : lastColumn() - m_chart->firstHeld() + 1;
        const int visible = visibleCycleCount();
        // The comparison comes before the subtraction because the counts are unsigned and would
        // wrap when everything fits. The cap keeps the result within the scroll bar's int.
        const int maximum = static_cast<int>(std::min<std::uint64_t>(
            held > static_cast<std::uint64_t>(visible) ? held - static_cast<std::uint64_t>(visible) : 0, INT32_MAX));
        h->setRange(0, lastColumn() == 0 ? 0 : maximum);
        h->setPageStep(visible);
        h->setSingleStep(1);
    });
}

int CPipelineChartWnd::firstRowShown() const { return verticalScrollBar()->value(); }

// Needs the horizontal scroll bar already set, since the first visible cycle is read from it. The
// vertical range comes last because the number of rows depends on which cycles are in view.
void CPipelineChartWnd::rebuildVisibleRows() {
    m_rows.clear();
    // Zero in both marks an empty view, and headerLabel gives no text for cycle 0.
    m_rowsFirst = m_rowsLast = 0;
    if (lastColumn() > 0) {
        m_rowsFirst = firstVisibleCycle();
        // With 10 first and 16 visible the last is 25, or the chart's last column if that comes
        // sooner.
        m_rowsLast = std::min(lastColumn(), m_rowsFirst + static_cast<std::uint64_t>(visibleCycleCount()) - 1);
        // Read from the cycle before the first in view, so that a cell held
        // at the left edge is known to be held; that cycle's cells and the
        // rows with no other cells are left out.
        const std::uint64_t from = m_rowsFirst > m_chart->firstHeld() ? m_rowsFirst - 1 : m_rowsFirst;
        velatrix::forEachChartRow(*m_chart, from, m_rowsLast, [this](const ChartRow& row) {
            // The row handed in is const, so a copy is trimmed and kept. An instruction seen only
            // in the extra cycle on the left ends with no cells and gets no row.
            ChartRow shown = row;
            std::erase_if(shown.cells, [this](const ChartCell& c) { return c.cycle < m_rowsFirst; });
            if (!shown.cells.empty()) m_rows.push_back(std::move(shown));
        }, nowCycle() != 0 ? velatrix::ChartCycles::WithNow : velatrix::ChartCycles::Recorded);
    }
    m_rowFollow.adjust([this] {
        QScrollBar* v = verticalScrollBar();
        const int rowsVisible = std::max(1, (viewport()->height() - m_headerHeight) / m_rowHeight);
        v->setRange(0, std::max(0, static_cast<int>(m_rows.size()) - rowsVisible));
        v->setPageStep(rowsVisible);
        v->setSingleStep(1);
    });
}

// The order matters: rebuilding first would collect rows for a scroll position that the new range
// may then move.
void CPipelineChartWnd::refresh() {
    updateScrollBars();
    rebuildVisibleRows();
    viewport()->update();
}

// The label width is set before the refresh because the number of visible cycles is worked out
// from what it leaves over.
void CPipelineChartWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_labelWidth = labelWidthFor(font(), viewport()->width());
    refresh();
}

// The base class is not called and no pixels are shifted: the header and the labels stay where
// they are while the cells move, so the whole viewport is painted again.
void CPipelineChartWnd::scrollContentsBy(int dx, int dy) {
    // Time moved: other cycles, other rows. The rows moved: only a repaint.
    if (dx != 0) {
        m_follow.scrolled();
        rebuildVisibleRows();
    }
    if (dy != 0) m_rowFollow.scrolled();
    viewport()->update();
}

// The smallest round step whose columns are together wide enough for the widest number. With cells
// of 30 and a number of 70, steps 1 and 2 give 30 and 60, too little; step 5 gives 150 and is
// taken.
std::uint64_t CPipelineChartWnd::headerLabelStep() const {
    if (lastColumn() == 0) return 1;
    const QFontMetrics fm(font());
    // Measured on the largest number in the chart, not on the one in view, so the step does not
    // change while scrolling.
    const int widest = fm.horizontalAdvance(QString::number(std::max(m_rowsLast, lastColumn()))) + 4;
    std::uint64_t step = 1;  // 1, 2, 5, 10, 20, 50, ...
    for (int k = 0; static_cast<std::uint64_t>(m_cellWidth) * step < static_cast<std::uint64_t>(widest); ++k)
        step = (k % 3 == 1) ? step / 2 * 5 : step * 2;
    return step;
}

// With a step of 5 and now at 12, cycle 5 is labelled and 10 is not, being only 2 columns from
// now; 12 has its number although it is no multiple of 5.
QString CPipelineChartWnd::headerLabel(std::uint64_t k) const {
    if (m_chart == nullptr || k < m_rowsFirst || k > m_rowsLast || k == 0) return {};
    // The now column always has its number; no other number crowds it.
    const std::uint64_t step = headerLabelStep();
    if (k == nowCycle()) return QString::number(k);
    const bool crowding = nowCycle() != 0 && nowCycle() - k < step;
    return k % step == 0 && !crowding ? QString::number(k) : QString();
}

// The first cycle held is never marked, because the record before it, which would tell, is no
// longer there.
bool CPipelineChartWnd::stallShownAt(std::uint64_t k) const {
    // The chart records a stall with the cycle whose ending edge stalled;
    // the cycle it held is the next one.
    if (m_chart == nullptr || k <= m_chart->firstHeld()) return false;
    const auto before = m_chart->at(k - 1);
    return before && before->stalled();
}

// Takes the cycle that recorded the stall, so a caller asking about a held cycle passes the one
// before it. The result is empty when there is no record, processor or stall. The callers make
// sure that there is a chart.
QString CPipelineChartWnd::stallReason(std::uint64_t stalledCycle) const {
    const auto record = stalledCycle > 0 ? m_chart->at(stalledCycle) : std::nullopt;
    const auto stall =
        record && m_processor != nullptr ? velatrix::Statistics::stallOf(*record, *m_processor) : std::nullopt;
    return stall ? QString::fromStdString(velatrix::stallSentence(*stall, *m_processor)) : QString();
}

// On the now column the first line is replaced, not added to; the stall's lines can still follow,
// since they come from the recorded cycle before it.
QString CPipelineChartWnd::headerToolTip(std::uint64_t k) const {
    if (m_chart == nullptr || k == 0 || k > lastColumn()) return {};
    QString tip = tr("Cycle %1").arg(k);
    if (k == nowCycle())
        tip = tr("Now: %1. Where each instruction is now, as the editor's badges show it; the cycle's stall "
                 "and forwarding are known at its clock edge.")
                  .arg(m_moment);
    if (stallShownAt(k)) {
        tip += tr("\nA stall: IF and ID held, a bubble sent into EX");
        const QString because = stallReason(k - 1);
        if (!because.isEmpty()) tip += QStringLiteral("\n") + because;
    }
    const auto c = m_chart->at(k);
    if (c && c->warned()) tip += tr("\nThe cycle ended with events pending: clock period too low");
    return tip;
}

// Geometry only, with nothing painted. The result has exactly as many mark rectangles as marks
// asked for, which the painting relies on when it indexes them by letter.
CPipelineChartWnd::CellText CPipelineChartWnd::cellTextLayout(const QRect& box, const QFont& font,
                                                                const QString& label, int marks) {
    CellText layout;
    layout.labelFont = font;
    layout.markFont = font;
    layout.markFont.setPointSizeF(font.pointSizeF() * 0.7);
    layout.label = box;
    if (marks > 0) {
        // Capital letters only: a mark takes its cap height, and they stack
        // a pixel apart, centred down the column; smaller if they must.
        while (marks * (QFontMetrics(layout.markFont).capHeight() + 1) - 1 > box.height() &&
               layout.markFont.pointSizeF() > 5.0)
            layout.markFont.setPointSizeF(layout.markFont.pointSizeF() - 0.5);
        // Measured after the shrinking above. For a cap height of 7, two marks take 2 * 8 - 1 = 15
        // pixels; in a box 20 high they start 2 below its top.
        const QFontMetrics small(layout.markFont);
        const int column = small.horizontalAdvance(QLatin1Char('M')) + 1;
        const int step = small.capHeight() + 1;
        int y = box.top() + (box.height() - (marks * step - 1)) / 2;
        for (int i = 0; i < marks; ++i, y += step)
            layout.marks.push_back(QRect(box.right() - column + 1, y, column, step - 1));
        // One pixel stays free between label and marks: in a box 40 wide with a mark column of 9,
        // the label has pixels 0 to 29 and the marks 31 to 39.
        layout.label = QRect(box.left(), box.top(), box.width() - column - 1, box.height());
    }
    // The label shrinks to its room, never below a readable size.
    while (QFontMetrics(layout.labelFont).horizontalAdvance(label) > layout.label.width() &&
           layout.labelFont.pointSizeF() > 6.0)
        layout.labelFont.setPointSizeF(layout.labelFont.pointSizeF() - 0.5);
    return layout;
}

// The two spaces after the address are more than looks: selectionAsTsv splits the label at them.
QString CPipelineChartWnd::rowLabel(const ChartRow& row) const {
    if (row.bubble) return QStringLiteral("        (bubble)");
    // The address is decimal, padded with spaces on the left to six places so that the
    // instructions line up.
    QString text = QStringLiteral("%1  ").arg(row.address, 6);
    if (m_processor != nullptr) {
        // The word is read from instruction memory at each call, so the text shows what memory
        // holds now, not what was there when the instruction was fetched.
        const auto word = static_cast<std::uint32_t>(velatrix::instructionMemory(*m_processor).readWord(row.address));
        text += QString::fromStdString(m_labels != nullptr ? velatrix::disassemble(word, row.address, *m_labels)
                                                           : velatrix::disassemble(word, row.address));
    }
    return text;
}

QString CPipelineChartWnd::cellToolTip(const ChartRow& row, const ChartCell& cell) const {
    // Label and stage go in with a single arg call, so percent signs in the label are not taken
    // for place markers.
    QString tip = QStringLiteral("Cycle %1: %2 in %3").arg(cell.cycle).arg(rowLabel(row).trimmed(),
                                                                             QString::fromLatin1(velatrix::stageLabel(cell.stage)));
    if (row.bubble) tip = QStringLiteral("Cycle %1: the bubble of a load-use stall, in %2")
                              .arg(cell.cycle)
                              .arg(QString::fromLatin1(velatrix::stageLabel(cell.stage)));
    // Why a cell is held or a bubble: the stall at the edge that held it
    // (the cycle before), or that sent the bubble into EX.
    if (row.bubble) {
        // Steps back from the cell to the stall that made the bubble, one cycle for each stage
        // past EX; this relies on the stages being numbered in order. For a bubble in MEM in cycle
        // 9 it is 9 - 1 - 1 = 7: stalled at the end of 7, in EX in 8, in MEM in 9.
        const QString because = stallReason(cell.cycle - 1 - static_cast<std::uint64_t>(cell.stage - PipelineChart::EX));
        if (!because.isEmpty()) tip += QStringLiteral("\n") + because;
    }
    if (cell.held && !row.bubble) {
        const QString because = stallReason(cell.cycle - 1);
        tip += QStringLiteral("\nHeld: ") +
               (because.isEmpty() ? QStringLiteral("the hazard unit stalled IF and ID") : because);
    }
    if (cell.cycle == nowCycle())
        tip += QStringLiteral("\nNow: %1 (its stall and forwarding are known at its clock edge)").arg(m_moment);
    const auto c = m_chart->at(cell.cycle);
    // All that follows is read from the cycle's own record, so a cycle without one ends its tip
    // here.
    if (!c) return tip;
    // Adds a line only when the sentence is not empty, so the calls below need not ask first
    // whether the value was forwarded.
    const auto forwarded = [&](velatrix::ForwardedInto into) {
        if (m_processor == nullptr) return;
        const std::string text = velatrix::forwardingSentence(*c, into, *m_processor);
        if (!text.empty()) tip += QStringLiteral("\nForwarded: ") + QString::fromStdString(text);
    };
    // Each forwarded value is told in the stage that uses it: the two ALU operands in EX, store
    // data in MEM, a jump target in ID. Bubbles use none.
    if (cell.stage == PipelineChart::EX && !row.bubble) {
        forwarded(velatrix::ForwardedInto::AluA);
        forwarded(velatrix::ForwardedInto::AluB);
    }
    if (cell.stage == PipelineChart::MEM && !row.bubble) forwarded(velatrix::ForwardedInto::StoreData);
    if (cell.stage == PipelineChart::ID) {
        // On a machine without a hazard unit: the register this instruction
        // read in decode before its producer had made it.
        const auto stale = m_processor != nullptr && !row.bubble ? velatrix::Statistics::staleReadOf(*c, *m_processor)
                                                                 : std::nullopt;
        // The record belongs to the cycle, not to this row, so the address must match before the
        // stale read is put down to this instruction.
        if (stale && stale->consumer == row.address)
            tip += QStringLiteral("\nStale read: ") +
                   QString::fromStdString(velatrix::staleReadSentence(*stale, *m_processor));
        forwarded(velatrix::ForwardedInto::JumpTarget);
        if (c->redirected()) tip += QStringLiteral("\nRedirects the fetch (branch or jump taken)");
    }
    if (c->warned()) tip += QStringLiteral("\nThe cycle ended with events pending: clock period too low");
    return tip;
}

// Painted from back to front: column tints over the full height, header fills, numbers, the now
// rule, then rows and cells. The rows come from the cache; nothing is collected here.
void CPipelineChartWnd::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().base());
    const QFont mono = font();
    p.setFont(mono);
    const QFontMetrics fm(mono);
    m_labelWidth = labelWidthFor(mono, viewport()->width());
    if (lastColumn() == 0) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(viewport()->rect(), Qt::AlignCenter, tr("No cycles have run yet."));
        return;
    }
    const std::uint64_t now = nowCycle();
    const int lw = m_labelWidth;
    // Header: the selection, the newest cycle, warnings, stalls, then the
    // cycle numbers over them (a number may be wider than its cell: it is
    // centred over it, and its neighbours have none).
    for (std::uint64_t k = m_rowsFirst; k <= m_rowsLast; ++k) {
        const int x = lw + static_cast<int>(k - m_rowsFirst) * m_cellWidth;
        const auto c = m_chart->at(k);
        QRect head(x, 0, m_cellWidth, m_headerHeight);
        // Without the test for 0, a cleared selection would rest on no cycle being numbered 0.
        if (k >= m_selFirst && k <= m_selLast && m_selFirst != 0)
            p.fillRect(QRect(x, 0, m_cellWidth, viewport()->height()), tint(Colour::Selection, this, 110));
        if (k == lastColumn()) p.fillRect(QRect(x, 0, m_cellWidth, viewport()->height()), tint(Colour::Newest, this, 40));
        // A warning and a stall differ in shape as well as colour: a
        // warning's cell is dark and framed, a stall's light and hatched.
        if (c && c->warned()) {
            p.fillRect(head, colour(Colour::WarningFill, this));
            p.setPen(QPen(colour(Colour::WarningFillInk, this), 1));
            // An outline is drawn one pixel beyond a rectangle's width and height, so the right
            // and bottom edges are drawn in by 2 to match the left and top.
            p.drawRect(head.adjusted(1, 1, -2, -2));
        } else if (stallShownAt(k)) {
            p.fillRect(head, colour(Colour::StallHeader, this));
            p.fillRect(head, QBrush(colour(Colour::Stall, this), Qt::BDiagPattern));
        }
    }
    // A second pass, because a number can reach over its neighbour, whose fill would cover it if
    // both were painted in one loop.
    for (std::uint64_t k = m_rowsFirst; k <= m_rowsLast; ++k) {
        const QString number = headerLabel(k);
        if (number.isEmpty()) continue;
        const auto c = m_chart->at(k);
        p.setPen(c && c->warned() ? colour(Colour::WarningFillInk, this)
                 : stallShownAt(k) ? colour(Colour::StageInk, this)
                                   : palette().color(QPalette::Text));
        const int centre = lw + static_cast<int>(k - m_rowsFirst) * m_cellWidth + m_cellWidth / 2;
        const int half = (fm.horizontalAdvance(number) + 3) / 2;
        if (centre - half < lw || centre + half > viewport()->width()) continue;  // never a cut number
        p.drawText(QRect(centre - half, 0, 2 * half, m_headerHeight), Qt::AlignCenter, number);
    }
    p.drawLine(0, m_headerHeight, viewport()->width(), m_headerHeight);
    if (now != 0 && now >= m_rowsFirst && now <= m_rowsLast) {
        // The now column: a rule before it, and the moment it shows named
        // in the header of the labels' column.
        const int x = lw + static_cast<int>(now - m_rowsFirst) * m_cellWidth;
        p.setPen(QPen(palette().color(QPalette::Text), 2));
        p.drawLine(x, 0, x, viewport()->height());
        p.setPen(palette().color(QPalette::Text));
        // The notice of older cycles not kept uses the same corner of the header. The two
        // conditions are opposites, so only one of the texts is painted.
        if (m_chart->dropped() == 0 || m_rowsFirst != m_chart->firstHeld()) {
            // The longest that fits of "now: Cycle 6 begins >", "Cycle 6 begins >", "now >".
            QString label;
            for (const QString& candidate :
                 {tr("now: %1 \u25b8").arg(m_moment), m_moment + QStringLiteral(" \u25b8"), tr("now \u25b8")})
                if (label.isEmpty() && fm.horizontalAdvance(candidate) <= lw - 8) label = candidate;
            p.drawText(QRect(4, 0, lw - 8, m_headerHeight), Qt::AlignVCenter | Qt::AlignRight, label);
        }
    }
    const int firstRow = verticalScrollBar()->value();
    // Rows start at the vertical scroll value and stop at the first below the viewport, so a long
    // list costs no more than what is seen.
    for (int r = firstRow; r < static_cast<int>(m_rows.size()); ++r) {
        const int y = m_headerHeight + (r - firstRow) * m_rowHeight;
        if (y > viewport()->height()) break;
        const ChartRow& row = m_rows[static_cast<std::size_t>(r)];
        p.setPen(row.bubble ? colour(Colour::MutedInk, this) : palette().color(QPalette::Text));
        p.drawText(QRect(4, y, lw - 8, m_rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(rowLabel(row), Qt::ElideRight, lw - 8));
        for (const ChartCell& cell : row.cells) {
            const int x = lw + static_cast<int>(cell.cycle - m_rowsFirst) * m_cellWidth;
            // Drawn in by a pixel on each side, which leaves a gap of two between neighbouring
            // cells for the column tints to show through.
            const QRect box(x + 1, y + 1, m_cellWidth - 2, m_rowHeight - 2);
            if (row.bubble) {
                p.fillRect(box, colour(Colour::Bubble, this));
                p.setPen(colour(Colour::BubbleInk, this));
                p.drawText(box, Qt::AlignCenter, QStringLiteral("--"));
                // A bubble has no stage colour, hatching or forwarding marks, so the rest of the
                // cell's painting is skipped.
                continue;
            }
            p.fillRect(box, stageColour(cell.stage, palette()));
            if (cell.held) p.fillRect(box, QBrush(colour(Colour::Stall, this), Qt::BDiagPattern));
            if (cell.cycle == now) {
                p.setPen(QPen(colour(Colour::StageInk, this), 1, Qt::DashLine));
                p.drawRect(box.adjusted(0, 0, -1, -1));
            }
            // Forwarding marks: small letters, where the value arrived,
            // in a column of their own beside the stage's letters.
            const auto c = m_chart->at(cell.cycle);
            QString mark;
            if (c && cell.stage == PipelineChart::EX) mark = QString::fromLatin1(sourceMark(c->aluA())) + QString::fromLatin1(sourceMark(c->aluB()));
            if (c && cell.stage == PipelineChart::MEM) mark = QString::fromLatin1(sourceMark(c->storeData()));
            if (c && cell.stage == PipelineChart::ID) mark = QString::fromLatin1(sourceMark(c->jumpTarget()));
            QString label = QString::fromLatin1(velatrix::stageLabel(cell.stage));
            if (cell.held) label = label.toLower();
            const CellText layout = cellTextLayout(box, mono, label, static_cast<int>(mark.size()));
            p.setFont(layout.labelFont);
            p.setPen(colour(Colour::StageInk, this));
            p.drawText(layout.label, Qt::AlignCenter, label);
            if (!mark.isEmpty()) {
                p.setFont(layout.markFont);
                p.setPen(colour(Colour::Forward, this));
                for (qsizetype i = 0; i < mark.size(); ++i) {
                    const QRect& at = layout.marks[static_cast<std::size_t>(i)];
                    // Text drawn at a point stands on its baseline. The rectangle is as high as a
                    // capital, so a baseline at its bottom makes the letter fill it.
                    p.drawText(QPoint(at.left(), at.bottom()), mark.mid(i, 1));
                }
            }
            // The next row's label is drawn with the painter's current font, so the small fonts
            // must not be left set.
            p.setFont(mono);
        }
    }
    if (m_chart->dropped() > 0 && m_rowsFirst == m_chart->firstHeld()) {
        p.setPen(colour(Colour::WarningInk, this));
        p.drawText(QRect(4, 0, lw - 8, m_headerHeight), Qt::AlignVCenter,
                   tr("%1 older cycles not kept").arg(m_chart->dropped()));
    }
}

// With labels of 230, cells of 40 and cycle 10 first, x = 315 gives 85 / 40 = 2 and so cycle 12.
// The labels' column and the space after the last column give 0.
std::uint64_t CPipelineChartWnd::cycleAt(int x) const {
    if (lastColumn() == 0 || x < m_labelWidth) return 0;
    const std::uint64_t k = m_rowsFirst + static_cast<std::uint64_t>((x - m_labelWidth) / m_cellWidth);
    return k <= lastColumn() ? k : 0;
}

// Takes the ends in either order, so a drag to the left works like one to the right.
void CPipelineChartWnd::selectCycles(std::uint64_t first, std::uint64_t last) {
    m_selFirst = std::min(first, last);
    m_selLast = std::max(first, last);
    viewport()->update();
}

void CPipelineChartWnd::mousePressEvent(QMouseEvent* event) {
    // Only recorded cycles are selected (copied, exported).
    const std::uint64_t k = std::min(cycleAt(event->position().toPoint().x()), m_chart != nullptr ? m_chart->cycles() : 0);
    if (event->button() == Qt::LeftButton && k != 0) {
        m_selAnchor = k;
        selectCycles(k, k);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CPipelineChartWnd::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) != 0 && m_selAnchor != 0) {
        const std::uint64_t k = std::min(cycleAt(event->position().toPoint().x()), m_chart != nullptr ? m_chart->cycles() : 0);
        // The anchor stays at one end while the other follows the mouse. Over the labels or past
        // the last column the selection keeps its last extent.
        if (k != 0) selectCycles(m_selAnchor, k);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CPipelineChartWnd::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectionAsTsv());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The places are tried in order: header, shortened label, cell. A tooltip request is reported as
// handled even when nothing is found, and the old tip is hidden so that it does not linger over an
// empty place.
bool CPipelineChartWnd::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && m_chart != nullptr) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::uint64_t k = cycleAt(help->pos().x());
        if (k != 0 && help->pos().y() <= m_headerHeight) {
            QToolTip::showText(help->globalPos(), headerToolTip(k), viewport());
            return true;
        }
        // With 3 rows scrolled off, a header of 24 and rows of 20, y = 70 gives 3 + 46 / 20 = 5. A
        // point in the header can also give a valid row, as division rounds toward zero, so the
        // uses below check the height too.
        const int r = verticalScrollBar()->value() + (help->pos().y() - m_headerHeight) / m_rowHeight;
        // A row's label cut short: the whole of it.
        if (help->pos().x() < m_labelWidth && help->pos().y() > m_headerHeight && r >= 0 &&
            r < static_cast<int>(m_rows.size())) {
            const QString label = rowLabel(m_rows[static_cast<std::size_t>(r)]);
            if (QFontMetrics(font()).horizontalAdvance(label) > m_labelWidth - 8) {
                QToolTip::showText(help->globalPos(), label, viewport());
                return true;
            }
        }
        if (k != 0 && help->pos().y() > m_headerHeight && r >= 0 && r < static_cast<int>(m_rows.size())) {
            const ChartRow& row = m_rows[static_cast<std::size_t>(r)];
            for (const ChartCell& cell : row.cells)
                if (cell.cycle == k) {
                    QToolTip::showText(help->globalPos(), cellToolTip(row, cell), viewport());
                    return true;
                }
        }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CPipelineChartWnd::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy Selected Cycles"));
    copy->setEnabled(m_selFirst != 0);
    QAction* exportCsvAction = menu.addAction(tr("&Export CSV..."));
    exportCsvAction->setEnabled(m_chart != nullptr && m_chart->cycles() > 0);
    // A menu closed without a choice returns null, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy) {
        QApplication::clipboard()->setText(selectionAsTsv());
    } else if (chosen == exportCsvAction) {
        const QString path =
            messageService().exportFileName(this, tr("Export Pipeline Chart"), tr("CSV files (*.csv)"));
        QString error;
        if (!path.isEmpty() && !exportCsv(path, &error)) QToolTip::showText(event->globalPos(), error, this);
    }
}

// Cells must come in ascending cycle order, as empty columns are filled by counting up to each
// one. For cycles 6 to 9 and cells in 7 and 9, a lone tab stands for 6 and another for 8. Columns
// after a row's last cell are left out.
QString CPipelineChartWnd::selectionAsTsv() const {
    if (m_chart == nullptr || m_selFirst == 0) return {};
    QString text = QStringLiteral("Address\tInstruction");
    for (std::uint64_t k = m_selFirst; k <= m_selLast; ++k) text += QStringLiteral("\t%1").arg(k);
    text += QLatin1Char('\n');
    velatrix::forEachChartRow(*m_chart, m_selFirst, m_selLast, [&](const ChartRow& row) {
        const QString label = rowLabel(row).trimmed();
        // Trimming has removed the padding before the address, so the first double space is the
        // one between address and instruction. A bubble has an empty address column instead.
        const int gap = label.indexOf(QStringLiteral("  "));
        text += row.bubble ? QStringLiteral("\t(bubble)") : label.left(gap) + QLatin1Char('\t') + label.mid(gap).trimmed();
        std::uint64_t k = m_selFirst;
        for (const ChartCell& cell : row.cells) {
            for (; k < cell.cycle; ++k) text += QLatin1Char('\t');
            QString s = row.bubble ? QStringLiteral("--") : QString::fromLatin1(velatrix::stageLabel(cell.stage));
            // Held cells are in lower case, as in the painted chart, so the distinction survives
            // in plain text.
            text += QLatin1Char('\t') + (cell.held ? s.toLower() : s);
            k = cell.cycle + 1;
        }
        text += QLatin1Char('\n');
    });
    return text;
}

// Writes the whole chart, whatever is selected. The error pointer may be null when the caller
// wants only the result.
bool CPipelineChartWnd::exportCsv(const QString& path, QString* error) const {
    if (m_chart == nullptr || m_processor == nullptr) {
        if (error != nullptr) *error = tr("There is no pipeline chart to export.");
        return false;
    }
    std::ostringstream text;
    velatrix::writeChartCsv(text, *m_chart, *m_processor);
    // The view passed below does not own its bytes, so they need a named string that lives until
    // the file is written.
    const std::string bytes = text.str();
    return writeExportFile(path, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), error);
}

CPipelineChartPanel::CPipelineChartPanel(QWidget* owner)
    : QDockWidget(QStringLiteral("Pipeline Chart"), owner), m_chart(new CPipelineChartWnd(this)) {
    // Qt's saved window state finds a dock widget by its object name; with another name, a place
    // saved earlier would not be restored.
    setObjectName(QStringLiteral("PipelineChartPanel"));
    setWidget(m_chart);
}

}  // namespace velatrix::app
