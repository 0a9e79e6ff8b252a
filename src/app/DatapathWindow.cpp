/*
 * Draws a processor's datapath as a schematic that can be zoomed and dragged, lays the values of
 * one simulated moment over it, and wraps it in a dock panel that steps, plays and exports. The
 * panel takes a document's view as its source, builds the schematic when the source's machine is
 * another one, then pulls a frame and passes it to the drawing widget, which compares it with the
 * previous frame and repaints just the regions that differ. Geometry is kept in grid units;
 * m_origin and m_scale turn it into pixels and back. The panel owns the schematic and the widget
 * only points to it, so the widget must be given its new schematic, or null, before the old one is
 * destroyed. A schematic has to be set before a frame, because frames are indexed by its box ids.
 */
#include "app/DatapathWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/ExportFile.h"
#include "app/MessageService.h"
#include "app/Palette.h"
#include "app/VelatrixView.h"
#include "kernel/Processor.h"
#include "render/SchematicSvg.h"

namespace velatrix::app {

namespace {

namespace sch = velatrix::schematic;
using velatrix::trace::DatapathFrame;

constexpr double kSlotLabelSize = 0.55;
constexpr double kDueSize = 0.6;
constexpr double kHaloWidth = 0.7;
// Stage headings stay readable when the whole schematic is fitted into a
// small window: their band has room for a larger text.
constexpr double kMinHeaderPixels = 11.0;

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// An estimate from the fixed advance of a monospaced font, in the unit of `size`. It needs no
// painter or font metrics, so tags and labels can be laid out before anything is drawn.
double textWidth(std::size_t chars, double size) { return static_cast<double>(chars) * sch::kMonoAdvance * size; }

// Times 12 and 15 give "due 12,15". An empty list would give a bare "due", so layoutDueTags skips
// such boxes before it calls this.
std::string dueTag(const std::vector<std::int32_t>& due) {
    std::string tag = "due";
    for (std::size_t i = 0; i < due.size(); ++i) {
        tag += i == 0 ? ' ' : ',';
        tag += std::to_string(due[i]);
    }
    return tag;
}

// Due tags stay readable when the schematic is fitted into a small window:
// they grow (in grid units) as the zoom shrinks.
constexpr double kMinDuePixels = CDatapathWnd::kMinTextPixels;

// A due tag's rectangle for `tag` above a symbol's right end, as the SVG
// places it (scaled by `k` >= 1 at small zooms), `level` tags higher.
QRectF tagRect(const sch::Box& box, const std::string& tag, double k, int level = 0) {
    // The extra 0.4 * k is 0.2 * k of padding on either side of the text. At k = 1 the tag's top
    // is 1.0 above the box and its bottom 0.1 above it; at k = 2 the top is at 1.9 and the bottom
    // still at 0.1, so a tag grows upwards. A level moves it by 1.0 * k while it is 0.9 * k high,
    // which leaves a gap between two levels.
    const double tw = textWidth(tag.size(), kDueSize * k) + 0.4 * k;
    return {box.x + box.w - tw, box.y - 0.1 - 0.9 * k - level * 1.0 * k, tw, 0.9 * k};
}

// A shorter due tag: the first time only, "due 12+".
std::string shortDueTag(const std::vector<std::int32_t>& due) {
    // Times 12 and 15 give "due 12+". With a single time there is nothing to shorten and the
    // result equals dueTag's.
    return due.size() > 1 ? "due " + std::to_string(due.front()) + "+" : dueTag(due);
}

QRectF toQt(const sch::RectF& r) { return {r.x, r.y, r.w, r.h}; }

bool sameDue(const DatapathFrame& a, const DatapathFrame& b, std::size_t id) { return a.due[id] == b.due[id]; }

// A border lies halfway between two neighbouring columns: with column 0 ending at 20 and column 1
// starting at 24 it is at 22, both as the right end of band 0 and as the left end of band 1. The
// bands therefore cover the width without gaps or overlaps.
double stageBandLeft(const sch::Schematic& s, int k) {
    const auto& col = s.stages[static_cast<std::size_t>(k)];
    return k == 0 ? 0.0 : (s.stages[static_cast<std::size_t>(k - 1)].right + col.left) / 2;
}

double stageBandRight(const sch::Schematic& s, int k) {
    // The last band runs to the edge of the drawing, and the test on k keeps stages[k + 1] from
    // being read past the end.
    const auto& col = s.stages[static_cast<std::size_t>(k)];
    return k == sch::kStageCount - 1 ? s.width : (col.right + s.stages[static_cast<std::size_t>(k + 1)].left) / 2;
}

}  // namespace

// ---------------------------------------------------------------- the view

CDatapathWnd::CDatapathWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DatapathView"));
    // Without tracking, Qt delivers mouse moves only while a button is down, and the hover
    // highlight and hover text would not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to clear the background before painting, so paintEvent has to fill the exposed
    // area itself first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 120);
}

// Keeps the pointer without taking ownership; null leaves the widget with nothing to draw. The
// frame and the hovered net are dropped, since their indices refer to the previous schematic.
void CDatapathWnd::setSchematic(const sch::Schematic* schematic) {
    m_schematic = schematic;
    m_frame.reset();
    m_hoverNet = -1;
    m_netBounds.clear();
    m_boxBounds.clear();
    if (m_schematic != nullptr) {
        // Room for 12 characters, one more than the longest 32-bit decimal number, -2147483648,
        // has.
        const double room = textWidth(12, sch::kValueFontSize);
        for (const sch::Net& net : m_schematic->nets) {
            QRectF r;
            // A segment may run leftwards or upwards, which would give a rectangle of negative
            // size, hence normalized(). A horizontal or vertical segment has one side of zero, but
            // united() ignores a rectangle only when both are zero.
            for (const sch::Segment& seg : net.segments)
                r = r.united(QRectF(QPointF(seg.a.x, seg.a.y), QPointF(seg.b.x, seg.b.y)).normalized());
            // Covers the halo drawn under a changed wire. It also gives a single straight wire a
            // height and a width: QRectF::intersects is false for a rectangle without area, and
            // paintEvent would leave such a wire out.
            r.adjust(-kHaloWidth, -kHaloWidth, kHaloWidth, kHaloWidth);
            // The label's point is the text's baseline, so the rectangle starts 1.2 text sizes
            // above it and ends 0.4 below it, where descending letters reach.
            if (net.label)
                r = r.united(QRectF(net.label->at.x, net.label->at.y - sch::kValueFontSize * 1.2,
                                    std::max(net.label->width, room), sch::kValueFontSize * 1.6));
            m_netBounds.push_back(r);
        }
        // Appended in the order of the boxes but read by box id, so a box's id must be its index
        // in `boxes`.
        for (const sch::Box& box : m_schematic->boxes)
            m_boxBounds.push_back(toQt(box.footprint).adjusted(-0.3, -0.3, 0.3, 0.3));
    }
    // A new schematic usually has another size, so a widget still in fit mode is fitted again; a
    // zoom chosen by hand is kept.
    if (m_fitMode) fitToWindow();
    update();
}

