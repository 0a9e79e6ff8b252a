#pragma once
// ScrollFollow: keeps a scroll area on the newest (the end of its scroll
// bar) while the user has not scrolled away from it, and follows again once
// the user scrolls back to the end. The Pipeline Chart follows the newest
// cycle with one and its newest rows with a second; the Timeline follows
// the current moment.
//
// The view changes its bars' ranges inside adjust(), which does not count
// as the user's scrolling, and tells scrolled() from scrollContentsBy.

#include <QScrollBar>

namespace velatrix::app {

class ScrollFollow {
public:
    explicit ScrollFollow(QScrollBar* bar) : m_bar(bar) {}

    bool following() const { return m_following; }
    // Follows from now on (a new source to show).
    void restart() { m_following = true; }

    // Runs `change` (new ranges, page steps) as the program's own change and
    // then, following, moves the bar to its end.
    template <typename Change>
    void adjust(Change&& change) {
        m_adjusting = true;
        change();
        if (m_following) m_bar->setValue(m_bar->maximum());
        m_adjusting = false;
    }
    // The bar moved: by the user, unless inside adjust(). Following from
    // then on exactly when it is at its end.
    void scrolled();

private:
    QScrollBar* m_bar;
    bool m_following = true;
    bool m_adjusting = false;
};

}  // namespace velatrix::app
