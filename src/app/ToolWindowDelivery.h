#pragma once
// Delivers the state display's lines into the tool windows: the one place
// where the display's text meets the widgets.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ToolWindows.h"
#include "display/StateText.h"

class QListWidget;

namespace velatrix::app {

class ToolWindowDelivery final : public velatrix::WindowDelivery {
public:
    explicit ToolWindowDelivery(const ToolWindowSet& windows) : m_windows(windows) {}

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

    ToolWindowSet m_windows;
    std::vector<std::string> m_pendingEvents;  // reused from run to run
    std::size_t m_pendingCount = 0;
    bool m_eventsPending = false;
};

}  // namespace velatrix::app