// The index is not checked: callers pass a net of the current schematic.
QRectF CDatapathWnd::netBounds(int net) const { return m_netBounds[static_cast<std::size_t>(net)]; }

QRectF CDatapathWnd::boxBounds(int id) const {
    // A due tag lies above its box, outside the stored bounds. Joining it in makes the tag count
    // as part of the box for tooltips and for the visibility test in paintEvent.
    QRectF r = m_boxBounds[static_cast<std::size_t>(id)];
    if (const DueTag* tag = tagOf(id)) r = r.united(tag->rect.adjusted(-0.2, -0.2, 0.2, 0.2));
    return r;
}

// Places tags greedily in box order, so an earlier box gets its place first and a later one has to
// give way. The frame is a parameter rather than m_frame because setFrame lays out the next
// frame's tags while the old frame is still held.
std::vector<CDatapathWnd::DueTag> CDatapathWnd::layoutDueTags(const DatapathFrame& frame) const {
    std::vector<DueTag> tags;
    if (m_schematic == nullptr) return tags;
    const double k = tagScale();
    // Looks only at tags already placed; a tag may still lie over wires or symbols.
    const auto free = [&](const QRectF& r) {
        return std::none_of(tags.begin(), tags.end(), [&](const DueTag& t) { return t.rect.intersects(r); });
    };
    for (const sch::Box& box : m_schematic->boxes) {
        const auto& due = frame.due[static_cast<std::size_t>(box.id)];
        if (due.empty()) continue;
        // In its place whole, else shortened, else one or two tags higher;
        // left out (the tooltip says it) when there is no free place.
        const std::string full = dueTag(due);
        const std::string brief = shortDueTag(due);
        bool placed = false;
        // Tries the whole text and then the short one on each level before going higher, six
        // places at most. The inner break leaves just the loop over the texts; `placed` ends the
        // one over the levels.
        for (int level = 0; level <= 2 && !placed; ++level) {
            for (const std::string* text : {&full, &brief}) {
                const QRectF r = tagRect(box, *text, k, level);
                if (!free(r)) continue;
                tags.push_back({box.id, *text, r});
                placed = true;
                break;
            }
        }
    }
    return tags;
}

// The layout depends on the zoom through tagScale(), so it is cached with the scale it was made
// for and redone when that differs; -1 matches no scale and forces a new layout. The result is a
// copy, which lets setFrame keep the old tags while it replaces m_tags.
std::vector<CDatapathWnd::DueTag> CDatapathWnd::dueTags() const {
    if (!m_frame) return {};
    if (m_tagsScale != m_scale) {
        m_tags = layoutDueTags(*m_frame);
        m_tagsScale = m_scale;
    }
    return m_tags;
}

const CDatapathWnd::DueTag* CDatapathWnd::tagOf(int id) const {
    if (!m_frame) return nullptr;
    // Called for its side effect of bringing m_tags up to date. The pointer returned leads into
    // m_tags and holds until the next layout or frame.
    if (m_tagsScale != m_scale) dueTags();
    for (const DueTag& t : m_tags)
        if (t.id == id) return &t;
    return nullptr;
}

double CDatapathWnd::tagScale() const {
    // Where kDueSize * m_scale is only half of kMinDuePixels, the quotient is 2 and the text comes
    // out at the minimum again; where it is larger, the factor stays at 1. The text zoom
    // multiplies the result either way.
    return std::max(1.0, kMinDuePixels / (kDueSize * m_scale)) * m_textZoom;
}

// At text zoom 1 this is 11 + 8 = 19 pixels; at 1.5 it is 16.5 rounded to 17, plus 8 = 25.
int CDatapathWnd::stickyHeaderHeight() const { return static_cast<int>(std::lround(kMinHeaderPixels * m_textZoom)) + 8; }

void CDatapathWnd::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // The text zoom is the ratio of this widget's font to the application's default for it: 15
    // points against 10 give 1.5. pointSizeF() is negative for a font set in pixels, and then 1.0
    // is used.
    const double base = QApplication::font(this).pointSizeF();
    const double zoom = base > 0 && font().pointSizeF() > 0 ? font().pointSizeF() / base : 1.0;
    // A font change that leaves the size alone, such as another family, needs no new layout.
    if (std::abs(zoom - m_textZoom) < 1e-6) return;
    m_textZoom = zoom;
    m_tagsScale = -1;  // the due tags placed again at their new size
    update();
}

// Reads m_schematic without a test, so it may be called only while one is set; setFrame does so
// after having checked.
QRectF CDatapathWnd::headerBounds() const {
    return {0, 0, static_cast<double>(m_schematic->width), static_cast<double>(m_schematic->headerRows)};
}

// m_origin is the grid point at the widget's top left corner. With origin (10, 5) and scale 8,
// pixel (16, 8) is grid point (12, 6), and toWidget below turns that back into (16, 8).
QPointF CDatapathWnd::toGrid(QPointF p) const { return m_origin + p / m_scale; }
QPointF CDatapathWnd::toWidget(QPointF g) const { return (g - m_origin) * m_scale; }

QRect CDatapathWnd::widgetRect(const QRectF& g) const {
    const QRectF r(toWidget(g.topLeft()), toWidget(g.bottomRight()));
    // Text set with a minimum pixel size may reach past the grid's box.
    return r.toAlignedRect().adjusted(-3, -3, 3, 3);
}

// Takes the values away but keeps the schematic, which is then drawn with names and wires alone.
void CDatapathWnd::clearFrame() {
    m_frame.reset();
    m_tags.clear();
    m_tagsScale = -1;
    m_lastDirty = QRegion(rect());
    update();
}

