/*
 * Draws the recorded events of a simulated circuit as a chart, a row per part with nanoseconds
 * across, and sets it in a dock panel with a toggle, zoom buttons and a line of information.
 * setSource supplies the recorder and the layout, buildRows groups the parts by stage, and refresh
 * brings selection, scroll bars and picture up to date. The horizontal scroll bar's value is the
 * first visible nanosecond, from which xOf and timeAt convert between time and pixels for
 * painting, tool tips and the mouse. The infoChanged signal makes the panel read its texts again.
 */
#include "app/TimelineWindow.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <array>
#include <climits>
#include <cstdlib>

#include "app/ExportFile.h"
#include "app/MessageService.h"
#include "app/Palette.h"
#include "app/Zoom.h"
#include "datapath/Layout.h"
#include "trace/TimelineAnalysis.h"

namespace velatrix::app {

namespace {

using velatrix::trace::CriticalPath;
using velatrix::trace::CycleInfo;
using velatrix::trace::EventKind;
using velatrix::trace::PathStep;
using velatrix::trace::PendingEntry;
using velatrix::trace::TimelineEvent;
using velatrix::trace::TimelineRecorder;

constexpr int kStages = 5;  // IF, ID, EX, MEM, WB; a sixth group for parts placed nowhere
// Pixels per nanosecond. The order must stay ascending, as zooming searches the table with
// upper_bound and lower_bound, and its two ends are the limits of setNanosecondWidth.
constexpr std::array<int, 13> kZoomLevels{1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96};

// t + d, held within the clock's range (it ends at the largest int32).
std::int32_t later(std::int32_t t, std::int64_t d) {
    // The sum is formed in 64 bits, because an int32 sum near the end of the clock would overflow
    // before it could be clamped.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(t) + d, INT32_MIN, INT32_MAX));
}


}  // namespace

CTimelineWnd::CTimelineWnd(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("Timeline"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // The bar is always shown, so the rows' area keeps its height when the recording outgrows the
    // width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumSize(320, 120);
    // A font of its own, so that a zoom scales it and its rows together.
    QFont own = font();
    // Setting the size the font already has is not idle: it marks the size as this widget's own
    // instead of one inherited from the parent.
    own.setPointSizeF(own.pointSizeF());
    setFont(own);
}

void CTimelineWnd::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // The rows and the header keep their proportion to the text as it is
    // zoomed.
    const double own = unzoomedFont(this).pointSizeF();
    // A 15 point font over an unzoomed 10 point one gives 1.5. A font set in pixels reports a
    // point size of -1, and the scale then stays 1.
    const double scale = own > 0 && font().pointSizeF() > 0 ? font().pointSizeF() / own : 1.0;
    const auto scaled = [scale](int size) { return static_cast<int>(std::lround(size * scale)); };
    m_labelWidth = scaled(kLabelWidth);
    m_stageStrip = scaled(kStageStrip);
    m_headerHeight = scaled(kHeaderHeight);
    m_rowHeight = scaled(kRowHeight);
    m_cycleBand = scaled(kCycleBand);
    // Both scroll ranges are worked out from the sizes just set, so they have to be renewed before
    // the repaint.
    updateScrollBars();
    viewport()->update();
}

void CTimelineWnd::setSource(const TimelineRecorder* recorder, const velatrix::schematic::LayoutTable& layout,
                             velatrix::NumberFormat format) {
    // Layouts are told apart by the address and size of their placements, not by contents, so an
    // equal table at another address counts as another layout and rebuilds the rows.
    const bool otherLayout =
        layout.placements.data() != m_placements.data() || layout.placements.size() != m_placements.size();
    if (recorder != m_recorder || otherLayout) {
        if (recorder != m_recorder) {
            m_recorder = recorder;
            // Only another recorder restarts m_follow; a change of layout alone leaves it as it
            // is.
            m_follow.restart();
        }
        m_placements = layout.placements;
        // 0 stands for no selection, here and wherever m_selected is tested.
        m_selected = 0;
        buildRows();
    }
    m_format = format;
    // Runs on every call, so passing the same recorder again still brings the scroll bars and the
    // selection into line with what it now holds.
    refresh();
}

// Builds the maps in both directions: m_rows from row to part and stage, m_rowOf from part id to
// row. Going through the ids once for each stage sorts them without disturbing their order: ids 0
// to 3 in stages 1, 0, 1, 0 give the rows 1, 3, 0, 2. Without a recorder both maps are left empty.
void CTimelineWnd::buildRows() {
    m_rows.clear();
    m_rowOf.clear();
    if (m_recorder == nullptr) return;
    const int count = m_recorder->netlist().count();
    // The stage of each part comes from the machine's layout table; the
    // rows keep the netlist's order within a stage.
    std::vector<int> stageOf(static_cast<std::size_t>(count), kStages);
    for (const velatrix::schematic::Placement& place : m_placements) {
        // A placement whose id is not in the netlist is passed over, and a part placed twice takes
        // the stage of its last entry. A part with no placement keeps kStages and lands in the
        // last group.
        if (place.id >= 0 && place.id < count)
            stageOf[static_cast<std::size_t>(place.id)] = static_cast<int>(place.stage);
    }
    // -1 means that a part has no row; the painting code passes over such parts.
    m_rowOf.assign(static_cast<std::size_t>(count), -1);
    for (int stage = 0; stage <= kStages; ++stage) {
        for (int id = 0; id < count; ++id) {
            if (stageOf[static_cast<std::size_t>(id)] != stage) continue;
            m_rowOf[static_cast<std::size_t>(id)] = static_cast<int>(m_rows.size());
            m_rows.push_back({id, stage});
        }
    }
}

QString CTimelineWnd::stageName(int stage) {
    // The group of parts placed nowhere has no Stage value to cast to, so it is named "-".
    if (stage >= 0 && stage < kStages)
        return QString::fromLatin1(velatrix::schematic::stageName(static_cast<velatrix::schematic::Stage>(stage)));
    return QStringLiteral("-");
}

QString CTimelineWnd::rowName(int row) const {
    if (m_recorder == nullptr || row < 0 || row >= static_cast<int>(m_rows.size())) return {};
    return QString::fromStdString(m_recorder->netlist().part(m_rows[static_cast<std::size_t>(row)].component).name);
}

// The moment the chart treats as now. With a last time of 12, a cycle just closed by an edge at 12
// gives 12, while a cycle still open gives 13. Before anything has run it is 0.
std::int32_t CTimelineWnd::currentTime() const {
    if (m_recorder == nullptr || !m_recorder->started()) return 0;
    const std::int32_t last = m_recorder->lastTime();
    const std::size_t n = m_recorder->cycleCount();
    if (n == 0) return last;
    const CycleInfo c = m_recorder->cycle(n - 1);
    // After an edge the next settle has the edge's time; part-way through a
    // cycle it is the one after the last settle.
    return (c.closed() && c.edge == last) ? last : later(last, 1);
}

std::int32_t CTimelineWnd::endTime() const { return later(currentTime(), 1); }

std::int32_t CTimelineWnd::firstVisibleTime() const { return horizontalScrollBar()->value(); }

int CTimelineWnd::visibleNanoseconds() const {
    // Rounded down to whole columns, so one cut by the right edge is not counted. The result is at
    // least 1 even when the view is narrower than the labels, as it serves as a page step and is
    // divided for scroll steps.
    return std::max(1, (viewport()->width() - m_labelWidth) / m_nsWidth);
}

int CTimelineWnd::xOf(std::int32_t t) const {
    // With labels 100 pixels wide, a first visible time of 20 and 8 pixels per nanosecond, time 25
    // starts at x = 140. The product is formed in 64 bits and then clamped, since a time far from
    // the view could exceed an int.
    const std::int64_t x = m_labelWidth + (static_cast<std::int64_t>(t) - firstVisibleTime()) * m_nsWidth;
    return static_cast<int>(std::clamp<std::int64_t>(x, -100000, 100000));
}

std::int32_t CTimelineWnd::timeAt(int x) const {
    const int dx = x - m_labelWidth;
    // Left of the chart the division rounds away from zero; plain integer division would put
    // points just left of it into the first visible column. At 8 pixels per nanosecond dx = 7
    // gives 0 and dx = -1 gives -1.
    return later(firstVisibleTime(), dx >= 0 ? dx / m_nsWidth : -((-dx + m_nsWidth - 1) / m_nsWidth));
}

int CTimelineWnd::yOfRow(int row) const { return m_headerHeight + (row - verticalScrollBar()->value()) * m_rowHeight; }

int CTimelineWnd::rowAt(int y) const {
    // -1 stands for no row, be it the header or the space below the last row. Testing the header
    // first also keeps the offset divided below from being negative.
    if (y < m_headerHeight) return -1;
    const int row = verticalScrollBar()->value() + (y - m_headerHeight) / m_rowHeight;
    return row < static_cast<int>(m_rows.size()) ? row : -1;
}

void CTimelineWnd::updateScrollBars() {
    // setRange may move a bar's value and so call scrollContentsBy, which reports to m_follow too;
    // that is why all the range changes are made inside its adjust.
    m_follow.adjust([this] {
        QScrollBar* h = horizontalScrollBar();
        const bool held = m_recorder != nullptr && m_recorder->started();
        const std::int32_t first = held ? m_recorder->firstTime() : 0;
        const int visible = visibleNanoseconds();
        // The furthest position puts endTime into the last whole column: with an end of 101 and 40
        // columns it is 62, which shows 62 to 101. A recording shorter than the view gives first
        // itself, so there is nothing to scroll.
        const std::int32_t last = std::max(first, later(endTime(), 1 - visible));
        h->setRange(first, held ? last : first);
        h->setPageStep(visible);
        // An arrow click moves about 40 pixels, 5 ns at 8 pixels each, but never less than one
        // nanosecond at the wide zooms.
        h->setSingleStep(std::max(1, 40 / m_nsWidth));
        QScrollBar* v = verticalScrollBar();
        const int rowsVisible = std::max(1, (viewport()->height() - m_headerHeight) / m_rowHeight);
        // The vertical bar counts rows, not pixels, so its value is the first visible row.
        v->setRange(0, std::max(0, static_cast<int>(m_rows.size()) - rowsVisible));
        v->setPageStep(rowsVisible);
        v->setSingleStep(1);
    });
}

void CTimelineWnd::refresh() {
    if (m_recorder != nullptr && m_selected != 0) {
        // A step back or a load may have taken the selected cycle away.
        const std::size_t n = m_recorder->cycleCount();
        // The selection is a cycle's number, not its index, so it still means the same cycle if
        // the recorder's first cycle changes. It is cleared once it lies outside the numbers held.
        if (n == 0 || m_selected < m_recorder->cycle(0).number || m_selected > m_recorder->cycle(n - 1).number)
            m_selected = 0;
    }
    updateScrollBars();
    viewport()->update();
    // Sent even when the selection stands, because the panel's texts depend on the recording as
    // well.
    Q_EMIT infoChanged();
}

void CTimelineWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void CTimelineWnd::scrollContentsBy(int dx, int) {
    m_follow.scrolled();
    // The whole viewport is painted anew rather than shifted, since the header and the label
    // column do not move along with the events.
    viewport()->update();
    // With no cycle selected the panel tells of the warnings in view, so its text changes with a
    // sideways scroll.
    if (dx != 0 && m_selected == 0) Q_EMIT infoChanged();
}

void CTimelineWnd::scrollToTime(std::int32_t t) { horizontalScrollBar()->setValue(t); }

void CTimelineWnd::setNanosecondWidth(int pixels) {
    m_nsWidth = std::clamp(pixels, kZoomLevels.front(), kZoomLevels.back());
    updateScrollBars();
    viewport()->update();
}

void CTimelineWnd::zoomAround(int pixels, int x) {
    // A pointer over the labels counts as being at the first visible column.
    x = std::max(x, m_labelWidth);
    const std::int32_t anchor = timeAt(x);
    // Read before the width changes, as the new scroll ranges pass through m_follow.
    const bool following = m_follow.following();
    setNanosecondWidth(pixels);
    // Puts the anchor back under x. With x 80 pixels into the chart, a change from 8 to 16 pixels
    // per nanosecond leaves the anchor 5 columns from the left instead of 10, so the view starts
    // at anchor - 5. This must come after the new width, whose scroll range limits the value.
    if (!following) scrollToTime(later(anchor, -((x - m_labelWidth) / m_nsWidth)));
}

void CTimelineWnd::zoomIn() {
    // Finds the first level above the present width, which need not be a level itself: both 8 and
    // 10 go to 12. At the widest level nothing happens.
    const auto next = std::upper_bound(kZoomLevels.begin(), kZoomLevels.end(), m_nsWidth);
    if (next != kZoomLevels.end()) zoomAround(*next, m_labelWidth + (viewport()->width() - m_labelWidth) / 2);
}

void CTimelineWnd::zoomOut() {
    // lower_bound gives the first level not below the present width, so the one before it is the
    // next smaller: both 12 and 10 go to 8.
    const auto below = std::lower_bound(kZoomLevels.begin(), kZoomLevels.end(), m_nsWidth);
    if (below != kZoomLevels.begin()) zoomAround(*(below - 1), m_labelWidth + (viewport()->width() - m_labelWidth) / 2);
}

QString CTimelineWnd::formatValue(std::int32_t value) const {
    return QString::fromStdString(velatrix::formatWord(static_cast<std::uint32_t>(value), m_format));
}

// --- cycles -----------------------------------------------------------------

void CTimelineWnd::selectCycle(std::uint64_t number) {
    // Passing 0 clears the selection. A number the recorder does not hold is cleared again by
    // refresh.
    m_selected = number;
    refresh();
}

void CTimelineWnd::setCriticalPathShown(bool shown) {
    // This return also ends the round trip with the panel: infoChanged makes it set its toggle,
    // and the toggle's signal leads back here with the value already stored.
    if (shown == m_showPath) return;
    m_showPath = shown;
    viewport()->update();
    Q_EMIT infoChanged();
}

std::optional<CriticalPath> CTimelineWnd::selectedPath() const {
    if (m_recorder == nullptr || m_selected == 0 || m_recorder->cycleCount() == 0) return std::nullopt;
    const std::uint64_t first = m_recorder->cycle(0).number;
    if (m_selected < first) return std::nullopt;
    // The index is the distance from the first number held, which relies on the cycles being
    // numbered without gaps and on refresh having dropped a selection past the last one.
    return velatrix::trace::criticalPath(*m_recorder, static_cast<std::size_t>(m_selected - first));
}

QStringList CTimelineWnd::pendingAtEdge(std::size_t index) const {
    QStringList names;
    if (m_recorder == nullptr) return names;
    for (const std::string& name : velatrix::trace::pendingAtEdge(*m_recorder, index)) names.append(QString::fromStdString(name));
    return names;
}

QString CTimelineWnd::selectionText() const {
    if (m_recorder == nullptr || m_selected == 0 || m_recorder->cycleCount() == 0) return {};
    const std::size_t index = static_cast<std::size_t>(m_selected - m_recorder->cycle(0).number);
    const CycleInfo c = m_recorder->cycle(index);
    // A cycle without its edge has no period yet, so the text stops at its start.
    if (!c.closed()) return tr("Cycle %1: under way since %2 ns.").arg(c.number).arg(c.start);
    QString text = tr("Cycle %1: %2..%3 ns, period %4 ns.").arg(c.number).arg(c.start).arg(c.edge).arg(c.periodNs());
    if (c.warning) text += tr(" Ended with events pending: %1.").arg(pendingAtEdge(index).join(QStringLiteral(", ")));
    const auto path = selectedPath();
    if (!path) return text;
    text += tr(" Critical path %1 ns").arg(path->settleNs);
    if (path->longerThanPeriod()) text += tr(" (at least; longer than the period)");
    text += QStringLiteral(": ") + QString::fromStdString(velatrix::trace::describeChain(*path, m_recorder->netlist()));
    return text;
}

// Names the warning cycles found for the visible times, but the pending parts of the first one
// only, which keeps the line from growing with every cycle. It is empty when there are none, and
// updateInfo then shows just its hint.
QString CTimelineWnd::warningsInViewText() const {
    if (m_recorder == nullptr || m_recorder->cycleCount() == 0) return {};
    const std::int32_t t0 = firstVisibleTime();
    const velatrix::trace::WarningCycles warnings =
        velatrix::trace::warningCyclesBetween(*m_recorder, t0, later(t0, visibleNanoseconds()));
    if (warnings.cycles.empty()) return {};
    QStringList cycles;
    for (const std::uint64_t c : warnings.cycles) cycles << QString::number(c);
    QStringList pending;
    for (const std::string& name : warnings.firstPending) pending << QString::fromStdString(name);
    const QString first = pending.join(QStringLiteral(", "));
    if (cycles.size() == 1)
        return tr("Cycle %1 ended with events pending: %2 (clock period too low).").arg(cycles.first(), first);
    return tr("Cycles %1 ended with events pending (clock period too low); in cycle %2: %3.")
        .arg(cycles.join(QStringLiteral(", ")), cycles.first(), first);
}

// Needs a recorder and a valid index and tests neither; toolTipAt passes an index it got from
// cycleIndexAt.
QString CTimelineWnd::cycleToolTip(std::size_t index) const {
    const CycleInfo c = m_recorder->cycle(index);
    if (!c.closed()) return tr("Cycle %1, under way since %2 ns").arg(c.number).arg(c.start);
    QString tip = tr("Cycle %1: %2..%3 ns (period %4 ns)").arg(c.number).arg(c.start).arg(c.edge).arg(c.periodNs());
    if (c.warning)
        tip += tr("\nClock period too low: events still pending at the edge:\n  %1")
                   .arg(pendingAtEdge(index).join(QStringLiteral("\n  ")));
    if (const auto path = velatrix::trace::criticalPath(*m_recorder, index))
        tip += tr("\nCritical path: %1 ns").arg(path->settleNs);
    tip += tr("\nClick to select it");
    return tip;
}

// The place under the pointer decides the text: a cycle in the header, a part's data over the
// labels, a part's events in the rows. An empty result means no tip, and viewportEvent then hides
// one that is showing.
QString CTimelineWnd::toolTipAt(QPoint pos) const {
    if (m_recorder == nullptr || !m_recorder->started()) return {};
    const std::int32_t t = timeAt(pos.x());
    if (pos.y() < m_headerHeight) {
        if (pos.x() < m_labelWidth) return {};
        const auto index = m_recorder->cycleIndexAt(t);
        return index ? cycleToolTip(*index) : QString();
    }
    const int row = rowAt(pos.y());
    if (row < 0) return {};
    const std::int32_t c = m_rows[static_cast<std::size_t>(row)].component;
    const auto& part = m_recorder->netlist().part(c);
    const QString name = QString::fromStdString(part.name);
    if (pos.x() < m_labelWidth) {
        QString tip = tr("%1, stage %2").arg(name, stageName(m_rows[static_cast<std::size_t>(row)].stage));
        if (part.delayNs > 0) tip += tr(", delay %1 ns").arg(part.delayNs);
        if (part.clocked) tip += tr(", clocked");
        return tip;
    }
    if (t < m_recorder->firstTime() || t > m_recorder->lastTime()) return tr("%1 at %2 ns: not recorded").arg(name).arg(t);
    QStringList lines{tr("%1 at %2 ns").arg(name).arg(t)};
    // The search starts the longest delay early, because a booking made that long ago may still be
    // waiting at t. With a longest delay of 8 and t = 25 it starts at 17 and so finds a booking
    // made at 20 and due at 28.
    m_recorder->forEachEvent(t - m_recorder->netlist().maxDelayNs, t, [&](const TimelineEvent& e) {
        if (e.component != c) return true;
        // What happened at t itself is told event by event. From earlier times only bookings due
        // after t matter, as one due at t is no longer waiting.
        if (e.time == t) {
            switch (e.kind) {
                case EventKind::EdgeChange:
                    lines << tr("clock edge: out%1 = %2").arg(e.slot).arg(formatValue(e.value));
                    break;
                case EventKind::Change: lines << tr("out%1 changed to %2").arg(e.slot).arg(formatValue(e.value)); break;
                case EventKind::Evaluation: lines << tr("evaluated (its event fell due)"); break;
                case EventKind::Booking:
                    lines << (e.taken ? tr("an input changed: evaluation due at %1 ns").arg(e.due())
                                      : tr("an input changed, but the full event table dropped the event"));
                    break;
            }
        } else if (e.kind == EventKind::Booking && e.taken && e.due() > t) {
            lines << tr("waiting: booked at %1 ns, due at %2 ns").arg(e.time).arg(e.due());
        }
        return true;
    });
    // The values after this nanosecond, of the slots the netlist reads.
    std::uint16_t slots = part.readSlots != 0 ? part.readSlots : 1;
    // slots is a bit mask: 5, binary 101, lists out0 and out2. A part whose outputs are not read
    // has the mask set to 1 above and so still shows out0.
    for (int k = 0; k < velatrix::trace::kSlots; ++k) {
        if (((slots >> k) & 1u) == 0) continue;
        if (const auto v = m_recorder->valueAt(c, k, t)) lines << tr("out%1 = %2").arg(k).arg(formatValue(*v));
    }
    return lines.join(QLatin1Char('\n'));
}

// --- painting ---------------------------------------------------------------

void CTimelineWnd::paintEvent(QPaintEvent*) {
    // Cleared at the start, so that a paint without a critical path does not leave the place of an
    // earlier label behind; paintCriticalPath sets it again.
    m_pathLengthBox = QRect();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().base());
    p.setFont(font());
    // This test also guards the paint methods called below, which use the recorder unchecked and
    // read its first cycle.
    if (m_recorder == nullptr || !m_recorder->started() || m_recorder->cycleCount() == 0) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(viewport()->rect(), Qt::AlignCenter, tr("No nanoseconds have run yet."));
        return;
    }
    const std::int32_t t0 = firstVisibleTime();
    // One column past the whole ones, so that a nanosecond cut by the right edge is painted too.
    const std::int32_t t1 = later(t0, visibleNanoseconds());
    p.save();
    p.setClipRect(QRect(m_labelWidth, 0, viewport()->width() - m_labelWidth, viewport()->height()));
    // The order is that of the layers: cycle colours lie at the bottom, then the pending boxes,
    // the event marks over them, the red outlines at the edges and the critical path on top.
    paintCycles(p, t0, t1);
    // Rows scrolled out at the top have a y above the rows' area; without this clip their boxes
    // would be drawn over the header.
    p.setClipRect(QRect(m_labelWidth, m_headerHeight, viewport()->width() - m_labelWidth,
                        viewport()->height() - m_headerHeight));
    paintPending(p);
    paintEvents(p, t0, t1);
    paintPendingAtEdges(p, t0, t1);
    if (m_showPath) paintCriticalPath(p);
    // The current moment.
    p.setPen(QPen(colour(Colour::Newest, this), 2));
    const int now = xOf(currentTime());
    p.setClipRect(QRect(m_labelWidth, 0, viewport()->width() - m_labelWidth, viewport()->height()));
    p.drawLine(now, m_cycleBand, now, viewport()->height());
    // Drops the clip set above, which would keep paintLabels out of its own column.
    p.restore();
    paintLabels(p);
}

