#include "app/Zoom.h"

#include <QApplication>
#include <QFont>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace velatrix::app {

namespace {

const char* const kOwnFont = "velatrixOwnFont";  // the font a widget was given, before zooming

int g_dialogZoomPercent = kDefaultZoomPercent;

QFont scaled(const QFont& font, int percent) { return zoomedFont(font, percent); }

void zoomWidget(QWidget* widget, int percent, bool root) {
    QVariant own = widget->property(kOwnFont);
    if (!own.isValid()) {
        // A child that takes its parent's font is left to follow it; the
        // root starts from the font it shows.
        if (!root && !widget->testAttribute(Qt::WA_SetFont)) return;
        own = widget->font();
        widget->setProperty(kOwnFont, own);
    }
    widget->setFont(scaled(own.value<QFont>(), percent));
}

}  // namespace

QFont zoomedFont(const QFont& font, int percent) {
    QFont result = font;
    if (font.pointSizeF() > 0) result.setPointSizeF(font.pointSizeF() * percent / 100.0);
    else if (font.pixelSize() > 0) result.setPixelSize(std::max(1, font.pixelSize() * percent / 100));
    return result;
}

void setDialogZoomPercent(int percent) { g_dialogZoomPercent = percent; }
int dialogZoomPercent() { return g_dialogZoomPercent; }

int zoomInPercent(int percent) {
    for (int step : kZoomPercents)
        if (step > percent) return step;
    return std::end(kZoomPercents)[-1];
}

int zoomOutPercent(int percent) {
    for (auto step = std::rbegin(kZoomPercents); step != std::rend(kZoomPercents); ++step)
        if (*step < percent) return *step;
    return kZoomPercents[0];
}

int nearestZoomPercent(int percent) {
    return *std::min_element(std::begin(kZoomPercents), std::end(kZoomPercents),
                             [percent](int a, int b) { return std::abs(a - percent) < std::abs(b - percent); });
}

void applyZoom(QWidget* root, int percent) {
    if (root == nullptr) return;
    // The children first: a child's own font is read before its parent's
    // new font reaches it.
    for (QWidget* child : root->findChildren<QWidget*>()) zoomWidget(child, percent, false);
    zoomWidget(root, percent, true);
}

QFont unzoomedFont(const QWidget* widget) {
    const QVariant own = widget->property(kOwnFont);
    return own.isValid() ? own.value<QFont>() : widget->font();
}

}  // namespace velatrix::app