void CDatapathWnd::setFrame(DatapathFrame f, velatrix::NumberFormat format) {
    // Comparing piece by piece needs two frames of the same shape and number format. Without an
    // earlier frame, after a format change or when the sizes differ, everything is repainted. The
    // order of the tests matters: m_frame and m_schematic are read only after they are known to be
    // there.
    const bool whole = !m_frame || m_schematic == nullptr || format != m_format ||
                       m_frame->outputs.size() != f.outputs.size() || f.outputs.size() < m_schematic->boxes.size();
    QRegion dirty;
    // The tags as they are and as they will be: a change in one may move
    // its neighbours'.
    const std::vector<DueTag> oldTags = dueTags();
    // Has to come before `f` is moved into m_frame further down.
    std::vector<DueTag> newTags = layoutDueTags(f);
    if (whole) {
        dirty = QRegion(rect());
    } else {
        const DatapathFrame& old = *m_frame;
        for (std::size_t n = 0; n < m_schematic->nets.size(); ++n) {
            const sch::Net& net = m_schematic->nets[n];
            // The changed mark is compared as well as the value: a wire that changed in the last
            // frame and holds its value in this one still has to lose its halo.
            if (old.value(net.from, net.slot) != f.value(net.from, net.slot) ||
                old.changedSlot(net.from, net.slot) != f.changedSlot(net.from, net.slot))
                dirty += widgetRect(netBounds(static_cast<int>(n)));
        }
        for (const sch::Box& box : m_schematic->boxes) {
            const auto id = static_cast<std::size_t>(box.id);
            // The outputs count only for a box that writes its slot values inside it; for others a
            // change shows on the wires alone.
            bool differs = !sameDue(old, f, id);
            if (!differs && velatrix::trace::showsSlotValues(box))
                differs = old.outputs[id] != f.outputs[id] || old.changed[id] != f.changed[id];
            if (!differs) continue;
            // The stored bounds are used rather than boxBounds(), since tags are compared on their
            // own below.
            dirty += widgetRect(m_boxBounds[id]);
        }
        // Both tags: the one to wipe and the one to draw.
        const auto same = [](const DueTag& a, const DueTag& b) {
            return a.id == b.id && a.text == b.text && a.rect == b.rect;
        };
        // A tag that moved or changed its text matches nothing on the other side, so its old and
        // its new rectangle are both marked. One that stayed exactly as it was is in neither
        // loop's result.
        for (const DueTag& t : oldTags)
            if (std::none_of(newTags.begin(), newTags.end(), [&](const DueTag& n) { return same(n, t); }))
                dirty += widgetRect(t.rect.adjusted(-0.2, -0.2, 0.2, 0.2));
        for (const DueTag& t : newTags)
            if (std::none_of(oldTags.begin(), oldTags.end(), [&](const DueTag& o) { return same(o, t); }))
                dirty += widgetRect(t.rect.adjusted(-0.2, -0.2, 0.2, 0.2));
        // One differing stage is enough, because the whole heading row is repainted. The headings
        // may be at their place in the grid or pinned to the window's top edge, so both areas are
        // marked; the extra pixel is the line under the pinned strip.
        for (std::size_t k = 0; k < f.stages.size(); ++k) {
            const auto& a = old.stages[k];
            const auto& b = f.stages[k];
            if (a.kind != b.kind || a.address != b.address || a.text != b.text) {
                dirty += widgetRect(headerBounds());
                dirty += QRect(0, 0, width(), stickyHeaderHeight() + 1);
                break;
            }
        }
    }
    // Moved only now, after the last comparison with the old frame. m_tagsScale is set along with
    // the tags so that the next paint does not lay them out again.
    m_frame = std::move(f);
    m_format = format;
    m_tags = std::move(newTags);
    m_tagsScale = m_scale;
    m_lastDirty = dirty;
    if (!dirty.isEmpty()) update(dirty);
}

QString CDatapathWnd::netValueText(int net) const {
    // Empty for an index out of range or without a frame; netLabelText relies on that as its own
    // range check.
    if (!m_frame || m_schematic == nullptr || net < 0 || static_cast<std::size_t>(net) >= m_schematic->nets.size())
        return {};
    const sch::Net& n = m_schematic->nets[static_cast<std::size_t>(net)];
    return fromStd(velatrix::trace::formatValue(m_frame->value(n.from, n.slot), m_format));
}

QString CDatapathWnd::netLabelText(int net) const {
    QString text = netValueText(net);
    // An empty text also means that `net` may be invalid, so this return must precede the access
    // to `nets` below.
    if (text.isEmpty() || m_format != velatrix::NumberFormat::Binary) return text;
    const sch::Net& n = m_schematic->nets[static_cast<std::size_t>(net)];
    // A 32-digit binary number on a label with room for 12 characters is written in hexadecimal
    // instead. Other formats are left as they are, and netLabelShown then hides a text that is
    // still too wide.
    if (n.label && textWidth(static_cast<std::size_t>(text.size()), sch::kValueFontSize) > n.label->width)
        text = fromStd(velatrix::trace::formatValue(m_frame->value(n.from, n.slot), velatrix::NumberFormat::Hexadecimal));
    return text;
}

bool CDatapathWnd::netLabelShown(int net) const {
    if (!m_frame || m_schematic == nullptr || net < 0 || static_cast<std::size_t>(net) >= m_schematic->nets.size())
        return false;
    const sch::Net& n = m_schematic->nets[static_cast<std::size_t>(net)];
    // A net from a box that shows its slot values has no label of its own, since the same number
    // already stands in the box.
    if (!n.label || velatrix::trace::showsSlotValues(m_schematic->boxes[static_cast<std::size_t>(n.from)])) return false;
    return textWidth(static_cast<std::size_t>(netLabelText(net).size()), sch::kValueFontSize) <= n.label->width;
}

// Takes a point in grid units. Wires are tried before boxes, so a wire close to a symbol's edge
// wins; the first box that contains the point is used otherwise.
QString CDatapathWnd::toolTipAt(QPointF g) const {
    if (m_schematic == nullptr) return {};
    // A wire is hit within 4 pixels but at least 0.6 grid units: at scale 4 that is 1 unit, at
    // scale 20 it is 0.6 units, or 12 pixels.
    const double tolerance = std::max(0.6, 4.0 / m_scale);
    const int net = sch::netAt(*m_schematic, sch::PointF{g.x(), g.y()}, tolerance);
    if (net >= 0) {
        const sch::Net& n = m_schematic->nets[static_cast<std::size_t>(net)];
        QString text = QStringLiteral("%1 output %2")
                           .arg(fromStd(m_schematic->boxes[static_cast<std::size_t>(n.from)].name))
                           .arg(n.slot);
        // Without a frame just the name of the output can be told; what follows reads m_frame.
        if (!m_frame) return text;
        text += QStringLiteral(" = ") + netValueText(net);
        if (n.control)
            text += m_frame->value(n.from, n.slot) != 0 ? QStringLiteral(" (control line, active)")
                                                       : QStringLiteral(" (control line, 0)");
        if (m_frame->changedSlot(n.from, n.slot))
            text += m_frame->nanosecond == 0 ? QStringLiteral(", changed at the clock edge")
                                             : QStringLiteral(", changed in this nanosecond");
        return text;
    }
    for (const sch::Box& box : m_schematic->boxes) {
        if (!boxBounds(box.id).contains(g)) continue;
        QString text = fromStd(box.name);
        if (m_frame) {
            const auto& due = m_frame->due[static_cast<std::size_t>(box.id)];
            QStringList times;
            for (const std::int32_t t : due) times << QString::number(t);
            if (!due.empty()) text += QStringLiteral(": evaluation pending at %1 ns").arg(times.join(QStringLiteral(", ")));
        }
        return text;
    }
    return {};
}

void CDatapathWnd::setZoom(double scale, QPointF anchor) {
    scale = std::clamp(scale, kMinZoom, kMaxZoom);
    // Taken with the old scale, so that the grid point under the anchor stays where it is. With
    // origin 0, scale 10 and the anchor at pixel 100 that point is 10; at scale 20 the origin
    // becomes 10 - 100 / 20 = 5, and (10 - 5) * 20 is 100 again.
    const QPointF g = toGrid(anchor);
    m_scale = scale;
    m_origin = g - anchor / m_scale;
    // From here on a resize leaves the zoom alone, until fitToWindow is called again.
    m_fitMode = false;
    update();
}