void CTimelineWnd::paintCycles(QPainter& p, std::int32_t t0, std::int32_t t1) {
    const int height = viewport()->height();
    const int w = m_nsWidth;
    const QColor text = palette().color(QPalette::Text);
    // The nanosecond ruler: a tick per nanosecond when there is room, a
    // number as often as it fits.
    p.setPen(palette().color(QPalette::Mid));
    if (w >= 4) {
        // The counter has 64 bits because t1 may be the largest int32, which an int32 counter
        // could never pass.
        for (std::int64_t tt = t0; tt <= t1; ++tt) {
            const int x = xOf(static_cast<std::int32_t>(tt));
            p.drawLine(x, m_headerHeight - 4, x, m_headerHeight);
        }
    }
    for (const TimeLabel& label : timeLabels()) {
        p.setPen(text);
        p.drawText(label.box, Qt::AlignLeft | Qt::AlignVCenter, label.text);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(label.box.left() - 2, m_cycleBand + 2, label.box.left() - 2, m_headerHeight);
    }
    // The cycles: a band each in the header, the selected one tinted, the
    // edges as lines down the rows.
    const std::size_t count = m_recorder->cycleCount();
    std::size_t i = 0;
    // When no cycle holds t0, it lies either before the first one, and i stays 0, or past the
    // last, and i = count leaves the loop nothing to draw.
    if (const auto at = m_recorder->cycleIndexAt(t0)) i = *at;
    else if (t0 >= m_recorder->cycle(0).start) i = count;
    const std::int32_t now = currentTime();
    bool firstLine = true;
    for (; i < count; ++i) {
        const CycleInfo c = m_recorder->cycle(i);
        if (c.start > t1) break;
        const int xs = xOf(c.start);
        // A cycle still open reaches to the current time, and at least one nanosecond past its
        // start so that its band has a width.
        const int xe = xOf(c.closed() ? c.edge : std::max(now, later(c.start, 1)));
        const QRect band(xs, 0, xe - xs, m_cycleBand);
        const bool selected = c.number == m_selected;
        if (selected) p.fillRect(QRect(xs, 0, xe - xs, height), tint(Colour::Selection, this, 90));
        QColor fill = colour(c.number % 2 == 0 ? Colour::BandEven : Colour::BandOdd, this);
        // In the header a warning outranks the selection; the tint drawn down the rows still tells
        // that such a cycle is selected.
        if (c.warning) fill = colour(Colour::WarningFill, this);
        else if (selected) fill = colour(Colour::Selection, this);
        p.fillRect(band.adjusted(1, 1, 0, -1), fill);
        if (c.warning) p.fillRect(QRect(xs, m_headerHeight, xe - xs, height), tint(Colour::Warning, this, 28));
        // Each closed cycle draws the line at its end, which is the start of the next, so only the
        // first one in view needs a line at its own start.
        if (firstLine) {
            p.setPen(QPen(colour(Colour::Grid, this), 1));
            p.drawLine(xs, 0, xs, height);
            firstLine = false;
        }
        if (c.closed()) {
            p.setPen(c.warning ? QPen(colour(Colour::Warning, this), 2) : QPen(colour(Colour::Grid, this), 1));
            p.drawLine(xe, 0, xe, height);
        }
    }
    // The numbers, over the bands; one wider than its own cycle (zoomed
    // out) sits on its cycle's colour, clear of the edges it spans.
    for (const CycleLabel& label : cycleLabels()) {
        // Turns a number back into an index, which relies on the cycles being numbered without
        // gaps.
        const std::size_t index = static_cast<std::size_t>(label.number - m_recorder->cycle(0).number);
        const CycleInfo c = m_recorder->cycle(index);
        const bool warning = c.warning;
        const int edge = xOf(c.closed() ? c.edge : std::max(now, later(c.start, 1)));
        const int textRight = label.box.left() + p.fontMetrics().horizontalAdvance(label.text) + 1;
        if (textRight > edge) {
            QColor fill = colour(c.number % 2 == 0 ? Colour::BandEven : Colour::BandOdd, this);
            if (warning) fill = colour(Colour::WarningFill, this);
            else if (c.number == m_selected) fill = colour(Colour::Selection, this);
            p.fillRect(QRect(label.box.left() - 2, 1, textRight - label.box.left() + 3, kCycleBand - 2), fill);
        }
        p.setPen(warning ? colour(Colour::WarningFillInk, this) : text);
        p.drawText(label.box, Qt::AlignVCenter | Qt::AlignLeft, label.text);
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(m_labelWidth, m_headerHeight, viewport()->width(), m_headerHeight);
}

std::vector<CTimelineWnd::TimeLabel> CTimelineWnd::timeLabels() const {
    std::vector<TimeLabel> labels;
    if (m_recorder == nullptr || !m_recorder->started() || m_recorder->cycleCount() == 0) return labels;
    const std::int32_t t0 = firstVisibleTime();
    const std::int32_t t1 = later(t0, visibleNanoseconds());
    const QFontMetrics fm(font());
    // The widest number in view, with a gap, sets how often there is one.
    const int room = fm.horizontalAdvance(QString::number(t1)) + 10;
    int every = 1;
    // Takes the smallest step whose numbers fit: at 8 pixels per nanosecond and a room of 34,
    // steps 1 and 2 give 8 and 16 pixels, and 5 gives 40. If none fits, 1000 is used.
    for (int step : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
        every = step;
        if (step * m_nsWidth >= room) break;
    }
    for (std::int64_t tt = t0; tt <= t1; ++tt) {
        const auto t = static_cast<std::int32_t>(tt);
        // The numbers fall on multiples of the step rather than being counted from the left edge,
        // so they keep to the same times while the view scrolls.
        if (t % every != 0) continue;
        const QString number = QString::number(t);
        const int x = xOf(t);
        const int width = fm.horizontalAdvance(number) + 1;
        // A number the right edge would cut is left out.
        if (x + 2 + width > viewport()->width()) continue;
        // The box starts 2 pixels right of its nanosecond, and paintCycles relies on that to draw
        // the long tick at the nanosecond itself.
        labels.push_back({t, QRect(x + 2, m_cycleBand, width, m_headerHeight - m_cycleBand), number});
    }
    return labels;
}

// Works in two passes, since the step between numbers depends on the narrowest band and the widest
// number in view: the first gathers the bands, the second places the texts. Painting takes its
// boxes from here.
std::vector<CTimelineWnd::CycleLabel> CTimelineWnd::cycleLabels() const {
    std::vector<CycleLabel> labels;
    if (m_recorder == nullptr || !m_recorder->started() || m_recorder->cycleCount() == 0) return labels;
    const std::int32_t t0 = firstVisibleTime();
    const std::int32_t t1 = later(t0, visibleNanoseconds());
    const std::size_t count = m_recorder->cycleCount();
    std::size_t first = 0;
    if (const auto at = m_recorder->cycleIndexAt(t0)) first = *at;
    else if (t0 >= m_recorder->cycle(0).start) return labels;
    const std::int32_t now = currentTime();
    const QFontMetrics fm(font());
    const int right = viewport()->width();
    // The bands in view: from x to the next band's x.
    struct Band {
        std::uint64_t number;
        int xs, xe;
        bool warning;
    };
    std::vector<Band> bands;
    for (std::size_t i = first; i < count; ++i) {
        const CycleInfo c = m_recorder->cycle(i);
        if (c.start > t1) break;
        bands.push_back({c.number, xOf(c.start), xOf(c.closed() ? c.edge : std::max(now, later(c.start, 1))), c.warning});
    }
    if (bands.empty()) return labels;
    // Every `step` cycles, the smallest step whose numbers fit the room
    // their cycles take.
    int narrowest = INT_MAX;
    for (const Band& b : bands) narrowest = std::min(narrowest, b.xe - b.xs);
    const int widest = fm.horizontalAdvance(QString::number(bands.back().number)) + 8;
    std::uint64_t step = 1;
    // The step runs through 2, 5, 10, 20, 50, 100 and so on. Bands 8 pixels wide under a number
    // needing 30 give 8, 16 and then 40, so every fifth cycle is numbered. The upper limit ends
    // the loop even if the narrowest band has no width.
    for (int k = 0; static_cast<std::int64_t>(narrowest) * static_cast<std::int64_t>(step) < widest && step < 1'000'000'000; ++k)
        step = (k % 3 == 1) ? step / 2 * 5 : step * 2;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const Band& band = bands[b];
        if (band.number % step != 0) continue;
        // Its room: to the next numbered cycle's start (or the view's edge);
        // a cycle begun left of the view has its number at the edge.
        const int left = std::max(band.xs, m_labelWidth) + 3;
        const std::size_t next = b + static_cast<std::size_t>(step);
        // Without a further numbered cycle in view, the room ends with the cycle's own band at
        // step 1 and with the view's edge at larger steps.
        const int end = std::min(right, next < bands.size() ? bands[next].xs : (step == 1 ? band.xe : right)) - 2;
        const QString number = QString::number(band.number);
        const int need = fm.horizontalAdvance(number);
        if (need > end - left) continue;  // never a cut number
        QString text = number;
        // Only at step 1 does the box end with its own cycle; at larger steps the names would run
        // across the bands of its neighbours.
        if (band.warning && step == 1) {
            // The warning cycle names what was still pending at its edge, as
            // far as its band has room.
            const QString rest = tr(": pending %1")
                                     .arg(pendingAtEdge(static_cast<std::size_t>(band.number - m_recorder->cycle(0).number))
                                              .join(QStringLiteral(", ")));
            text += fm.elidedText(rest, Qt::ElideRight, end - left - need);
        }
        labels.push_back({band.number, QRect(left, 0, end - left, m_cycleBand), text});
    }
    return labels;
}

void CTimelineWnd::paintEvents(QPainter& p, std::int32_t t0, std::int32_t t1) {
    const int w = m_nsWidth;
    const int firstRow = verticalScrollBar()->value();
    const int lastRow = firstRow + (viewport()->height() - m_headerHeight) / m_rowHeight + 1;
    p.setRenderHint(QPainter::Antialiasing, w >= 4);
    // Bookings made before t0 may still be waiting in it.
    m_recorder->forEachEvent(t0 - m_recorder->netlist().maxDelayNs, t1, [&](const TimelineEvent& e) {
        const int row = m_rowOf[static_cast<std::size_t>(e.component)];
        // Also passes over parts without a row, since -1 lies below any first row.
        if (row < firstRow || row > lastRow) return true;
        const int y = yOfRow(row);
        const int centre = xOf(e.time) + w / 2;
        switch (e.kind) {
            case EventKind::Booking: {
                // The events are read from before t0 for the sake of bookings that reach into
                // view; this drops those already due, as the tests below drop older evaluations
                // and changes.
                if (e.due() < t0) break;
                // The bar runs from the middle of the booking's nanosecond to the middle of the
                // due one: at 8 pixels per nanosecond a booking due 3 ns later is 24 pixels long.
                // The minimum of 2 keeps it visible.
                const QRect bar(centre, y + m_rowHeight * 9 / 16, std::max(2, xOf(e.due()) + w / 2 - centre), m_rowHeight / 4);
                if (e.taken) {
                    p.fillRect(bar, colour(Colour::Booking, this));
                } else {
                    // An event that the full table dropped gets a dashed outline instead of a
                    // filled bar.
                    p.setPen(QPen(colour(Colour::MutedInk, this), 1, Qt::DashLine));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(bar);
                }
                break;
            }
            case EventKind::Evaluation: {
                if (e.time < t0) break;
                // The diamond grows with the zoom within limits: half its width is 3 at 8 pixels
                // per nanosecond and 5 from 12 pixels on.
                const int r = std::clamp(w / 2 - 1, 1, 5);
                const int cy = y + m_rowHeight / 2 - 1;
                QPainterPath diamond;
                diamond.moveTo(centre, cy - r);
                diamond.lineTo(centre + r, cy);
                diamond.lineTo(centre, cy + r);
                diamond.lineTo(centre - r, cy);
                diamond.closeSubpath();
                p.fillPath(diamond, colour(Colour::Evaluation, this));
                break;
            }
            case EventKind::Change:
            case EventKind::EdgeChange: {
                if (e.time < t0) break;
                // Edge publications sit on the edge line; a settle's
                // changes late in their nanosecond.
                const int x = e.kind == EventKind::EdgeChange ? xOf(e.time) + 1 : xOf(e.time) + std::max(1, w * 3 / 4);
                p.setPen(QPen(colour(Colour::Change, this), 2));
                p.drawLine(x, y + 2, x, y + m_rowHeight / 2);
                break;
            }
        }
        return true;
    });
    // The next layers use the same painter, so the hint is put back for them.
    p.setRenderHint(QPainter::Antialiasing, false);
}

void CTimelineWnd::paintPending(QPainter& p) {
    // The Event Manager's entries at the current moment: the table as the
    // last settle left it.
    const std::int32_t now = currentTime();
    // now - 1 is the last settled nanosecond in either case of currentTime: with a last time of 12
    // it is 12 in mid-cycle and 11 just after an edge. If it lies before the recording there are
    // no entries to ask for.
    if (now - 1 < m_recorder->firstTime()) return;
    const int w = m_nsWidth;
    for (const PendingEntry& e : m_recorder->pendingAt(now - 1)) {
        const int row = m_rowOf[static_cast<std::size_t>(e.component)];
        if (row < 0) continue;
        const int y = yOfRow(row);
        // Runs from the start of the booking's column to the end of the due one, so the box
        // encloses the booking's bar, which goes from middle to middle.
        const QRect box(xOf(e.bookedAt), y + 1, xOf(e.due) + w - xOf(e.bookedAt), m_rowHeight - 2);
        p.fillRect(box, colour(Colour::PendingFill, this));
        p.setPen(QPen(colour(Colour::Pending, this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    }
}

void CTimelineWnd::paintPendingAtEdges(QPainter& p, std::int32_t t0, std::int32_t t1) {
    std::size_t i = 0;
    if (const auto at = m_recorder->cycleIndexAt(t0)) i = *at;
    else if (t0 >= m_recorder->cycle(0).start) return;
    const int w = m_nsWidth;
    for (; i < m_recorder->cycleCount(); ++i) {
        const CycleInfo c = m_recorder->cycle(i);
        if (c.start > t1) break;
        // Only a closed cycle has an edge to mark. The entries read below are those of the
        // nanosecond before it, the last settle the edge cut short.
        if (!c.warning || !c.closed()) continue;
        // Outlined red from the booking to the due time, across the edge.
        for (const PendingEntry& e : m_recorder->pendingAt(c.edge - 1)) {
            const int row = m_rowOf[static_cast<std::size_t>(e.component)];
            if (row < 0) continue;
            const int y = yOfRow(row);
            const QRect box(xOf(e.bookedAt), y + 1, xOf(e.due) + w - xOf(e.bookedAt), m_rowHeight - 2);
            p.setPen(QPen(colour(Colour::Warning, this), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            // The mark is centred on the edge, 4 pixels to either side, and drawn after the
            // outline so that it covers it.
            p.fillRect(QRect(xOf(c.edge) - 4, y + 2, 8, m_rowHeight - 4), colour(Colour::WarningFill, this));
            p.setPen(colour(Colour::WarningFillInk, this));
            p.drawText(QRect(xOf(c.edge) - 4, y, 8, m_rowHeight), Qt::AlignCenter, QStringLiteral("!"));
        }
    }
}

// Draws the selected cycle's chain step by step: a thick stroke for a step that takes time, a dot
// for one that does not, and a thin line from the end of each step to the start of the next.
void CTimelineWnd::paintCriticalPath(QPainter& p) {
    const auto path = selectedPath();
    if (!path || path->steps.empty()) return;
    const int w = m_nsWidth;
    p.setRenderHint(QPainter::Antialiasing, true);
    QPoint previous;
    bool havePrevious = false;
    QPoint end;
    for (const PathStep& step : path->steps) {
        const int row = m_rowOf[static_cast<std::size_t>(step.component)];
        // A step whose part has no row is left out, and the next line then starts from the step
        // before it.
        if (row < 0) continue;
        const int cy = yOfRow(row) + m_rowHeight / 2;
        // A published value starts at the edge line and the other steps in the middle of their
        // nanosecond, the same places paintEvents uses, so the chain lies on the marks it
        // connects.
        const int from = step.kind == PathStep::Kind::Published ? xOf(step.from) + 1 : xOf(step.from) + w / 2;
        // Only evaluated and pending steps reach from one time to another; the others end where
        // they start and become dots.
        const int to = (step.kind == PathStep::Kind::Evaluated || step.kind == PathStep::Kind::Pending)
                           ? xOf(step.to) + w / 2
                           : from;
        if (havePrevious) {
            p.setPen(QPen(colour(Colour::Path, this), 2));
            p.drawLine(previous, QPoint(from, cy));
        }
        if (to != from) {
            // What was still pending at the edge is dashed as well as red.
            const bool pending = step.kind == PathStep::Kind::Pending;
            p.setPen(QPen(colour(pending ? Colour::Warning : Colour::Path, this), 4, pending ? Qt::DashLine : Qt::SolidLine,
                          Qt::RoundCap));
            p.drawLine(from, cy, to, cy);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(colour(Colour::Path, this));
            p.drawEllipse(QPoint(from, cy), 3, 3);
        }
        previous = QPoint(to, cy);
        end = previous;
        havePrevious = true;
    }
    // Its length, beside its last step.
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QString length = tr("%1 ns").arg(path->settleNs);
    // Above the end of the chain, clear of what was pending at the edge;
    // kept inside the rows' area.
    QRect box(end.x() + 4, end.y() - m_rowHeight * 2 + 2, p.fontMetrics().horizontalAdvance(length) + 8, m_rowHeight + 2);
    // A label that would run over the right edge moves to the left of the chain's end, and one
    // that would reach into the header moves below the row. Both calls shift the box without
    // changing its size.
    if (box.right() > viewport()->width() - 2) box.moveRight(end.x() - 4);
    if (box.top() < m_headerHeight + 1) box.moveTop(end.y() + m_rowHeight / 2 + 2);
    const LabelColours colours = pathLengthColours(path->longerThanPeriod(), isDarkPalette(palette()));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(box, colours.ground);
    p.setPen(QPen(colours.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(colours.text);
    p.drawText(box, Qt::AlignCenter, length);
    p.setFont(font());
    m_pathLengthBox = box;
}

CTimelineWnd::LabelColours CTimelineWnd::pathLengthColours(bool longerThanPeriod, bool dark) {
    if (longerThanPeriod) return {colour(Colour::WarningLabel, dark), colour(Colour::WarningInk, dark), colour(Colour::Warning, dark)};
    return {colour(Colour::PathLabel, dark), colour(Colour::Ink, dark), colour(Colour::Path, dark)};
}

void CTimelineWnd::paintLabels(QPainter& p) {
    const int height = viewport()->height();
    p.fillRect(QRect(0, 0, m_labelWidth, height), palette().window());
    const QColor text = palette().color(QPalette::Text);
    p.setPen(text);
    p.drawText(QRect(4, 0, m_labelWidth - 8, m_cycleBand), Qt::AlignVCenter | Qt::AlignRight, tr("cycle"));
    p.drawText(QRect(4, m_cycleBand, m_labelWidth - 8, m_headerHeight - m_cycleBand), Qt::AlignVCenter | Qt::AlignRight,
               tr("ns"));
    p.setClipRect(QRect(0, m_headerHeight, m_labelWidth, height - m_headerHeight));
    // The waiting parts are marked in one pass beforehand, so that each row below needs a single
    // look-up. They come from the same nanosecond as the boxes of paintPending.
    std::vector<char> pendingRow(m_rows.size(), 0);
    const std::int32_t now = currentTime();
    if (now - 1 >= m_recorder->firstTime()) {
        for (const PendingEntry& e : m_recorder->pendingAt(now - 1)) {
            const int row = m_rowOf[static_cast<std::size_t>(e.component)];
            if (row >= 0) pendingRow[static_cast<std::size_t>(row)] = 1;
        }
    }
    const int firstRow = verticalScrollBar()->value();
    for (int row = firstRow; row < static_cast<int>(m_rows.size()); ++row) {
        const int y = yOfRow(row);
        if (y > height) break;
        const Row& r = m_rows[static_cast<std::size_t>(row)];
        const QRect name(m_stageStrip, y, m_labelWidth - m_stageStrip, m_rowHeight);
        if (pendingRow[static_cast<std::size_t>(row)] != 0) p.fillRect(name, colour(Colour::PendingFill, this));
        p.setPen(text);
        p.drawText(name.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(rowName(row), Qt::ElideRight, name.width() - 6));
        // A stage's strip spans its rows, named once.
        const bool first = row == 0 || m_rows[static_cast<std::size_t>(row - 1)].stage != r.stage;
        // The first visible row gets a strip even in the middle of its stage; otherwise a stage
        // scrolled partly out of view would have no name.
        if (first || row == firstRow) {
            int last = row;
            // Looks for the stage's last row even below the view; the clip cuts off what does not
            // fit.
            while (last + 1 < static_cast<int>(m_rows.size()) && m_rows[static_cast<std::size_t>(last + 1)].stage == r.stage)
                ++last;
            const QRect strip(0, y, m_stageStrip, (last - row + 1) * m_rowHeight);
            p.fillRect(strip.adjusted(0, 0, -2, -1), stageColour(r.stage, palette()));
            p.setPen(colour(Colour::StageInk, this));
            p.drawText(QRect(0, std::max(y, m_headerHeight), m_stageStrip - 2, m_rowHeight * 2), Qt::AlignCenter,
                       stageName(r.stage));
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(0, y, viewport()->width(), y);
        }
    }
    // Without the clip the dividing line also runs through the header.
    p.setClipping(false);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(m_labelWidth - 1, 0, m_labelWidth - 1, height);
}

// --- input ------------------------------------------------------------------

void CTimelineWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_dragging = false;
        // The press position stays put and decides between click and drag, while the drag position
        // moves on with each scroll.
        m_pressPos = m_lastDragPos = event->position().toPoint();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CTimelineWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_pressed && (event->buttons() & Qt::LeftButton) != 0) {
        // The distance adds both directions, so 2 pixels across and 3 down make 5 and start a
        // drag; up to 4 it is still a click.
        if (!m_dragging && (pos - m_pressPos).manhattanLength() > 4) m_dragging = true;
        if (m_dragging) {
            // Whole nanoseconds and rows: the rest waits for the next move.
            const int dt = (pos.x() - m_lastDragPos.x()) / m_nsWidth;
            const int dr = (pos.y() - m_lastDragPos.y()) / m_rowHeight;
            if (dt != 0) {
                // Dragging to the right goes back in time, so the chart moves along with the
                // pointer.
                horizontalScrollBar()->setValue(later(horizontalScrollBar()->value(), -dt));
                // Moves on only by what was used: at 8 pixels per nanosecond a move of 19 pixels
                // scrolls 2 ns and leaves 3 pixels over.
                m_lastDragPos.rx() += dt * m_nsWidth;
            }
            if (dr != 0) {
                verticalScrollBar()->setValue(verticalScrollBar()->value() - dr);
                m_lastDragPos.ry() += dr * m_rowHeight;
            }
            viewport()->setCursor(Qt::ClosedHandCursor);
        }
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CTimelineWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        viewport()->unsetCursor();
        const QPoint pos = event->position().toPoint();
        if (!m_dragging && pos.x() >= m_labelWidth && m_recorder != nullptr && m_recorder->started()) {
            const auto index = m_recorder->cycleIndexAt(timeAt(pos.x()));
            // A click at a time that belongs to no cycle passes 0 and so clears the selection.
            selectCycle(index ? m_recorder->cycle(*index).number : 0);
        }
        m_dragging = false;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CTimelineWnd::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int x = static_cast<int>(event->position().x());
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        if (delta.y() > 0) {
            // Each wheel event moves one level, whatever the size of its delta, and keeps the
            // nanosecond under the pointer in place, where zoomIn keeps the middle of the view.
            const auto next = std::upper_bound(kZoomLevels.begin(), kZoomLevels.end(), m_nsWidth);
            if (next != kZoomLevels.end()) zoomAround(*next, x);
        } else if (delta.y() < 0) {
            const auto below = std::lower_bound(kZoomLevels.begin(), kZoomLevels.end(), m_nsWidth);
            if (below != kZoomLevels.begin()) zoomAround(*(below - 1), x);
        }
        event->accept();
        return;
    }
    const bool rows = (event->modifiers() & Qt::ShiftModifier) != 0 || x < m_labelWidth;
    if (rows && delta.y() != 0) {
        // The usual notch of 120 moves three rows.
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y() / 40);
    } else {
        // A notch moves an eighth of the width in time.
        const int notch = delta.x() != 0 ? delta.x() : delta.y();
        const int step = std::max(1, visibleNanoseconds() / 8);
        // Multiplying before dividing keeps parts of a notch: with 80 ns visible a notch of 120
        // moves 10 ns and one of 60 moves 5. Turning the wheel up goes back in time.
        horizontalScrollBar()->setValue(later(horizontalScrollBar()->value(), -static_cast<std::int64_t>(notch) * step / 120));
    }
    event->accept();
}

void CTimelineWnd::keyPressEvent(QKeyEvent* event) {
    QScrollBar* h = horizontalScrollBar();
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: zoomIn(); return;
        case Qt::Key_Minus: zoomOut(); return;
        case Qt::Key_Left: h->setValue(later(h->value(), -std::max(1, visibleNanoseconds() / 8))); return;
        case Qt::Key_Right: h->setValue(later(h->value(), std::max(1, visibleNanoseconds() / 8))); return;
        case Qt::Key_Home: h->setValue(h->minimum()); return;
        // The maximum is the position updateScrollBars works out for the newest time, and the
        // context menu's entry for following goes to the same place.
        case Qt::Key_End: h->setValue(h->maximum()); return;
        default: break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CTimelineWnd::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* path = menu.addAction(tr("&Critical Path"));
    path->setCheckable(true);
    path->setChecked(m_showPath);
    menu.addSeparator();
    QAction* in = menu.addAction(tr("Zoom &In\t+"));
    QAction* out = menu.addAction(tr("Zoom &Out\t-"));
    QAction* follow = menu.addAction(tr("&Follow the Current Time\tEnd"));
    menu.addSeparator();
    QAction* png = menu.addAction(tr("Export Visible Part as &PNG..."));
    png->setEnabled(m_recorder != nullptr && m_recorder->cycleCount() > 0);
    // The result is null when the menu is dismissed, which matches none of the actions below.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == path) {
        setCriticalPathShown(path->isChecked());
    } else if (chosen == in) {
        zoomIn();
    } else if (chosen == out) {
        zoomOut();
    } else if (chosen == follow) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    } else if (chosen == png) {
        const QString file = messageService().exportFileName(this, tr("Export Timeline"), tr("PNG images (*.png)"),
                                                             QStringLiteral("timeline.png"));
        QString error;
        // An empty name ends the export without a message; a message appears only when writing
        // fails.
        if (!file.isEmpty() && !exportPng(file, &error)) messageService().exclamation(window(), error);
    }
}

bool CTimelineWnd::viewportEvent(QEvent* event) {
    // A scroll area receives its viewport's events here, with positions in viewport coordinates,
    // which are what toolTipAt expects.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool CTimelineWnd::exportPng(const QString& path, QString* error) {
    // Only the viewport is grabbed, so the image holds the visible part as painted, at its size on
    // the screen and without the scroll bars.
    return writeExportImage(path, viewport()->grab().toImage(), error);
}

// --- the panel --------------------------------------------------------------

CTimelinePanel::CTimelinePanel(QWidget* owner)
    : QDockWidget(QStringLiteral("Timeline"), owner),
      m_timeline(new CTimelineWnd),
      m_pathToggle(new QCheckBox(tr("Critical Path"))),
      m_info(new QLabel),
      m_infoScroll(new QScrollArea),
      m_notice(new QLabel) {
    // QMainWindow::saveState knows a dock by its object name, so a changed name would lose the
    // panel's saved place.
    setObjectName(QStringLiteral("TimelinePanel"));
    // The members created above without a parent are adopted by this widget through its layouts,
    // and the label by its scroll area, so Qt deletes them along with the panel.
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* controls = new QHBoxLayout;
    // Set before the signals are connected, so this does not call back into the timeline.
    m_pathToggle->setChecked(m_timeline->criticalPathShown());
    m_pathToggle->setToolTip(tr("Draw the chain of evaluations that settled last in the selected cycle (click a cycle)"));
    controls->addWidget(m_pathToggle);
    const auto zoomButton = [body](const QString& text, const QString& tip) {
        auto* button = new QToolButton(body);
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        return button;
    };
    QToolButton* zoomOut = zoomButton(QStringLiteral("\u2212"), tr("Zoom out (-, Ctrl+wheel)"));
    QToolButton* zoomIn = zoomButton(QStringLiteral("+"), tr("Zoom in (+, Ctrl+wheel)"));
    controls->addWidget(zoomOut);
    controls->addWidget(zoomIn);
    m_info->setObjectName(QStringLiteral("timelineInfo"));
    m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line, as wide as its text; the area scrolls it sideways. Its
    // height holds the line and the scroll bar whether or not the bar
    // shows, so the bar coming and going never moves the panel.
    m_infoScroll->setObjectName(QStringLiteral("timelineInfoScroll"));
    m_infoScroll->setFrameShape(QFrame::NoFrame);
    m_infoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_infoScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_infoScroll->setWidgetResizable(true);
    m_infoScroll->setWidget(m_info);
    m_infoScroll->setFixedHeight(m_info->fontMetrics().height() + 4 +
                                 m_infoScroll->horizontalScrollBar()->sizeHint().height());
    // The width hint is ignored, so a long text scrolls instead of forcing the panel wider; the
    // notice below gets the same treatment.
    m_infoScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    controls->addWidget(m_infoScroll, 1);
    layout->addLayout(controls);
    m_notice->setObjectName(QStringLiteral("timelineNotice"));
    m_notice->setStyleSheet(QStringLiteral("color: #c62828"));
    m_notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_notice->hide();
    layout->addWidget(m_notice);
    layout->addWidget(m_timeline, 1);
    setWidget(body);
    connect(m_pathToggle, &QCheckBox::toggled, m_timeline, &CTimelineWnd::setCriticalPathShown);
    connect(zoomIn, &QToolButton::clicked, m_timeline, &CTimelineWnd::zoomIn);
    connect(zoomOut, &QToolButton::clicked, m_timeline, &CTimelineWnd::zoomOut);
    connect(m_timeline, &CTimelineWnd::infoChanged, this, &CTimelinePanel::updateInfo);
    // No signal has come yet, so the texts are filled in once by hand.
    updateInfo();
}

void CTimelinePanel::updateInfo() {
    m_pathToggle->setChecked(m_timeline->criticalPathShown());
    QString info = m_timeline->selectionText();
    // Without a selection the line gives the warnings in view, if there are some, followed by the
    // hint. With no cycles recorded it stays empty, as there is nothing to click.
    if (info.isEmpty() && m_timeline->recorderShown() != nullptr && m_timeline->recorderShown()->cycleCount() > 0) {
        info = m_timeline->warningsInViewText();
        info += (info.isEmpty() ? QString() : QStringLiteral(" ")) + tr("Click a cycle to select it.");
    }
    m_info->setText(info);
    m_info->setToolTip(info);
    const TimelineRecorder* recorder = m_timeline->recorderShown();
    const QString notice = recorder != nullptr ? QString::fromStdString(recorder->historyNotice()) : QString();
    m_notice->setText(notice);
    m_notice->setToolTip(notice);
    // A hidden notice takes no room in the layout, so the timeline gets its space while there is
    // nothing to tell.
    m_notice->setVisible(!notice.isEmpty());
}

QString CTimelinePanel::infoText() const {
    return m_notice->text().isEmpty() ? m_info->text() : m_info->text() + QLatin1Char('\n') + m_notice->text();
}

}  // namespace velatrix::app
