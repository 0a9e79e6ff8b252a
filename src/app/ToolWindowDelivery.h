#pragma once
// Delivers the state display's lines into the tool windows: the one place
// where the display's text meets the widgets.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ToolWindows.h"
#include "display/StateText.h"

class QColor;
class QListWidget;

namespace velatrix::app {

class ToolWindowDelivery final : public velatrix::WindowDelivery {
public:
    explicit ToolWindowDelivery(const ToolWindowSet& windows) : m_windows(windows) {}

    // What the value lines of the Registers, Pipeline Registers and Word
    // List windows mark (with a coloured background; the texts stay as they
    // are) when they are delivered again:
    //   Changes  the lines that differ from what this delivery gave the same
    //            list last time: the values the last command changed;
    //   Same     the lines marked last time (the same values in another
    //            number format);
    //   None     nothing (a program was loaded).
    enum class Highlight { Changes, Same, None };
    void setHighlight(Highlight highlight) { m_highlight = highlight; }
    static QColor changedColour();

    void resetList(velatrix::ToolList list) override;
    void addLine(velatrix::ToolList list, std::string_view line) override;
    void clearCharFormat() override;
    void appendCharFormat(std::string_view bytes) override;
    void setCyclesExecuted(std::uint32_t cycles) override;

    // The run's event list: replaces the Event Manager list with these lines.
    // A run replaces the list after every simulated nanosecond, but the user
    // sees it only while a notice holds the run (the refresh after every
    // command empties it). So the lines are kept here and reach the widget
    // when flushEventList() is called: before each notice, and whenever a long
    // run lets the window repaint.
    void setEventList(std::span<const std::string_view> lines);
    void flushEventList();

private:
    QListWidget* listOf(velatrix::ToolList list) const;

    // What this delivery last gave a list whose changes are marked.
    struct Delivered {
        std::vector<std::string> lines, previous;
        std::vector<bool> marked, previousMarked;
    };
    static int trackedIndex(velatrix::ToolList list);
    Delivered m_delivered[3];
    Highlight m_highlight = Highlight::Changes;

    ToolWindowSet m_windows;
    std::vector<std::string> m_pendingEvents;  // reused from run to run
    std::size_t m_pendingCount = 0;
    bool m_eventsPending = false;
};

}  // namespace velatrix::app
