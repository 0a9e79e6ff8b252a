#include "assembler/LineSource.h"

#include <algorithm>
#include <limits>

namespace velatrix {

TextLineSource::TextLineSource(std::string_view text) : m_text(text) {
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < m_text.size()) {
        const char c = m_text[i];
        if (c == '\n' || c == '\r') {
            m_lines.push_back({start, i - start});
            // CR LF is one line break; a lone CR or a lone LF is one as well.
            if (c == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') {
                ++i;
            }
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    m_lines.push_back({start, m_text.size() - start});
}

std::int32_t TextLineSource::lineCount() const {
    // A text of more than 2^31 - 1 lines reads as its first 2^31 - 1.
    constexpr std::size_t kMaxCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min(m_lines.size(), kMaxCount));
}

std::string TextLineSource::line(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size()) {
        return {};
    }
    const Span& span = m_lines[static_cast<std::size_t>(index)];
    return m_text.substr(span.start, std::min(span.length, kMaxLineLength));
}

std::size_t TextLineSource::fullLength(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size()) return 0;
    return m_lines[static_cast<std::size_t>(index)].length;
}

}  // namespace velatrix
