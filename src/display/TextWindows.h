#pragma once
// TextWindows: a WindowDelivery that keeps what each tool window would show
// in memory — the five lists, the Char Format text and the cycles field. It
// is the windowless host used by the command-line front end and by tests.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/StateText.h"

namespace velatrix {

class TextWindows final : public WindowDelivery {
public:
    static constexpr int kListCount = 5;

    void resetList(ToolList list) override { list_(list).clear(); }
    void addLine(ToolList list, std::string_view line) override { list_(list).emplace_back(line); }
    void clearCharFormat() override { charFormat_.clear(); }
    void appendCharFormat(std::string_view bytes) override { charFormat_.append(bytes); }
    void setCyclesExecuted(std::uint32_t cycles) override { cycles_ = cycles; }

    const std::vector<std::string>& lines(ToolList list) const { return lists_[index(list)]; }
    const std::string& charFormat() const { return charFormat_; }
    std::uint32_t cyclesExecuted() const { return cycles_; }

private:
    static std::size_t index(ToolList list) { return static_cast<std::size_t>(list); }
    std::vector<std::string>& list_(ToolList list) { return lists_[index(list)]; }

    std::array<std::vector<std::string>, kListCount> lists_{};
    std::string charFormat_;
    std::uint32_t cycles_ = 0;
};

}  // namespace velatrix
