#pragma once
// Delivers the state display's lines into the tool windows: the one place
// where the display's text meets the widgets.

#include <span>
#include <string_view>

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
    void setEventList(std::span<const std::string_view> lines);

private:
    QListWidget* listOf(velatrix::ToolList list) const;

    ToolWindowSet m_windows;
};

}  // namespace velatrix::app