void CDatapathWnd::zoomBy(double factor) { setZoom(m_scale * factor, QPointF(width() / 2.0, height() / 2.0)); }

void CDatapathWnd::fitToWindow() {
    // Set before the early return: a fit asked for without a schematic or a size is made up for by
    // setSchematic or resizeEvent.
    m_fitMode = true;
    if (m_schematic == nullptr || width() <= 0 || height() <= 0) return;
    const double w = m_schematic->width + 2.0;
    const double h = m_schematic->height + 2.0;
    // The tighter direction decides. A schematic of 98 by 48 units counts as 100 by 50; in a
    // window of 1000 by 600 pixels the scale is min(10, 12) = 10, if the limits allow it. The
    // origin is then (-1, -6), which leaves 60 pixels above the drawing and 60 below.
    m_scale = std::clamp(std::min(width() / w, height() / h), kMinZoom, kMaxZoom);
    // Centred, with a grid unit of margin.
    m_origin = QPointF(-1.0 - (width() / m_scale - w) / 2, -1.0 - (height() / m_scale - h) / 2);
    update();
}

void CDatapathWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_fitMode) fitToWindow();
}

void CDatapathWnd::wheelEvent(QWheelEvent* event) {
    const QPoint steps = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120, so it zooms by 1.15 and two at once by 1.15 * 1.15; the finer
        // steps of a touchpad give a matching fraction. The point under the pointer stays in
        // place.
        if (steps.y() != 0) setZoom(m_scale * std::pow(1.15, steps.y() / 120.0), event->position());
    } else {
        // Scrolls: up and down, sideways with Shift or a sideways wheel.
        QPointF by(steps.x(), steps.y());
        if (event->modifiers() & Qt::ShiftModifier) by = QPointF(by.y(), by.x());
        // Half the angle is taken as pixels, 60 for a notch, and divided by the scale to get grid
        // units. Turning the wheel up is positive and lowers the origin, which brings the part
        // above into view.
        m_origin -= by / 2.0 / m_scale;
        m_fitMode = false;
        update();
    }
    event->accept();
}

void CDatapathWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragFrom = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void CDatapathWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_dragging) {
        const QPoint by = at - m_dragFrom;
        // Advanced on each move, so the next event adds just its own distance.
        m_dragFrom = at;
        if (!by.isNull()) {
            // Subtracted so that the drawing follows the hand: dragging right lowers the origin.
            m_origin -= QPointF(by) / m_scale;
            m_fitMode = false;
            update();  // not scroll(): the stage headings may stay at the top
        }
        // While dragging, the hovered net and the hover text stay as they were.
        return;
    }
    if (m_schematic == nullptr) return;
    const QPointF g = toGrid(at);
    // Uses the same tolerance as toolTipAt, so the wire highlighted is the one the text describes.
    setHoverNet(sch::netAt(*m_schematic, sch::PointF{g.x(), g.y()}, std::max(0.6, 4.0 / m_scale)));
    Q_EMIT hoverText(toolTipAt(g));
}

void CDatapathWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void CDatapathWnd::leaveEvent(QEvent* event) {
    setHoverNet(-1);
    Q_EMIT hoverText(QString());
    QWidget::leaveEvent(event);
}

void CDatapathWnd::setHoverNet(int net) {
    if (net == m_hoverNet) return;
    // The old wire's area has to be marked before m_hoverNet is overwritten. Repainting two wires
    // rather than the widget keeps pointer moves cheap.
    if (m_hoverNet >= 0) update(widgetRect(netBounds(m_hoverNet)));
    m_hoverNet = net;
    if (m_hoverNet >= 0) update(widgetRect(netBounds(m_hoverNet)));
}

bool CDatapathWnd::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(toGrid(help->pos()));
        // Over an empty place a tip still open from the previous spot is taken down.
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void CDatapathWnd::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Zoom &In"), this, [this] { zoomBy(1.25); });
    menu.addAction(QStringLiteral("Zoom &Out"), this, [this] { zoomBy(1 / 1.25); });
    menu.addAction(QStringLiteral("&Fit to Window"), this, &CDatapathWnd::fitToWindow);
    menu.addSeparator();
    QAction* svg = menu.addAction(QStringLiteral("Export &SVG..."), this, [this] { Q_EMIT exportRequested(true); });
    QAction* png = menu.addAction(QStringLiteral("Export &PNG..."), this, [this] { Q_EMIT exportRequested(false); });
    // The SVG is written from the frame's values and fails without one; the PNG is a picture of
    // the widget and needs just a schematic. The panel asks for the file name, so the menu only
    // emits a signal.
    svg->setEnabled(m_frame.has_value());
    png->setEnabled(m_schematic != nullptr);
    menu.exec(event->globalPos());
}

