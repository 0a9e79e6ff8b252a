#include "app/AsmHighlighter.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "app/Palette.h"
#include "assembler/InstructionSet.h"

namespace velatrix::app {

namespace {

bool isMnemonic(QStringView word) {
    return std::any_of(velatrix::isa::kMnemonics.begin(), velatrix::isa::kMnemonics.end(),
                       [word](const velatrix::isa::Mnemonic& m) {
                           return word.size() == static_cast<qsizetype>(m.name.size()) &&
                                  word == QLatin1StringView(m.name.data(), static_cast<qsizetype>(m.name.size()));
                       });
}

// White space as the assembler trims it.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v') || c == QLatin1Char('\f');
}
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'); }

// A line break inside a block that the assembler also takes as one: a lone
// LF shows as a line separator, a lone CR as its control picture.
bool isInnerBreak(QChar c) { return c == QChar(0x2028) || c == QChar(0x240D); }

}  // namespace

AsmHighlighter::AsmHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document), m_dark(isDarkPalette(QApplication::palette())) {
    setObjectName(QStringLiteral("AsmHighlighter"));
    makeFormats();
}

void AsmHighlighter::makeFormats() {
    const auto make = [this](Role role, Colour colour, bool bold = false, bool italic = false) {
        QTextCharFormat& f = m_formats[static_cast<std::size_t>(role)];
        f = QTextCharFormat();
        f.setForeground(velatrix::app::colour(colour, m_dark));
        if (bold) f.setFontWeight(QFont::Bold);
        if (italic) f.setFontItalic(true);
    };
    make(Role::Mnemonic, Colour::Mnemonic, true);
    make(Role::Register, Colour::Register);
    make(Role::Number, Colour::Number);
    make(Role::Label, Colour::Label, true);
    make(Role::Directive, Colour::Directive);
    make(Role::Comment, Colour::Comment, false, true);
    make(Role::String, Colour::String);
    // A label named as an operand: the label's colour, not bold.
    m_reference = m_formats[static_cast<std::size_t>(Role::Label)];
    m_reference.setFontWeight(QFont::Normal);
}

void AsmHighlighter::setDark(bool dark) {
    if (dark == m_dark) return;
    // Each role's colour before and after.
    QHash<QRgb, QColor> recolour;
    const auto before = m_formats;
    m_dark = dark;
    makeFormats();
    for (std::size_t role = 0; role < m_formats.size(); ++role)
        recolour.insert(before[role].foreground().color().rgb(), m_formats[role].foreground().color());
    // The colours are swapped in each line's formats as they stand: no
    // rehighlight, which would be an edit of the text (a new revision, a
    // modified document) though no character changes.
    QTextDocument* text = document();
    if (text == nullptr) return;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        QList<QTextLayout::FormatRange> ranges = layout->formats();
        bool changed = false;
        for (QTextLayout::FormatRange& range : ranges) {
            const auto to = recolour.constFind(range.format.foreground().color().rgb());
            if (to == recolour.cend()) continue;
            range.format.setForeground(*to);
            changed = true;
        }
        if (!changed) continue;
        layout->setFormats(ranges);
        text->markContentsDirty(block.position(), block.length());
    }
}

AsmHighlighter* AsmHighlighter::forDocument(QTextDocument* document) {
    if (document == nullptr) return nullptr;
    if (auto* existing = document->findChild<AsmHighlighter*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new AsmHighlighter(document);
}

const QTextCharFormat& AsmHighlighter::format(Role role) const { return m_formats[static_cast<std::size_t>(role)]; }

void AsmHighlighter::mark(int start, int count, Role role) {
    if (count > 0) setFormat(start, count, m_formats[static_cast<std::size_t>(role)]);
}

void AsmHighlighter::highlightBlock(const QString& text) {
    if (text.size() > kMaxHighlighted) return;
    const int n = static_cast<int>(text.size());
    int i = 0;
    // One pass per line of the assembler (a block may hold several, see
    // isInnerBreak); `lineStart` says whether the next word opens a line or
    // follows a label's colon, where the assembler starts reading afresh.
    bool lineStart = true;
    while (i < n) {
        if (isInnerBreak(text.at(i))) {
            ++i;
            lineStart = true;
            continue;
        }
        if (isBlank(text.at(i))) {
            ++i;
            continue;
        }
        if (!lineStart) {
            ++i;
            continue;
        }
        lineStart = false;
        // The rest of this line.
        int end = i;
        while (end < n && !isInnerBreak(text.at(end))) ++end;
        // A comment line.
        if (text.at(i) == QLatin1Char('#')) {
            mark(i, end - i, Role::Comment);
            i = end;
            continue;
        }
        // A label: a colon outside quotes and before any comment.
        if (text.at(i) != QLatin1Char('.')) {
            bool quoted = false;
            int colon = -1;
            for (int k = i; k < end; ++k) {
                const QChar c = text.at(k);
                if (c == QLatin1Char('"')) quoted = !quoted;
                if (quoted) continue;
                if (c == QLatin1Char('#')) break;
                if (c == QLatin1Char(':')) {
                    colon = k;
                    break;
                }
            }
            if (colon >= 0) {
                mark(i, colon - i, Role::Label);
                i = colon + 1;
                lineStart = true;  // what follows the colon is read as a line of its own
                continue;
            }
        }
        // The first word: a directive or a mnemonic.
        int word = i;
        while (word < end && !isBlank(text.at(word)) && text.at(word) != QLatin1Char(',') &&
               text.at(word) != QLatin1Char('#'))
            ++word;
        if (text.at(i) == QLatin1Char('.')) {
            mark(i, word - i, Role::Directive);
        } else if (isMnemonic(QStringView(text).mid(i, word - i))) {
            mark(i, word - i, Role::Mnemonic);
        } else if (std::all_of(text.begin() + i, text.begin() + word, isDigit)) {
            mark(i, word - i, Role::Number);  // a line of the Assemble listing
        }
        // The operands.
        int k = word;
        while (k < end) {
            const QChar c = text.at(k);
            if (c == QLatin1Char('#')) {
                mark(k, end - k, Role::Comment);
                break;
            }
            if (c == QLatin1Char('"')) {
                int close = k + 1;
                while (close < end && text.at(close) != QLatin1Char('"')) ++close;
                const int stop = close < end ? close + 1 : end;
                mark(k, stop - k, Role::String);
                k = stop;
                continue;
            }
            if (c == QLatin1Char('%') && k + 1 < end && text.at(k + 1) == QLatin1Char('r')) {
                int stop = k + 2;
                while (stop < end && isDigit(text.at(stop))) ++stop;
                mark(k, stop - k, Role::Register);
                k = stop;
                continue;
            }
            const bool signedNumber = (c == QLatin1Char('-') || c == QLatin1Char('+')) && k + 1 < end &&
                                      isDigit(text.at(k + 1));
            if (isDigit(c) || signedNumber) {
                int stop = k + 1;
                while (stop < end && isDigit(text.at(stop))) ++stop;
                mark(k, stop - k, Role::Number);
                k = stop;
                continue;
            }
            if (isWordStart(c)) {
                int stop = k + 1;
                while (stop < end && isWordChar(text.at(stop))) ++stop;
                setFormat(k, stop - k, m_reference);
                k = stop;
                continue;
            }
            ++k;
        }
        i = end;
    }
}

}  // namespace velatrix::app
