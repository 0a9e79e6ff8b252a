#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velatrix {

// The text being assembled, line by line. The assembler asks for the number
// of lines before each further line, and for the text of one line at a time.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual std::int32_t lineCount() const = 0;
    // index from 0; at most the first 255 characters of the line
    virtual std::string line(std::int32_t index) const = 0;
    // The length of the whole line, which may be more than line() gives;
    // the assembler warns of the characters it does not read.
    virtual std::size_t fullLength(std::int32_t index) const { return line(index).size(); }
};

// A LineSource over a whole text held in memory. Its lines are the text's
// logical lines, split at CR LF, LF or a lone CR, so N line breaks give N + 1
// lines (an empty text is one empty line). A line longer than 255 characters
// reads as its first 255; an index out of range reads as an empty line.
class TextLineSource final : public LineSource {
public:
    static constexpr std::size_t kMaxLineLength = 255;

    explicit TextLineSource(std::string_view text);

    std::int32_t lineCount() const override;
    std::string line(std::int32_t index) const override;
    std::size_t fullLength(std::int32_t index) const override;

private:
    struct Span {
        std::size_t start = 0;
        std::size_t length = 0;
    };

    std::string m_text;
    std::vector<Span> m_lines;
};

}  // namespace velatrix