void CDatapathWnd::paintEvent(QPaintEvent* event) {
    // Painting goes from back to front: stage bands, halos, wires, symbols, constants, wire values
    // and finally the headings, and a later step may cover an earlier one. m_drawn starts empty on
    // each paint, so after a partial repaint it lists just the texts drawn in that one.
    m_drawn.clear();
    // The colours of the window's palette; a light one gives those of the
    // SVG writer, so that an export looks like the panel.
    const QColor kBackground = colour(Colour::Background, this);
    const QColor kInk = colour(Colour::Ink, this);
    const QColor kOutline = colour(Colour::Outline, this);
    const QColor kActive = colour(Colour::ActiveControl, this);
    const QColor kInactive = colour(Colour::InactiveControl, this);
    const QColor kHalo = colour(Colour::ChangedWire, this);
    const QColor kValue = colour(Colour::WireValue, this);
    const QColor kChangedValue = colour(Colour::ChangedValue, this);
    const QColor kSlotLabel = colour(Colour::SlotLabel, this);
    const QColor kUnitFill = colour(Colour::UnitFill, this);
    const QColor kRegFill = colour(Colour::RegisterFill, this);
    const QColor kBand0 = colour(Colour::DatapathBand, this);
    const QColor kHover = colour(Colour::Hover, this);
    QPainter p(this);
    // Fills the exposed area because the widget is declared opaque; otherwise old pixels would
    // remain.
    p.fillRect(event->rect(), kBackground);
    if (m_schematic == nullptr) {
        p.setPen(kInk);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No datapath to show: open a document."));
        return;
    }
    const sch::Schematic& s = *m_schematic;
    // QRect's bottomRight() is the last pixel inside, 99 for a width of 100, so one is added to
    // reach the true edge.
    const QRectF exposed(toGrid(event->rect().topLeft()), toGrid(event->rect().bottomRight() + QPoint(1, 1)));
    p.setRenderHint(QPainter::Antialiasing);
    // The same mapping as toWidget(), in matrix form. Shapes are drawn under it in grid units, and
    // it is reset before text, whose position and size are computed in pixels.
    const QTransform world(m_scale, 0, 0, m_scale, -m_origin.x() * m_scale, -m_origin.y() * m_scale);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    // Text is set in widget pixels, so it stays crisp at every zoom.
    using Kind = DrawnText::Kind;
    // `size` in grid units; with `zoomed`, the size is one View > Zoom made
    // already (the headings' and due tags').
    const auto text = [&](Kind kind, QPointF at, sch::Anchor anchor, const QString& t, double size, const QColor& colour,
                          bool bold = false, double minPixels = 0, bool zoomed = false) {
        // `minPixels` is a floor applied before the text zoom. With `zoomed` the caller has
        // already multiplied by the zoom, and doing it again would enlarge the text twice.
        const double unzoomed = std::max(size * m_scale, minPixels);
        const double px = zoomed ? unzoomed : unzoomed * m_textZoom;
        // The tiny allowance matters for due tags: tagScale() sizes them to exactly this limit in
        // a small window, and a rounding error below it would make them disappear.
        if (px < kMinTextPixels * m_textZoom - 1e-9) return;  // too small to read: left out
        QFont f = mono;
        // Fonts take whole pixels, and setPixelSize needs a size above zero.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
        f.setBold(bold);
        p.setFont(f);
        p.setPen(colour);
        const QPointF w = toWidget(at);
        const QFontMetricsF fm(f);
        const double width = fm.horizontalAdvance(t);
        const double x = anchor == sch::Anchor::Start ? w.x() : anchor == sch::Anchor::Middle ? w.x() - width / 2 : w.x() - width;
        p.drawText(QPointF(x, w.y()), t);
        // The point is a baseline, so the recorded rectangle starts one ascent above it. `px` is
        // the size before rounding.
        m_drawn.push_back({kind, t, px, QRectF(x, w.y() - fm.ascent(), width, fm.height())});
    };
    const auto pen = [&](const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine) {
        // The width is converted to pixels here and the pen made cosmetic, so the world transform
        // does not scale it a second time. It is at least one pixel: 0.12 units at scale 5 would
        // be 0.6, and thin lines would fade.
        QPen pn(colour, std::max(1.0, width * m_scale), style, Qt::FlatCap, Qt::RoundJoin);
        pn.setCosmetic(true);
        return pn;
    };

    // Stage bands (their instructions come last, over everything).
    for (int k = 0; k < sch::kStageCount; ++k) {
        const double left = stageBandLeft(s, k);
        const double right = stageBandRight(s, k);
        p.setTransform(world);
        p.fillRect(QRectF(left, 0, right - left, s.height), k % 2 == 0 ? kBand0 : kBackground);
        p.resetTransform();
    }

    // Wires: the changed ones' underlay first, then every net.
    const auto netVisible = [&](std::size_t n) { return exposed.intersects(m_netBounds[n]); };
    const auto pathOf = [](const sch::Net& net) {
        QPainterPath path;
        // Each segment is a subpath of its own, since a net may branch and its segments need not
        // follow on from each other.
        for (const sch::Segment& seg : net.segments) {
            path.moveTo(seg.a.x, seg.a.y);
            path.lineTo(seg.b.x, seg.b.y);
        }
        return path;
    };
    p.setTransform(world);
    // The halos of all changed nets are drawn before the first wire, so that one net's halo does
    // not cover another net's line.
    if (m_frame) {
        for (std::size_t n = 0; n < s.nets.size(); ++n) {
            const sch::Net& net = s.nets[n];
            if (!netVisible(n) || !m_frame->changedSlot(net.from, net.slot)) continue;
            QPen halo = pen(kHalo, kHaloWidth);
            // Segments are separate subpaths, so the pen's round join does not fill the corner
            // where two meet; round ends do.
            halo.setCapStyle(Qt::RoundCap);
            p.setPen(halo);
            p.setBrush(Qt::NoBrush);
            p.drawPath(pathOf(net));
        }
    }
    for (std::size_t n = 0; n < s.nets.size(); ++n) {
        if (!netVisible(n)) continue;
        const sch::Net& net = s.nets[n];
        // Without a frame no net counts as active, and control lines are drawn thin and dashed.
        const bool active = m_frame && m_frame->value(net.from, net.slot) != 0;
        QColor colour = kInk;
        double width = 0.12;
        Qt::PenStyle style = Qt::SolidLine;
        if (net.control) {
            colour = active ? kActive : kInactive;
            width = active ? 0.22 : 0.12;
            style = active ? Qt::SolidLine : Qt::DashLine;
        }
        // Comes after the control styling so that hovering overrides colour and dash, while an
        // already thicker line would keep its width.
        if (static_cast<int>(n) == m_hoverNet) {
            colour = kHover;
            width = std::max(width, 0.3);
            style = Qt::SolidLine;
        }
        p.setPen(pen(colour, width, style));
        p.setBrush(Qt::NoBrush);
        p.drawPath(pathOf(net));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (const sch::Point& j : net.junctions) p.drawEllipse(QPointF(j.x, j.y), 0.3, 0.3);
    }

    // Symbols, their names, the registers' values and the due tags.
    for (const sch::Box& box : s.boxes) {
        // The bounds include the due tag. With the symbol's alone, a repaint of just the tag's
        // area would skip the box and leave the tag wiped.
        if (!exposed.intersects(boxBounds(box.id))) continue;
        const bool slots = velatrix::trace::showsSlotValues(box);
        p.setTransform(world);
        p.setPen(pen(kOutline, 0.12));
        p.setBrush(box.symbol == sch::Symbol::Unit ? kUnitFill : slots ? kRegFill : kBackground);
        if (box.symbol == sch::Symbol::Mux || box.symbol == sch::Symbol::Alu) {
            QPolygonF outline;
            for (const sch::PointF& q : box.outline) outline << QPointF(q.x, q.y);
            p.drawPolygon(outline);
        } else if (box.symbol == sch::Symbol::Unit) {
            p.drawRoundedRect(QRectF(box.x, box.y, box.w, box.h), 1, 1);
        } else {
            p.drawRect(QRectF(box.x, box.y, box.w, box.h));
        }
        // A pin whose tip lies on its own point has no stub to draw; the small limit takes care of
        // rounding in the coordinates.
        for (const sch::Pin& pin : box.pins)
            if (std::abs(pin.tip.x - pin.at.x) + std::abs(pin.tip.y - pin.at.y) > 1e-6)
                p.drawLine(QPointF(pin.at.x, pin.at.y), QPointF(pin.tip.x, pin.tip.y));
        p.resetTransform();
        text(Kind::Name, QPointF(box.nameAt.x, box.nameAt.y), box.nameAnchor, fromStd(box.name), sch::kNameFontSize, kInk);
        if (!m_frame) continue;
        if (slots) {
            for (const sch::Pin& pin : box.pins) {
                // Inputs show no value in the box; their values stand with the output that drives
                // them.
                if (pin.input) continue;
                const std::string label = velatrix::trace::slotLabel(box.name, pin.slot);
                // A slot whose label merely repeats the box's name, or has none, gets its value
                // without a label.
                const bool labelled = !label.empty() && label != box.name;
                if (labelled)
                    text(Kind::SlotLabel, QPointF(box.x + 0.3, pin.at.y - 0.3), sch::Anchor::Start, fromStd(label),
                         kSlotLabelSize, kSlotLabel);
                const bool changed = m_frame->changedSlot(box.id, pin.slot);
                // A binary value longer than the box has room for, beside
                // its slot's name, is written in hex.
                const std::int32_t v = m_frame->value(box.id, pin.slot);
                std::string value = velatrix::trace::formatValue(v, m_format);
                // The margins are 0.3 on each side, plus 0.3 between label and value. A box 12
                // wide with a label of 3 has 12 - 0.6 - 3.3 = 8.1 left.
                const double room = box.w - 0.6 - (labelled ? textWidth(label.size(), kSlotLabelSize) + 0.3 : 0.0);
                if (m_format == velatrix::NumberFormat::Binary && textWidth(value.size(), sch::kValueFontSize) > room)
                    value = velatrix::trace::formatValue(v, velatrix::NumberFormat::Hexadecimal);
                text(Kind::Value, QPointF(box.x + box.w - 0.3, pin.at.y - 0.3), sch::Anchor::End, fromStd(value),
                     sch::kValueFontSize, changed ? kChangedValue : kInk, changed);
            }
        }
        if (const DueTag* due = tagOf(box.id)) {
            // The same factor the tag was laid out with, because tagOf() has just brought the
            // layout to the current scale. The text starts 0.2 * k from the left, half of the
            // padding in tagRect.
            const double k = tagScale();
            const QRectF tag = due->rect;
            p.setTransform(world);
            p.setPen(Qt::NoPen);
            p.setBrush(colour(Colour::DueTag, this));
            p.drawRoundedRect(tag, 0.3 * k, 0.3 * k);
            p.resetTransform();
            text(Kind::Due, QPointF(tag.x() + 0.2 * k, tag.y() + 0.68 * k), sch::Anchor::Start, fromStd(due->text),
                 kDueSize * k, colour(Colour::DueTagInk, this), false, 0, true);
        }
    }

    // Inputs tied to constants, and the values on the wires.
    for (const sch::Constant& c : s.constants) {
        const QPointF at(c.textAt.x, c.textAt.y);
        if (!exposed.contains(at)) continue;
        const sch::Box& box = s.boxes[static_cast<std::size_t>(c.to)];
        // Dereferenced without a test, so a constant must name an input slot its box has a pin
        // for.
        const sch::Pin& pin = *box.pin(true, c.slot);
        // The line's other end is one unit outside the pin, away from the box: for a pin at (10,
        // 5) on the left side that is (9, 5).
        const double sx = pin.at.x + (pin.side == sch::Side::Left ? -1.0 : pin.side == sch::Side::Right ? 1.0 : 0.0);
        const double sy = pin.at.y + (pin.side == sch::Side::Top ? -1.0 : pin.side == sch::Side::Bottom ? 1.0 : 0.0);
        p.setTransform(world);
        p.setPen(pen(kOutline, 0.12));
        p.drawLine(QPointF(c.pin.x, c.pin.y), QPointF(sx, sy));
        p.resetTransform();
        text(Kind::Constant, at, c.anchor, QString::number(c.value), sch::kValueFontSize, kInk);
    }
    p.resetTransform();
    // The values on the wires and the headings need a frame; the plain schematic is complete here.
    if (!m_frame) return;
    for (std::size_t n = 0; n < s.nets.size(); ++n) {
        // Drawn after the symbols, so that a value is not hidden by a box.
        if (!netVisible(n) || !netLabelShown(static_cast<int>(n))) continue;
        const sch::Net& net = s.nets[n];
        text(Kind::WireValue, QPointF(net.label->at.x, net.label->at.y), sch::Anchor::Start,
             netLabelText(static_cast<int>(n)), sch::kValueFontSize, kValue);
    }

    // The instruction in each stage above its column. Zoomed in so far that
    // the header rows are above the window, they stay at its top edge.
    const double baseline = std::max(1.5, s.headerRows - 1.8);
    // With text zoom 1 the limit is 19 - 3 = 16 pixels. For 4 header rows the baseline is 2.2,
    // which at scale 10 lies at pixel 22 and stays in the grid; scrolled down by one unit it is at
    // 12 and the headings are pinned.
    const bool pinned = toWidget(QPointF(0, baseline)).y() < stickyHeaderHeight() - 3;
    if (pinned) {
        QColor veil = kBackground;
        // Slightly transparent, so that the drawing remains faintly visible under the strip.
        veil.setAlpha(230);
        p.fillRect(QRect(0, 0, width(), stickyHeaderHeight()), veil);
        p.setPen(kInactive);
        p.drawLine(0, stickyHeaderHeight(), width(), stickyHeaderHeight());
    }
    for (int k = 0; k < sch::kStageCount; ++k) {
        const double left = stageBandLeft(s, k);
        const double right = stageBandRight(s, k);
        const sch::Stage stage = s.stages[static_cast<std::size_t>(k)].stage;
        QString heading = fromStd(velatrix::trace::stageHeader(stage, m_frame->stages[static_cast<std::size_t>(k)]));
        // Each heading is clipped to its own band, and restore() at the end of the pass lifts that
        // clip; otherwise the next one would be cut to the overlap of both.
        p.save();
        const double x0 = toWidget(QPointF(left, 0)).x();
        const double x1 = toWidget(QPointF(right, 0)).x();
        // A band cut by the window's left edge has its heading at the edge.
        QPointF at(std::max(left + 1, toGrid(QPointF(4, 0)).x()), baseline);
        if (pinned) {
            p.setClipRect(QRectF(x0, 0, x1 - x0, stickyHeaderHeight()), Qt::IntersectClip);
            // Five pixels above the strip's lower edge, converted to grid units because text()
            // converts it back.
            at.setY(toGrid(QPointF(0, stickyHeaderHeight() - 5)).y());
        } else {
            p.setClipRect(QRectF(QPointF(x0, 0), toWidget(QPointF(right, s.headerRows))), Qt::IntersectClip);
        }
        // As large as it is set (never smaller than kMinHeaderPixels) while
        // the band has room; then smaller, down to the smallest text; then
        // shortened at its end, keeping at least the stage's name.
        // A band cut by the window's right edge has room up to the edge.
        const double room = std::min(x1 - 0.5 * m_scale, width() - 2.0) - toWidget(at).x();
        // The pinned strip has a fixed height made for the minimum size, so headings there do not
        // grow with the zoom as those in the grid do.
        const double wanted =
            (pinned ? kMinHeaderPixels : std::max(sch::kHeaderFontSize * m_scale, kMinHeaderPixels)) * m_textZoom;
        QFont f = mono;
        f.setBold(true);
        const auto widthAt = [&](int pixels, const QString& t) {
            f.setPixelSize(pixels);
            return QFontMetricsF(f).horizontalAdvance(t);
        };
        // Rounded up: a size rounded down could fall below the limit in text(), which would then
        // leave the heading out.
        const int smallest = static_cast<int>(std::ceil(kMinTextPixels * m_textZoom));
        int px = static_cast<int>(std::lround(wanted));
        while (px > smallest && widthAt(px, heading) > room) --px;
        // Still too wide at the size the loop ended with, so the text itself has to be cut.
        if (widthAt(px, heading) > room) {
            const QString name = QString::fromLatin1(velatrix::schematic::stageName(stage));
            f.setPixelSize(px);
            heading = QFontMetricsF(f).elidedText(heading, Qt::ElideRight, room);
            // Cutting may eat into the stage's name: "I…" for a stage named ID tells nothing. The
            // bare name is used then, and if even that has no room the heading is left out.
            if (!heading.startsWith(name)) heading = widthAt(px, name) <= room ? name : QString();
        }
        // text() multiplies by m_scale, so the pixel size is divided by it first: 14 pixels at
        // scale 7 go in as 2 units. The text zoom is already in `px`, hence the last argument.
        if (!heading.isEmpty())
            text(Kind::Heading, at, sch::Anchor::Start, heading, px / m_scale, kInk, true, 0, true);
        p.restore();
    }
}

