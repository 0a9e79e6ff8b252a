#pragma once
// AsmHighlighter: colours the assembly language in the editor, line by line,
// as the assembler reads it: a label before its colon, a directive (a word
// starting with '.'), an instruction's mnemonic (one of the instruction set's
// names, exactly as written), registers (%r0 .. %r31), decimal numbers, label
// names among the operands, strings in double quotes, and comments from '#'
// to the end of the line (a '#' inside quotes starts none). It only sets
// display formats: the text and its bytes are untouched.
//
// A line longer than kMaxHighlighted characters is left plain, so that a huge
// line stays as quick to edit as in a plain editor (the assembler reads only
// the first 255 characters of a line anyway).
//
// One highlighter serves a text and every window that shows it:
// forDocument() makes it on first use. Its colours suit a light or a dark
// background (setDark).

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>

namespace velatrix::app {

class AsmHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    enum class Role { Mnemonic, Register, Number, Label, Directive, Comment, String };
    static constexpr int kMaxHighlighted = 10000;

    explicit AsmHighlighter(QTextDocument* document);

    // The highlighter of this text, made (as the text's child) if it has none.
    static AsmHighlighter* forDocument(QTextDocument* document);

    const QTextCharFormat& format(Role role) const;
    // The colours for a dark background, or a light one; the text is
    // coloured again when they change.
    void setDark(bool dark);
    bool isDark() const { return m_dark; }

protected:
    void highlightBlock(const QString& text) override;

private:
    void mark(int start, int count, Role role);
    void makeFormats();

    std::array<QTextCharFormat, 7> m_formats;  // one for each Role
    QTextCharFormat m_reference;  // a label named as an operand
    bool m_dark = false;
};

}  // namespace velatrix::app
