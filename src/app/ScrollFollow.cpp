/*
 * Turns a bar movement into the follow state, unless adjust() caused it.
 */
#include "app/ScrollFollow.h"

namespace velatrix::app {

void ScrollFollow::scrolled() {
    if (!m_adjusting) m_following = m_bar->value() >= m_bar->maximum();
}

}  // namespace velatrix::app