bool CDatapathWnd::exportSvg(const QString& path, QString* error) const {
    // `error` may be null; a caller that passes one gets the reason.
    if (m_schematic == nullptr || !m_frame) {
        if (error != nullptr) *error = tr("There is no datapath frame to export.");
        return false;
    }
    velatrix::trace::SvgOptions options;
    options.numbers = m_format;
    // Written from the schematic and the frame and not from the screen, so neither zoom nor
    // position has an influence.
    const std::string svg = velatrix::trace::schematicSvg(*m_schematic, *m_frame, options);
    return writeExportFile(path, svg, error);
}

bool CDatapathWnd::exportPng(const QString& path, QString* error) {
    // A picture of the widget as it is now, at its present zoom and position. grab() runs
    // paintEvent, which refills m_drawn, so this method is not const.
    return writeExportImage(path, grab().toImage(), error);
}

// ---------------------------------------------------------------- the panel

CDatapathPanel::CDatapathPanel(QWidget* owner)
    : QDockWidget(QStringLiteral("Datapath"), owner), m_view(new CDatapathWnd) {
    setObjectName(QStringLiteral("DatapathPanel"));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new QToolBar(body);
    m_bar->setObjectName(QStringLiteral("DatapathToolBar"));
    m_bar->setIconSize(QSize(16, 16));
    m_step = m_bar->addAction(QStringLiteral("Step 1 ns"), this, [this] { stepNanosecond(); });
    m_step->setToolTip(QStringLiteral("Run one nanosecond of clock"));
    m_play = m_bar->addAction(QStringLiteral("Play"));
    m_play->setCheckable(true);
    m_play->setToolTip(QStringLiteral("Run nanoseconds at the rate chosen, until paused"));
    // triggered is emitted for the user's click but not for setChecked(), so play() and pause()
    // can set the button's state without calling each other again.
    connect(m_play, &QAction::triggered, this, [this](bool on) { on ? play() : pause(); });
    fitPlayButton();
    m_rate = new QSpinBox(m_bar);
    m_rate->setObjectName(QStringLiteral("DatapathRate"));
    m_rate->setAccessibleName(QStringLiteral("Play rate"));
    // The lower limit keeps 1000 / rate() from dividing by zero; the interval runs from 1000 ms at
    // 1 to 50 ms at 20.
    m_rate->setRange(1, 20);
    m_rate->setValue(2);
    m_rate->setSuffix(QStringLiteral(" ns/s"));
    m_rate->setToolTip(QStringLiteral("Nanoseconds a second while playing"));
    m_bar->addWidget(m_rate);
    m_bar->addSeparator();
    m_bar->addAction(QStringLiteral("Zoom In"), m_view, [this] { m_view->zoomBy(1.25); });
    m_bar->addAction(QStringLiteral("Zoom Out"), m_view, [this] { m_view->zoomBy(1 / 1.25); });
    m_bar->addAction(QStringLiteral("Fit"), m_view, &CDatapathWnd::fitToWindow);
    m_bar->addSeparator();
    m_bar->addAction(QStringLiteral("Export SVG..."), this, [this] { exportFile(true); });
    m_bar->addAction(QStringLiteral("Export PNG..."), this, [this] { exportFile(false); });
    column->addWidget(m_bar);
    // The moment the stage strip below shows, named as the editor's badges
    // and the Pipeline Registers captions name it, on a line of its own
    // right above the strip (a toolbar item would go into the overflow menu
    // when zoomed).
    m_moment = new QLabel(body);
    m_moment->setObjectName(QStringLiteral("DatapathMoment"));
    m_moment->setToolTip(QStringLiteral("The moment the stage strip below shows: where each instruction is now"));
    m_moment->setContentsMargins(4, 1, 4, 1);
    m_moment->hide();
    column->addWidget(m_moment);
    // The view was created without a parent; the layout places it in `body`, which then owns it.
    // The stretch gives it all the height the other rows leave.
    column->addWidget(m_view, 1);
    auto* status = new QHBoxLayout;
    status->setContentsMargins(4, 2, 4, 2);
    m_caption = new QLabel(body);
    m_hover = new QLabel(body);
    m_hover->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(m_caption);
    status->addWidget(m_hover, 1);
    column->addLayout(status);
    setWidget(body);

    // tick() starts the timer again after each step, so slow steps do not pile up and a new rate
    // applies from the next interval on.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CDatapathPanel::tick);
    connect(m_view, &CDatapathWnd::hoverText, m_hover, &QLabel::setText);
    connect(m_view, &CDatapathWnd::exportRequested, this, &CDatapathPanel::exportFile);
    connect(this, &QDockWidget::visibilityChanged, this, &CDatapathPanel::onVisibility);
}

