#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"

namespace velatrix::testing_support {

// Joins lines with CR LF, as the editor keeps them.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    bool first = true;
    for (const std::string_view line : lines) {
        if (!first) {
            text += "\r\n";
        }
        text += line;
        first = false;
    }
    return text;
}

// A line source that hands out its lines exactly as given, however long.
class VectorLineSource final : public LineSource {
public:
    explicit VectorLineSource(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    std::int32_t lineCount() const override { return static_cast<std::int32_t>(m_lines.size()); }
    std::string line(std::int32_t index) const override { return m_lines.at(static_cast<std::size_t>(index)); }

private:
    std::vector<std::string> m_lines;
};

// An assembler on the heap (its image is large) whose messages are recorded.
class AssemblerTest : public ::testing::Test {
protected:
    AssemblerTest() : assembler(std::make_unique<Assembler>()) {
        assembler->setMessageService([this](std::string_view text) { messages.emplace_back(text); });
    }

    std::int32_t assemble(std::string_view text) {
        assembler->Clear();
        return assembler->Assemble(TextLineSource(text));
    }

    // Defines labels directly in the image, as a first pass would.
    void defineLabels(std::initializer_list<std::pair<std::string_view, std::int32_t>> labels) {
        assembler->m_labelCount = 0;
        for (const auto& [name, address] : labels) {
            const auto k = static_cast<std::size_t>(assembler->m_labelCount++);
            assembler->m_labelNames[k] = std::string(name);
            assembler->m_labelAddresses[k] = address;
        }
    }

    std::unique_ptr<Assembler> assembler;
    std::vector<std::string> messages;
};

}  // namespace velatrix::testing_support
