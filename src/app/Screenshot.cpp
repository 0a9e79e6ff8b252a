/*
 * Paints a set of live widgets into one image, placed as they lie on the screen. Each visible
 * window first adds its outer rectangle, its geometry grown by a border and a caption, to the
 * image's bounds. A second pass draws frame, caption and grabbed content in list order, so later
 * windows cover earlier ones.
 */
#include "app/Screenshot.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace velatrix::app {

namespace {

constexpr int kBorder = 2;

int captionHeight(const QWidget* window) {
    const bool tool = window->windowFlags().testFlag(Qt::Tool);
    return QFontMetrics(window->font()).height() + (tool ? 6 : 10);
}

// geometry() of a top-level window leaves out its frame, so the caption and border lie outside it:
// with a font height of 16, a tool window gets 22 + 2 pixels above its content.
QRect outerRect(const QWidget* window) {
    return window->geometry().adjusted(-kBorder, -kBorder - captionHeight(window), kBorder, kBorder);
}

}  // namespace

QImage composeWindowsImage(const QList<QWidget*>& windows) {
    QRect bounds;
    for (const QWidget* window : windows) {
        if (window->isVisible()) bounds = bounds.united(outerRect(window));
    }
    // With no visible window the null rectangle still grows to 24 by 24 pixels, so the result is
    // plain background.
    bounds.adjust(-12, -12, 12, 12);
    QImage image(bounds.size(), QImage::Format_RGB32);
    image.fill(QColor(58, 110, 165));
    QPainter painter(&image);
    // From here on everything is drawn in screen coordinates, negative ones included.
    painter.translate(-bounds.topLeft());
    for (QWidget* window : windows) {
        if (!window->isVisible()) continue;
        const QRect outer = outerRect(window);
        const int caption = captionHeight(window);
        painter.fillRect(outer, QColor(212, 208, 200));
        painter.setPen(QColor(64, 64, 64));
        // A one-pixel outline reaches one past the rectangle's width and height, hence the shrink.
        painter.drawRect(outer.adjusted(0, 0, -1, -1));
        const QRect bar(outer.left() + kBorder, outer.top() + kBorder, outer.width() - 2 * kBorder, caption - 2);
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        gradient.setColorAt(0, QColor(10, 36, 106));
        gradient.setColorAt(1, QColor(166, 202, 240));
        painter.fillRect(bar, gradient);
        QFont font = window->font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(bar.adjusted(6, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
        // The close box.
        const QRect close(bar.right() - caption + 5, bar.top() + 3, caption - 8, caption - 8);
        painter.fillRect(close, QColor(212, 208, 200));
        painter.setPen(Qt::black);
        painter.drawLine(close.topLeft() + QPoint(3, 3), close.bottomRight() - QPoint(3, 3));
        painter.drawLine(close.topRight() + QPoint(-3, 3), close.bottomLeft() + QPoint(3, -3));
        painter.drawPixmap(window->geometry().topLeft(), window->grab());
    }
    painter.end();
    return image;
}

}  // namespace velatrix::app