CDatapathPanel::~CDatapathPanel() {
    m_timer.stop();
    // The source outlives the panel here, so it is told that nobody watches its datapath any more.
    if (m_source != nullptr) m_source->watchDatapath(false);
}

void CDatapathPanel::setSource(CVelatrixView* source) {
    // A call with the same source skips this part but still goes on below, where a changed machine
    // or a new frame is picked up.
    if (source != m_source) {
        pause();
        if (m_source != nullptr) {
            // Cuts every connection from the old source to this panel; otherwise a change in that
            // document would stop a play of the new one.
            disconnect(m_source, nullptr, this, nullptr);
            m_source->watchDatapath(false);
        }
        m_source = source;
        if (m_source != nullptr)
            connect(m_source, &CVelatrixView::simulatorStateChanged, this, &CDatapathPanel::onSourceChanged);
    }
    // Hidden, it draws nothing; shown, it asks its source again (onVisibility).
    if (!isVisible()) return;
    // The drawing is the running machine's (its layout table): built again
    // when the source runs another machine than the one drawn, as after a
    // Load that took up a machine change, or another document's.
    if (m_source != nullptr && &m_source->session().machine() != m_schematicMachine) {
        // Machines are compared by address. It is remembered before the build, so a machine whose
        // schematic fails is not tried again on each call.
        m_schematicMachine = &m_source->session().machine();
        m_schematicError.clear();
        // The view must let go of the old schematic before reset() destroys it.
        m_view->setSchematic(nullptr);
        m_schematic.reset();
        try {
            m_schematic = std::make_unique<velatrix::schematic::Schematic>(
                velatrix::schematic::buildSchematic(m_source->processor(), m_source->session().layout()));
        } catch (const std::exception& e) {
            // The message is kept for refresh(), which shows it as the caption; m_schematic stays
            // null and the view has nothing to draw.
            m_schematicError = QString::fromUtf8(e.what());
        }
        m_view->setSchematic(m_schematic.get());
    }
    refresh();
}

