/*
 * Measures a font once and converts dialog units to whole pixels by integer arithmetic.
 */
#include "app/DialogUnits.h"

#include <QFontMetrics>

namespace velatrix::app {

QFont dialogFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded to the nearest pixel.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds in two integer steps: 350 pixels give 13, then 14 / 2 = 7, where the exact average is
    // 6.73.
    m_baseWidth = qMax(1, (letters / 26 + 1) / 2);
    m_baseHeight = qMax(1, metrics.height());
}

int DialogUnits::x(int units) const { return (units * m_baseWidth + 2) / 4; }

int DialogUnits::y(int units) const { return (units * m_baseHeight + 4) / 8; }

}  // namespace velatrix::app
