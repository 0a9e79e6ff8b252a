#pragma once
// Dialog units: the layout unit of every dialog of the program. One
// horizontal unit is a quarter of the dialog font's average character width,
// one vertical unit an eighth of its height, so a dialog keeps its
// proportions whatever font the system substitutes.

#include <QFont>
#include <QRect>
#include <QSize>

namespace velatrix::app {

// The dialogs' font: "MS Sans Serif", 8 points (or the system's nearest
// sans-serif face).
QFont dialogFont();

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int baseWidth() const { return m_baseWidth; }    // average character width, pixels
    int baseHeight() const { return m_baseHeight; }  // character height, pixels

    int x(int units) const;
    int y(int units) const;
    QSize size(int width, int height) const { return {x(width), y(height)}; }
    QRect rect(int left, int top, int width, int height) const {
        return {x(left), y(top), x(width), y(height)};
    }

private:
    int m_baseWidth;
    int m_baseHeight;
};

}  // namespace velatrix::app