CVelatrixView* CDatapathPanel::source() const { return m_source.data(); }
QString CDatapathPanel::momentShown() const { return m_moment->text(); }

void CDatapathPanel::refresh() {
    // Reached with no source or after a failed build. m_schematicError is empty when no build has
    // failed, and the caption is then blank.
    if (m_source == nullptr || !m_schematic) {
        m_view->clearFrame();
        m_caption->setText(m_schematicError);
        m_moment->clear();
        m_moment->hide();
        return;
    }
    velatrix::trace::DatapathFrame f = m_source->datapathFrame();
    // The caption and the moment are made from `f` before it is moved into the view at the end.
    m_caption->setText(fromStd(velatrix::trace::frameCaption(f, true)));
    // A negative count means that no program is loaded; a loaded program of zero words still
    // counts.
    const bool loaded = m_source->session().loadedWords() >= 0;
    m_moment->setText(loaded ? fromStd(velatrix::trace::stripLabel(f)) : QString());
    m_moment->setVisible(loaded);
    m_view->setFrame(std::move(f), m_source->numberFormat());
}

bool CDatapathPanel::stepNanosecond() {
    if (m_source == nullptr) return false;
    // The source may report its change while the step is running. The flag tells onSourceChanged
    // that the panel caused it, so a play is not stopped by its own step.
    m_ownStep = true;
    const bool ran = m_source->stepNanosecond();
    m_ownStep = false;
    return ran;
}

int CDatapathPanel::rate() const { return m_rate->value(); }
// The spin box limits the value to its range, so 50 becomes 20.
void CDatapathPanel::setRate(int nanosecondsPerSecond) { m_rate->setValue(nanosecondsPerSecond); }

void CDatapathPanel::play() {
    if (m_source == nullptr) {
        // The click has already checked the button, so it is unchecked again when there is nothing
        // to play.
        m_play->setChecked(false);
        return;
    }
    m_playing = true;
    m_play->setChecked(true);
    m_play->setText(QStringLiteral("Pause"));
    // The first step comes one interval after the click, 500 ms at the rate of 2. The division
    // drops the remainder: 3 gives 333 ms.
    m_timer.start(1000 / rate());
}

// Can be called when nothing plays; it then just sets the same state again.
void CDatapathPanel::pause() {
    m_playing = false;
    m_timer.stop();
    m_play->setChecked(false);
    m_play->setText(QStringLiteral("Play"));
}

void CDatapathPanel::fitPlayButton() {
    // Wide enough for Play and for Pause, so that the buttons after it stay
    // where they are when one becomes the other.
    QWidget* button = m_bar->widgetForAction(m_play);
    if (button == nullptr) return;
    const QString shown = m_play->text();
    // Lifts the width fixed by an earlier call, which belonged to another font or style.
    button->setMinimumWidth(0);
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    int width = 0;
    for (const QString& text : {QStringLiteral("Play"), QStringLiteral("Pause")}) {
        // The button takes its text from the action, so each text is set for a moment to measure
        // it and the one shown is put back afterwards. Widths of 40 and 52 fix the button at 52.
        m_play->setText(text);
        width = qMax(width, button->sizeHint().width());
    }
    m_play->setText(shown);
    button->setFixedWidth(width);
}

void CDatapathPanel::changeEvent(QEvent* event) {
    QDockWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitPlayButton();
}

void CDatapathPanel::tick() {
    if (!m_playing) return;
    // A dialog of another command holds the program (Execute...'s progress,
    // a notice): no step runs inside it.
    if (QApplication::activeModalWidget() == nullptr && !stepNanosecond()) {
        // The step did not run, so playing on would only repeat the failure.
        pause();
        return;
    }
    // Tested again because the step, or something it set off, may have called pause(). While a
    // dialog is open the step is skipped but the timer goes on, and playing resumes once it
    // closes.
    if (m_playing) m_timer.start(1000 / rate());
}

void CDatapathPanel::onSourceChanged() {
    // Any other command that changes the machine ends the play.
    if (!m_ownStep) pause();
}

void CDatapathPanel::onVisibility(bool visible) {
    if (!visible) {
        // Hidden (closed, or a tab behind another): nothing follows the run.
        // Floating or docking hides the panel for a moment only: that is
        // left alone.
        QTimer::singleShot(0, this, [this] {
            // Runs from the event loop, after floating or docking has finished, so a panel that is
            // visible again keeps its play and its source. With `this` as context the call is
            // dropped if the panel is destroyed first.
            if (isVisible()) return;
            pause();
            if (m_source != nullptr) m_source->watchDatapath(false);
        });
        return;
    }
    if (m_source != nullptr) m_source->showDatapath();
}

void CDatapathPanel::showPanel() {
    // Docked in its default place under the documents the whole schematic
    // would be a strip too small to read: the first time in a session it
    // floats over the main window instead, fitted (it can be docked again).
    auto* main = parentWidget();
    if (!m_placedOnce && !isFloating() && main != nullptr && main->isVisible()) {
        if (auto* window = qobject_cast<QMainWindow*>(main);
            window != nullptr && window->dockWidgetArea(this) == Qt::BottomDockWidgetArea) {
            // For a main window of 1200 by 900 the panel is inset by 50 pixels left and right, 90
            // at the top and 37 at the bottom, with the fractions dropped.
            const QRect g = main->geometry();
            setFloating(true);
            setGeometry(g.adjusted(g.width() / 24, g.height() / 10, -g.width() / 24, -g.height() / 24));
            m_view->fitToWindow();
        }
    }
    // Set even when the panel was not floated, so just the first call can move it and a place the
    // user chose later is respected.
    m_placedOnce = true;
    show();
    raise();
    m_view->setFocus();
}

void CDatapathPanel::exportFile(bool svg) {
    const QString filter = svg ? QStringLiteral("SVG pictures (*.svg)") : QStringLiteral("PNG pictures (*.png)");
    const QString path = messageService().exportFileName(
        this, svg ? QStringLiteral("Export the datapath as SVG") : QStringLiteral("Export the datapath as PNG"),
        filter, svg ? QStringLiteral("datapath.svg") : QStringLiteral("datapath.png"));
    // An empty name means that no file was chosen, and nothing is written or reported.
    if (path.isEmpty()) return;
    QString error;
    // Both exporters return false with the reason in `error`, which is then shown over the panel's
    // window.
    const bool ok = svg ? m_view->exportSvg(path, &error) : m_view->exportPng(path, &error);
    if (!ok) messageService().exclamation(window(), error);
}

}  // namespace velatrix::app
