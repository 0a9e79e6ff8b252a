// Draws the program's two icons (32 x 32) and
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
const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);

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

// The program's icon, a processor with its five pipeline stages, on a grid of
// 32 x 32 units. Filled rectangles only, so that it scales to every icon size
// of the desktop's icon theme without stray pixels; at 32 x 32 it is the chip
// of the Load program picture.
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
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velatrix_icongen FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out + QStringLiteral("/icons"));
    bool ok = true;

    const QString icons = out + QStringLiteral("/icons");
    ok &= save(icons, QStringLiteral("idr_mainframe"), 32, 32, appIcon);
    ok &= save(icons, QStringLiteral("idr_vxdoctype"), 32, 32, [](QPainter& p) {
        page(p, 6, 2, 20, 27);
        textLines(p, 9, 9, 10, 4, kNavy);
        p.setPen(kGreen);
        for (int c = 0; c < 12; c += 2) p.drawLine(9 + c, 19, 9 + c, 19 + ((c / 2) % 2 == 0 ? 3 : 1));
        p.setPen(kGreen);
        p.drawLine(9, 25, 21, 25);
    });

    // The installed icon in the sizes that desktops ask for most.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = out + QStringLiteral("/hicolor/%1x%1/apps").arg(size);
        QDir().mkpath(folder);
        ok &= save(folder, QStringLiteral("velatrix"), size, size, [size](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.scale(size / 32.0, size / 32.0);
            appIcon(p);
        });
    }
    return ok ? 0 : 1;
}
