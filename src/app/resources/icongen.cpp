// Draws the program's toolbar images (16 x 15), its two icons (32 x 32) and
// the program icon for the desktop's icon theme (hicolor/, 16 to 256 pixels),
// and writes them as PNG files into the folder given on the command line.
// Run once when a picture changes; the PNG files are kept in the sources:
//   velatrix_icongen src/app/resources

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <cstdio>
#include <functional>

namespace {

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kShade(128, 128, 128);
const QColor kLight(192, 192, 192);
const QColor kNavy(0, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kRed(192, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kBrown(128, 64, 0);

using Painter = std::function<void(QPainter&)>;

// Gives each picture its own image and painter, so a paint function may change pens, hints or
// scale without affecting the next one. The folder has to exist already, as QImage::save does not
// create it. A failed write is reported on stderr and returned as false.
bool save(const QString& folder, const QString& name, int width, int height, const Painter& paint) {
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this the parts left unpainted would be garbage
    // instead of transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Keeps one-pixel lines on whole pixels. Pictures that need smooth edges turn the hint on
    // themselves.
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint(painter);
    painter.end();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The outline includes both end coordinates, so a sheet takes w + 1 by h + 1 pixels: page(p, 3, 1,
// 10, 13) covers columns 3 to 13 and rows 1 to 14, the last row of a toolbar image. The fold is a
// fixed 4 pixels, so w has to be larger than that.
void page(QPainter& p, int x, int y, int w, int h) {
    // A sheet with a folded top-right corner.
    const QPolygon sheet({QPoint(x, y), QPoint(x + w - 4, y), QPoint(x + w, y + 4), QPoint(x + w, y + h),
                          QPoint(x, y + h)});
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawPolygon(sheet);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

// Lines lie two pixels apart, and every second one is two pixels shorter, like ragged text. With x
// 3, y 4, w 4 and 3 rows, the lines are at y 4, 6 and 8 and end at x 7, 5 and 7.
void textLines(QPainter& p, int x, int y, int w, int rows, const QColor& colour) {
    p.setPen(colour);
    for (int r = 0; r < rows; ++r) p.drawLine(x, y + 2 * r, x + w - ((r % 2) * 2), y + 2 * r);
}

// y is the high level and y + high the low one. Each period rises, stays high, falls and stays
// low, 2 * halfWidth pixels in all; the wave ends low, with no closing edge.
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

// The body takes size by size pixels, and the pins stick out two pixels above and below it. For
// size 10 they stand at offsets 2, 4, 6 and 8.
void chip(QPainter& p, int x, int y, int size) {
    p.setPen(kShade);
    for (int i = 2; i < size - 1; i += 2) {
        p.drawLine(x + i, y - 2, x + i, y - 1);
        p.drawLine(x + i, y + size, x + i, y + size + 1);
    }
    p.setPen(kInk);
    p.setBrush(QColor(48, 48, 48));
    // size - 1, because the one-pixel outline makes a drawn rectangle one pixel larger than its
    // width and height.
    p.drawRect(x, y, size - 1, size - 1);
}

// The program's icon, a processor with its five pipeline stages, on a grid of
// 32 x 32 units. Filled rectangles only, so that it scales to every icon size
// of the desktop's icon theme without stray pixels; at 32 x 32 it is the chip
// that chip() draws.
void appIcon(QPainter& p) {
    // fillRect paints no outline, so a box covers just the units given, and its real coordinates
    // follow the painter's scale.
    const auto box = [&p](qreal x, qreal y, qreal w, qreal h, const QColor& colour) {
        p.fillRect(QRectF(x, y, w, h), colour);
    };
    for (int x = 6; x <= 26; x += 2) {
        box(x, 2, 1, 2, kShade);
        box(x, 28, 1, 2, kShade);
    }
    box(4, 4, 24, 24, kInk);
    // One unit smaller on each side than the box beneath, which leaves a black border one unit
    // wide.
    box(5, 5, 22, 22, QColor(48, 48, 48));
    const QColor stages[5] = {QColor(230, 80, 60), QColor(240, 180, 40), QColor(80, 190, 80),
                              QColor(60, 140, 230), QColor(170, 90, 210)};
    // Bars 3 units wide with gaps of 1 start at x 7, 11, 15, 19 and 23 and end at 26. The white
    // line below has the same span: 7 + 19 = 26.
    for (int i = 0; i < 5; ++i) box(7 + 4 * i, 9, 3, 14, stages[i]);
    box(7, 25, 19, 1, kPaper);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before text is drawn, as in the "about" image. It also takes the options meant
    // for Qt out of argc and argv, so the count below sees what remains.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velatrix_icongen FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Makes missing parent folders too. The result is not tested here; a folder that could not be
    // made shows up when save() fails.
    QDir().mkpath(out + QStringLiteral("/toolbar"));
    QDir().mkpath(out + QStringLiteral("/icons"));
    const QString tb = out + QStringLiteral("/toolbar");
    bool ok = true;

    // &= evaluates its right side even when ok is already false, so one failed file does not keep
    // the later ones from being written. && in its place would skip them.
    ok &= save(tb, QStringLiteral("new"), 16, 15, [](QPainter& p) { page(p, 3, 1, 10, 13); });
    ok &= save(tb, QStringLiteral("open"), 16, 15, [](QPainter& p) {
        p.setPen(kInk);
        p.setBrush(kOlive);
        p.drawRect(1, 4, 11, 9);
        p.drawRect(1, 3, 4, 1);
        p.setBrush(kYellow);
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 13), QPoint(1, 13)}));
        p.setPen(kInk);
        p.drawLine(9, 1, 12, 1);
        p.drawLine(12, 1, 14, 3);
        p.drawLine(14, 3, 12, 3);
    });
    ok &= save(tb, QStringLiteral("save"), 16, 15, [](QPainter& p) {
        p.setPen(kInk);
        p.setBrush(kTeal);
        p.drawRect(1, 1, 13, 13);
        p.setBrush(kPaper);
        p.drawRect(3, 1, 9, 6);
        p.setBrush(kLight);
        p.drawRect(4, 9, 7, 5);
        // fillRect, unlike drawRect, adds no outline: this is exactly 2 by 3 pixels.
        p.fillRect(5, 10, 2, 3, kInk);
    });
    ok &= save(tb, QStringLiteral("cut"), 16, 15, [](QPainter& p) {
        p.setPen(kInk);
        p.drawLine(5, 1, 9, 8);
        p.drawLine(10, 1, 6, 8);
        p.setPen(kNavy);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(2, 8, 4, 5);
        p.drawEllipse(9, 8, 4, 5);
    });
    ok &= save(tb, QStringLiteral("copy"), 16, 15, [](QPainter& p) {
        page(p, 1, 1, 8, 9);
        textLines(p, 3, 4, 4, 3, kShade);
        // Drawn second, so that its opaque paper hides the lower right part of the first sheet,
        // where the two overlap.
        page(p, 6, 5, 8, 9);
        textLines(p, 8, 8, 4, 3, kNavy);
    });
    ok &= save(tb, QStringLiteral("paste"), 16, 15, [](QPainter& p) {
        p.setPen(kInk);
        p.setBrush(kBrown);
        p.drawRect(1, 2, 10, 12);
        p.setBrush(kLight);
        p.drawRect(4, 1, 4, 2);
        page(p, 6, 5, 8, 9);
        textLines(p, 8, 8, 4, 3, kNavy);
    });
    ok &= save(tb, QStringLiteral("print"), 16, 15, [](QPainter& p) {
        page(p, 4, 0, 8, 6);
        p.setPen(kInk);
        p.setBrush(kLight);
        // Covers the lower edge of the sheet, which ends at row 6, so that the paper seems to come
        // out of the printer.
        p.drawRect(1, 6, 14, 6);
        p.setBrush(kPaper);
        p.drawRect(4, 10, 8, 4);
        p.fillRect(12, 8, 2, 1, kGreen);
    });
    ok &= save(tb, QStringLiteral("about"), 16, 15, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(kNavy);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1.5, 1, 12, 12));
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the question mark in proportion to the circle whatever the
        // screen's resolution.
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kPaper);
        p.drawText(QRectF(1.5, 1, 12, 12), Qt::AlignCenter, QStringLiteral("?"));
    });
    ok &= save(tb, QStringLiteral("assemble"), 16, 15, [](QPainter& p) {
        // Source lines turning into bits.
        page(p, 0, 1, 8, 12);
        textLines(p, 2, 4, 3, 4, kNavy);
        p.setPen(kGreen);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                if (((r * 3 + c) % 3) != 1) p.drawPoint(11 + 2 * c, 3 + 3 * r);
                else p.drawLine(11 + 2 * c, 2 + 3 * r, 11 + 2 * c, 4 + 3 * r);
            }
        }
    });
    ok &= save(tb, QStringLiteral("load"), 16, 15, [](QPainter& p) {
        // The body starts at row 8 and runs past the last row, 14, so it is cut off and only the
        // upper pins show. The arrow is painted afterwards, over them.
        chip(p, 3, 8, 10);
        p.setPen(kRed);
        p.setBrush(kRed);
        p.drawRect(7, 0, 1, 4);
        p.drawPolygon(QPolygon({QPoint(5, 4), QPoint(10, 4), QPoint(7, 7), QPoint(8, 7)}));
    });
    ok &= save(tb, QStringLiteral("cycle"), 16, 15,
               [](QPainter& p) { squareWave(p, 1, 3, 8, 1, 6, kNavy); });
    ok &= save(tb, QStringLiteral("mcycles"), 16, 15, [](QPainter& p) {
        // Four periods of 4 pixels fill the width of 16. The low level is at row 11, so the red
        // mark starts just below it.
        squareWave(p, 0, 3, 8, 4, 2, kNavy);
        p.fillRect(11, 12, 4, 2, kRed);
    });
    ok &= save(tb, QStringLiteral("nanosecond"), 16, 15, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(kInk);
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(1.5, 1, 12, 12));
        p.setPen(QPen(kRed, 1.2));
        // Both hands start at (7.5, 7), the centre of the circle: 1.5 + 6 and 1 + 6.
        p.drawLine(QPointF(7.5, 7), QPointF(7.5, 2.5));
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(7.5, 7), QPointF(10.5, 8.5));
    });
    ok &= save(tb, QStringLiteral("showall"), 16, 15, [](QPainter& p) {
        // Each window is 3 pixels further right and down and covers part of the one before, so the
        // last one drawn is in front.
        for (int i = 0; i < 3; ++i) {
            const int x = 1 + 3 * i;
            const int y = 1 + 3 * i;
            p.setPen(kInk);
            p.setBrush(kPaper);
            p.drawRect(x, y, 8, 7);
            p.fillRect(x + 1, y + 1, 7, 2, kNavy);
        }
    });
    ok &= save(tb, QStringLiteral("parameters"), 16, 15, [](QPainter& p) {
        for (int r = 0; r < 3; ++r) {
            const int y = 2 + 5 * r;
            p.setPen(kShade);
            p.drawLine(1, y, 14, y);
            // Knob positions differ by row just to look like set sliders. Each knob reaches 2
            // pixels above and below its line, so the three lines at 2, 7 and 12 use rows 0 to 14
            // exactly.
            const int knob = (r == 0) ? 9 : (r == 1 ? 3 : 11);
            p.setPen(kInk);
            p.setBrush(kLight);
            p.drawRect(knob, y - 2, 2, 4);
        }
    });

    const QString icons = out + QStringLiteral("/icons");
    ok &= save(icons, QStringLiteral("idr_mainframe"), 32, 32, appIcon);
    ok &= save(icons, QStringLiteral("idr_vxdoctype"), 32, 32, [](QPainter& p) {
        page(p, 6, 2, 20, 27);
        textLines(p, 9, 9, 10, 4, kNavy);
        p.setPen(kGreen);
        // A ruler of six ticks, two pixels apart: those at x 9, 13 and 17 go down 3 pixels, those
        // between them 1.
        for (int c = 0; c < 12; c += 2) p.drawLine(9 + c, 19, 9 + c, 19 + ((c / 2) % 2 == 0 ? 3 : 1));
        p.setPen(kGreen);
        p.drawLine(9, 25, 21, 25);
    });

    // The installed icon in the sizes that desktops ask for most.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // arg() replaces both %1 marks, so 48 gives hicolor/48x48/apps.
        const QString folder = out + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
        QDir().mkpath(folder);
        ok &= save(folder, QStringLiteral("velatrix"), size, size, [size](QPainter& p) {
            // Needed where a unit is not a whole number of pixels: at size 22 a one-unit pin is 22
            // / 32 = 0.69 pixel wide and is blended instead of dropped or widened. At 64 a unit is
            // 2 pixels and the edges stay sharp.
            p.setRenderHint(QPainter::Antialiasing, true);
            // Has to come before appIcon, which draws in units of its 32 x 32 grid whatever the
            // image size.
            p.scale(size / 32.0, size / 32.0);
            appIcon(p);
        });
    }
    // 1 when at least one file could not be written; wrong usage returns 2 above.
    return ok ? 0 : 1;
}
