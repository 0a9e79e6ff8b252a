/*
 * Draws toolbar icons with painter calls instead of loading images. Each picture is a function in
 * a table keyed by name, drawn on a grid 16 units wide and 15 high, with y growing downwards.
 * toolbarIcon() wraps a name in an icon engine. When Qt asks for the picture, the engine scales
 * the painter from that grid to the wanted rectangle, judges from the application palette whether
 * the toolbar is dark, and calls drawToolbarPicture(), which looks up the name and hands the
 * matching colours to the drawing.
 */
#include "app/ToolbarIcons.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <functional>
#include <map>

namespace velatrix::app {

namespace {

// The colours of one toolbar: `stroke` and `line` are what stands on the
// toolbar itself (navy on a light one, pale blue on a dark one); what stands
// on a sheet of paper keeps the light toolbar's ink.
struct Colours {
    QColor ink, paper, shade, light, stroke, blue, teal, yellow, olive, red, green, brown, outline;
};

// Starts from the light set and overrides six entries for a dark toolbar. Ink and paper stay black
// and white, so a sheet looks the same on both except for its outline.
Colours coloursFor(bool dark) {
    // Values go to the members by position: the fifth, navy, is stroke and the last, black, is
    // outline. Reordering Colours without reordering this list would silently swap colours, as
    // every member has the same type.
    Colours c{QColor(0, 0, 0),     QColor(255, 255, 255), QColor(128, 128, 128), QColor(192, 192, 192),
              QColor(0, 0, 128),   QColor(0, 0, 255),     QColor(0, 128, 128),   QColor(255, 255, 0),
              QColor(128, 128, 0), QColor(192, 0, 0),     QColor(0, 128, 0),     QColor(128, 64, 0),
              QColor(0, 0, 0)};
    if (dark) {
        c.stroke = QColor(150, 180, 255);
        c.outline = QColor(225, 225, 225);
        c.shade = QColor(170, 170, 170);
        c.red = QColor(255, 105, 90);
        c.green = QColor(100, 210, 100);
        c.blue = QColor(70, 120, 255);
    }
    return c;
}

// The outline lies on x + w and y + h themselves: a page at 3, 1 with size 10, 13 runs from column
// 3 to 13 and from row 1 to 14. The fill is opaque, so a page hides whatever was drawn beneath it.
void page(QPainter& p, const Colours& c, int x, int y, int w, int h) {
    // A sheet with a folded top-right corner.
    const QPolygon sheet({QPoint(x, y), QPoint(x + w - 4, y), QPoint(x + w, y + 4), QPoint(x + w, y + h),
                          QPoint(x, y + h)});
    p.setPen(c.outline);
    p.setBrush(c.paper);
    p.drawPolygon(sheet);
    // The polygon already has the slanted edge of the fold; these two lines add its inner edges.
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

// Rows are 2 units apart and every second one is 2 units shorter, for a ragged right edge. From x
// 8, y 8 with w 4 and 3 rows, the lines at y 8 and 12 end at x 12, the one at y 10 ends at x 10.
void textLines(QPainter& p, int x, int y, int w, int rows, const QColor& colour) {
    p.setPen(colour);
    for (int r = 0; r < rows; ++r) p.drawLine(x, y + 2 * r, x + w - ((r % 2) * 2), y + 2 * r);
}

// Each period goes up, along the top, down and along the bottom, taking 2 * halfWidth units, so
// the next one starts where the last ended. Four periods with halfWidth 2 fill the whole 16 units.
void squareWave(QPainter& p, int x, int y, int high, int periods, int halfWidth, const QColor& colour) {
    p.setPen(QPen(colour, 1));
    int cx = x;
    for (int i = 0; i < periods; ++i) {
        p.drawLine(cx, y + high, cx, y);
        p.drawLine(cx, y, cx + halfWidth, y);
        p.drawLine(cx + halfWidth, y, cx + halfWidth, y + high);
        p.drawLine(cx + halfWidth, y + high, cx + 2 * halfWidth, y + high);
        cx += 2 * halfWidth;
    }
}

void chip(QPainter& p, const Colours& c, int x, int y, int size) {
    p.setPen(c.shade);
    // Pins keep clear of the corners: for size 10 they stand at offsets 2, 4, 6 and 8, above and
    // below the body.
    for (int i = 2; i < size - 1; i += 2) {
        p.drawLine(x + i, y - 2, x + i, y - 1);
        p.drawLine(x + i, y + size, x + i, y + size + 1);
    }
    p.setPen(c.outline);
    p.setBrush(QColor(48, 48, 48));
    p.drawRect(x, y, size - 1, size - 1);
}

// Leaves antialiasing switched on in the painter, so anything drawn after the dot is smoothed too.
void breakpointDot(QPainter& p, const Colours& c, QRectF at) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(c.outline, 0.8));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(at);
}

using Drawing = std::function<void(QPainter&, const Colours&)>;

// Built on the first call and shared from then on. The drawings capture nothing and receive the
// colours on each call, so one table serves light and dark. They change pen, brush, font and
// render hints without putting them back; the caller has to save and restore the painter.
const std::map<QString, Drawing>& drawings() {
    static const std::map<QString, Drawing> all{
        {QStringLiteral("new"), [](QPainter& p, const Colours& c) { page(p, c, 3, 1, 10, 13); }},
        {QStringLiteral("open"),
         [](QPainter& p, const Colours& c) {
             p.setPen(c.outline);
             p.setBrush(c.olive);
             p.drawRect(1, 4, 11, 9);
             p.drawRect(1, 3, 4, 1);
             p.setBrush(c.yellow);
             p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 13), QPoint(1, 13)}));
             p.drawLine(9, 1, 12, 1);
             p.drawLine(12, 1, 14, 3);
             p.drawLine(14, 3, 12, 3);
         }},
        {QStringLiteral("save"),
         [](QPainter& p, const Colours& c) {
             p.setPen(c.outline);
             p.setBrush(c.teal);
             p.drawRect(1, 1, 13, 13);
             p.setBrush(c.paper);
             p.drawRect(3, 1, 9, 6);
             p.setBrush(c.light);
             p.drawRect(4, 9, 7, 5);
             p.fillRect(5, 10, 2, 3, c.ink);
         }},
        {QStringLiteral("cut"),
         [](QPainter& p, const Colours& c) {
             p.setPen(c.outline);
             p.drawLine(5, 1, 9, 8);
             p.drawLine(10, 1, 6, 8);
             p.setPen(c.stroke);
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(2, 8, 4, 5);
             p.drawEllipse(9, 8, 4, 5);
         }},
        {QStringLiteral("copy"),
         [](QPainter& p, const Colours& c) {
             page(p, c, 1, 1, 8, 9);
             textLines(p, 3, 4, 4, 3, QColor(128, 128, 128));
             // Drawn second so that it covers the corner of the first sheet and its text lines.
             page(p, c, 6, 5, 8, 9);
             // Fixed navy rather than stroke, which turns pale blue on a dark toolbar and would be
             // faint on the white sheet.
             textLines(p, 8, 8, 4, 3, QColor(0, 0, 128));
         }},
        {QStringLiteral("paste"),
         [](QPainter& p, const Colours& c) {
             p.setPen(c.outline);
             p.setBrush(c.brown);
             p.drawRect(1, 2, 10, 12);
             p.setBrush(c.light);
             p.drawRect(4, 1, 4, 2);
             page(p, c, 6, 5, 8, 9);
             textLines(p, 8, 8, 4, 3, QColor(0, 0, 128));
         }},
        {QStringLiteral("print"),
         [](QPainter& p, const Colours& c) {
             page(p, c, 4, 0, 8, 6);
             p.setPen(c.outline);
             p.setBrush(c.light);
             p.drawRect(1, 6, 14, 6);
             p.setBrush(c.paper);
             p.drawRect(4, 10, 8, 4);
             p.fillRect(12, 8, 2, 1, QColor(0, 128, 0));
         }},
        {QStringLiteral("about"),
         [](QPainter& p, const Colours& c) {
             p.setRenderHint(QPainter::Antialiasing, true);
             p.setPen(c.stroke);
             p.setBrush(c.blue);
             p.drawEllipse(QRectF(1.5, 1, 12, 12));
             QFont font(QStringLiteral("DejaVu Sans"));
             // The font size is in grid units as well, since the painter is already scaled: 11 of
             // the disc's 12 units.
             font.setPixelSize(11);
             font.setBold(true);
             p.setFont(font);
             p.setPen(c.paper);
             p.drawText(QRectF(1.5, 1, 12, 12), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {QStringLiteral("assemble"),
         [](QPainter& p, const Colours& c) {
             // Source lines turning into bits.
             page(p, c, 0, 1, 8, 12);
             textLines(p, 2, 4, 3, 4, QColor(0, 0, 128));
             p.setPen(c.green);
             for (int r = 0; r < 4; ++r) {
                 for (int k = 0; k < 3; ++k) {
                     // The remainder equals k in every row, so the outer columns get dots and the
                     // middle one gets upright strokes, 3 units tall.
                     if (((r * 3 + k) % 3) != 1) p.drawPoint(11 + 2 * k, 3 + 3 * r);
                     else p.drawLine(11 + 2 * k, 2 + 3 * r, 11 + 2 * k, 4 + 3 * r);
                 }
             }
         }},
        {QStringLiteral("load"),
         [](QPainter& p, const Colours& c) {
             chip(p, c, 3, 8, 10);
             p.setPen(c.red);
             p.setBrush(c.red);
             p.drawRect(7, 0, 1, 4);
             p.drawPolygon(QPolygon({QPoint(5, 4), QPoint(10, 4), QPoint(7, 7), QPoint(8, 7)}));
         }},
        {QStringLiteral("cycle"), [](QPainter& p, const Colours& c) { squareWave(p, 1, 3, 8, 1, 6, c.stroke); }},
        {QStringLiteral("mcycles"),
         [](QPainter& p, const Colours& c) {
             squareWave(p, 0, 3, 8, 4, 2, c.stroke);
             p.fillRect(11, 12, 4, 2, c.red);
         }},
        {QStringLiteral("nanosecond"),
         [](QPainter& p, const Colours& c) {
             p.setRenderHint(QPainter::Antialiasing, true);
             p.setPen(c.outline);
             p.setBrush(c.paper);
             p.drawEllipse(QRectF(1.5, 1, 12, 12));
             p.setPen(QPen(QColor(192, 0, 0), 1.2));
             p.drawLine(QPointF(7.5, 7), QPointF(7.5, 2.5));
             p.setPen(QPen(c.ink, 1.2));
             p.drawLine(QPointF(7.5, 7), QPointF(10.5, 8.5));
         }},
        {QStringLiteral("showall"),
         [](QPainter& p, const Colours& c) {
             // Later windows overlap earlier ones, each 3 units further right and down: corners at
             // 1, 4 and 7.
             for (int i = 0; i < 3; ++i) {
                 const int x = 1 + 3 * i;
                 const int y = 1 + 3 * i;
                 p.setPen(c.outline);
                 p.setBrush(c.paper);
                 p.drawRect(x, y, 8, 7);
                 p.fillRect(x + 1, y + 1, 7, 2, QColor(0, 0, 128));
             }
         }},
        {QStringLiteral("parameters"),
         [](QPainter& p, const Colours& c) {
             for (int r = 0; r < 3; ++r) {
                 const int y = 2 + 5 * r;
                 p.setPen(c.shade);
                 p.drawLine(1, y, 14, y);
                 const int knob = (r == 0) ? 9 : (r == 1 ? 3 : 11);
                 p.setPen(c.outline);
                 p.setBrush(c.light);
                 p.drawRect(knob, y - 2, 2, 4);
             }
         }},
        // The debugger's: a run that ends at a breakpoint, the breakpoint, a
        // step back.
        {QStringLiteral("runtobreakpoint"),
         [](QPainter& p, const Colours& c) {
             p.setRenderHint(QPainter::Antialiasing, true);
             p.setPen(QPen(c.green.darker(130), 0.8));
             p.setBrush(c.green);
             p.drawPolygon(QPolygonF({QPointF(1.5, 2), QPointF(9, 7.5), QPointF(1.5, 13)}));
             breakpointDot(p, c, QRectF(9.5, 4.5, 6, 6));
         }},
        {QStringLiteral("togglebreakpoint"),
         [](QPainter& p, const Colours& c) {
             breakpointDot(p, c, QRectF(3, 2.5, 10, 10));
         }},
        {QStringLiteral("stepback"),
         [](QPainter& p, const Colours& c) {
             p.setRenderHint(QPainter::Antialiasing, true);
             // Without a pen the shapes end exactly at their coordinates, leaving a gap of 1 unit
             // between the bar, which ends at x 4, and the arrow's tip at x 5.
             p.setPen(Qt::NoPen);
             p.setBrush(c.stroke);
             p.drawRect(QRectF(2, 2.5, 2, 10));
             p.drawPolygon(QPolygonF({QPointF(14, 2.5), QPointF(5, 7.5), QPointF(14, 12.5)}));
         }},
    };
    return all;
}

class ToolbarIconEngine final : public QIconEngine {
public:
    explicit ToolbarIconEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Read at every paint rather than stored, so a repaint after a palette change picks the
        // other colours. Lightness runs from 0 to 255.
        const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
        painter->save();
        painter->translate(rect.topLeft());
        // Width and height scale separately, so a rectangle that is not 16 to 15 stretches the
        // picture. At 32 by 30 both factors are 2.
        painter->scale(rect.width() / 16.0, rect.height() / 15.0);
        if (mode == QIcon::Disabled) painter->setOpacity(0.4);
        drawToolbarPicture(*painter, m_name, dark);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Paints at full device resolution instead of enlarging a small picture: size 16 by 15 at
    // scale 2 gives a pixmap of 32 by 30 pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        // A new pixmap's contents are undefined, and the drawings leave much of the grid
        // unpainted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), pixmap.size()), mode, state);
        painter.end();
        // Set only after painting: a painter opened on a pixmap with ratio 2 scales by 2 itself,
        // which would double the scaling done in paint().
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new ToolbarIconEngine(m_name); }
    QString key() const override { return QStringLiteral("velatrixToolbar"); }

private:
    QString m_name;
};

}  // namespace

// The painter must already be scaled to the 16 by 15 grid. An unknown name returns false and draws
// nothing; the icon engine ignores that result, so such an icon stays blank.
bool drawToolbarPicture(QPainter& painter, const QString& name, bool dark) {
    const auto found = drawings().find(name);
    if (found == drawings().end()) return false;
    found->second(painter, coloursFor(dark));
    return true;
}

// The QIcon takes ownership of the engine. The name is not looked up here but at each paint.
QIcon toolbarIcon(const QString& name) { return QIcon(new ToolbarIconEngine(name)); }

}  // namespace velatrix::app
