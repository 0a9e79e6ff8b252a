/*
 * Draws an assembly text editor whose left gutter shows line numbers, breakpoints, an error mark,
 * per-line run counts and the pipeline stages standing at each line. Line numbers come from a
 * DocumentLines object and breakpoints from a DocumentBreakpoints object; both are children of the
 * QTextDocument, so editors showing the same document share them. Breakpoints are kept as text
 * cursors that move with edits, and are turned into line numbers only when asked for. The gutter
 * widget holds no state and hands painting, clicks and tooltips back to the editor. Whatever
 * changes the gutter's width must set the viewport margins first, since text and gutter have to
 * agree on them.
 */
#include "app/CodeEditor.h"

#include <QLabel>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QPainterPath>
#include <algorithm>
#include <string_view>

#include "app/AsmHighlighter.h"
#include "app/Palette.h"
#include "datapath/Layout.h"

namespace velatrix::app {

namespace {

// Near-black or near-white, whichever stands out more on `background`.
QColor contrastingText(const QColor& background) {
    // The usual contrast ratio, (lighter + 0.05) / (darker + 0.05), is worked out against black
    // and against white. A luminance of 0.5 gives 11 against about 1.9, so dark text; 0.1 gives 3
    // against 7, so light text. The two meet near 0.18.
    const double l = luminance(background);
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? QColor(0x10, 0x10, 0x10) : QColor(0xff, 0xff, 0xff);
}

}  // namespace

// ---- DocumentLines ------------------------------------------------------------

DocumentLines::DocumentLines(QTextDocument* document) : QObject(document), m_document(document) {
    setObjectName(QStringLiteral("DocumentLines"));
    // A document may already hold text when this object is made, so its whole content is passed
    // through as if just inserted; otherwise breaks already inside its paragraphs would go
    // unnoticed.
    onContentsChange(0, 0, document->characterCount());
    connect(document, &QTextDocument::contentsChange, this, &DocumentLines::onContentsChange);
}

// Looks for an existing child of the document before making one, so callers with the same document
// share one line index, and it is deleted together with the document. Null in gives null out.
DocumentLines* DocumentLines::forDocument(QTextDocument* document) {
    if (document == nullptr) return nullptr;
    if (auto* existing = document->findChild<DocumentLines*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new DocumentLines(document);
}

// `k` must be a valid index of `paragraph`. A paragraph can hold several lines when the text has
// separators inside a block, and this one rule is used both for the index and for painting the
// numbers, so that they agree.
bool DocumentLines::breaksAfter(const QString& paragraph, qsizetype k) {
    const QChar c = paragraph.at(k);
    // A lone LF; a lone CR, but a CR and LF together once (at the LF).
    return c == QChar(0x2028) ||
           (c == QChar(0x240D) && (k + 1 == paragraph.size() || paragraph.at(k + 1) != QChar(0x2028)));
}

// Marks the index stale and looks only at the inserted text for inner breaks. `m_innerBreaks` is
// never reset: once such a break has been seen the slower index stays in use, which still gives
// right answers after the break is deleted. While it is false, a block and a line are the same
// thing.
void DocumentLines::onContentsChange(int position, int, int added) {
    m_valid = false;
    if (m_innerBreaks || added <= 0) return;
    QTextCursor inserted(m_document);
    // characterCount() includes the final paragraph separator, so the last place a cursor can
    // stand is one less. The constructor passes the full count, which goes one past that without
    // this clamp.
    inserted.setPosition(qMin(position, m_document->characterCount() - 1));
    inserted.setPosition(qMin(position + added, m_document->characterCount() - 1), QTextCursor::KeepAnchor);
    const QString text = inserted.selectedText();
    m_innerBreaks = text.contains(QChar(0x2028)) || text.contains(QChar(0x240D));
}

// Collects the start of each line in ascending order, which the binary search in lineOf() needs. A
// first block "a", separator, "b" followed by a block "c" gives 0, 2 and 4: the break at index 1
// starts a line at 2, and the next block begins at 4.
void DocumentLines::rebuild() {
    m_starts.clear();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        m_starts.push_back(block.position());
        const QString text = block.text();
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (breaksAfter(text, k)) m_starts.push_back(block.position() + static_cast<int>(k) + 1);
        }
    }
    m_valid = true;
}

int DocumentLines::lineOf(int position) {
    if (!m_innerBreaks) return qMax(0, m_document->findBlock(position).blockNumber());
    if (!m_valid) rebuild();
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), position);
    return qMax(0, static_cast<int>(after - m_starts.begin()) - 1);
}

// Returns -1 for a line the text does not have. Callers depend on this to ignore marks and
// breakpoints for lines that are gone, and to recognise the last line.
int DocumentLines::startOf(int line) {
    if (line < 0) return -1;
    if (!m_innerBreaks) {
        const QTextBlock block = m_document->findBlockByNumber(line);
        return block.isValid() ? block.position() : -1;
    }
    if (!m_valid) rebuild();
    return static_cast<std::size_t>(line) < m_starts.size() ? m_starts[static_cast<std::size_t>(line)] : -1;
}

int DocumentLines::count() {
    if (!m_innerBreaks) return m_document->blockCount();
    if (!m_valid) rebuild();
    return static_cast<int>(m_starts.size());
}

// ---- DocumentBreakpoints ----------------------------------------------------

DocumentBreakpoints::DocumentBreakpoints(QTextDocument* document) : QObject(document), m_document(document) {
    setObjectName(QStringLiteral("DocumentBreakpoints"));
    // Makes the line index before connecting below. Slots run in the order they were connected, so
    // the index is already marked stale when changed() goes out and listeners ask for line
    // numbers.
    DocumentLines::forDocument(document);
    // Remembers the length before the next edit, because contentsChange arrives when the document
    // already has its new length.
    m_length = document->characterCount();
    connect(document, &QTextDocument::contentsChange, this, &DocumentBreakpoints::onContentsChange);
}

DocumentBreakpoints* DocumentBreakpoints::forDocument(QTextDocument* document) {
    if (document == nullptr) return nullptr;
    if (auto* existing = document->findChild<DocumentBreakpoints*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new DocumentBreakpoints(document);
}

void DocumentBreakpoints::onContentsChange(int position, int removed, int) {
    const int before = m_length;
    m_length = m_document->characterCount();
    // The whole text replaced (a file opened into it): its breakpoints go.
    if (position == 0 && removed > 0 && removed >= before - 1 && !m_anchors.isEmpty()) {
        m_anchors.clear();
        Q_EMIT changed();
    }
}

int DocumentBreakpoints::lineOf(const QTextCursor& anchor) const {
    return DocumentLines::forDocument(m_document)->lineOf(anchor.position());
}

// Deleting the break between two lines with breakpoints leaves two anchors on one line. The first
// is kept and later ones go; the index stays put after a removal because the next anchor has moved
// into that place.
void DocumentBreakpoints::dropDuplicates() const {
    QSet<int> seen;
    for (qsizetype k = 0; k < m_anchors.size();) {
        const int line = lineOf(m_anchors.at(k));
        if (seen.contains(line)) {
            m_anchors.removeAt(k);
        } else {
            seen.insert(line);
            ++k;
        }
    }
}

bool DocumentBreakpoints::has(int line) const {
    return std::any_of(m_anchors.cbegin(), m_anchors.cend(),
                       [this, line](const QTextCursor& anchor) { return lineOf(anchor) == line; });
}

// Does nothing for a line that does not exist or one already in the wanted state, so changed() is
// sent only for a real change.
void DocumentBreakpoints::set(int line, bool on) {
    const int start = DocumentLines::forDocument(m_document)->startOf(line);
    if (start < 0 || has(line) == on) return;
    if (on) {
        QTextCursor anchor(m_document);
        anchor.setPosition(start);
        m_anchors.append(anchor);
    } else {
        // Removes each anchor on the line, not just the first, since joined lines may have left
        // several; one left behind would keep has() true and the breakpoint would seem impossible
        // to clear.
        m_anchors.erase(std::remove_if(m_anchors.begin(), m_anchors.end(),
                                       [this, line](const QTextCursor& anchor) { return lineOf(anchor) == line; }),
                        m_anchors.end());
    }
    Q_EMIT changed();
}

// The result is in ascending order with each line once, whatever order the breakpoints were set
// in.
QList<int> DocumentBreakpoints::lines() const {
    dropDuplicates();
    QList<int> result;
    result.reserve(m_anchors.size());
    for (const QTextCursor& anchor : m_anchors) result.append(lineOf(anchor));
    std::sort(result.begin(), result.end());
    return result;
}

void DocumentBreakpoints::clear() {
    if (m_anchors.isEmpty()) return;
    m_anchors.clear();
    Q_EMIT changed();
}

// ---- the gutter ---------------------------------------------------------------

class LineNumberArea final : public QWidget {
public:
    explicit LineNumberArea(CodeEditor* editor) : QWidget(editor), m_editor(editor) {
        setObjectName(QStringLiteral("lineNumberArea"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Click to set or clear a breakpoint (F9)"));
    }
    QSize sizeHint() const override { return QSize(m_editor->lineNumberAreaWidth(), 0); }

protected:
    // Builds the tooltip from whatever the editor has to say about the line under the pointer, the
    // error first. Returning true keeps QWidget from showing the plain tooltip instead.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int line = m_editor->lineAtY(help->pos().y());
            QStringList parts;
            for (const QString& part : {m_editor->errorToolTip(line), m_editor->stageMarksToolTip(line),
                                        m_editor->lineCountsToolTip(line)})
                if (!part.isEmpty()) parts << part;
            // Added only when the line has nothing else to show; stageMarksToolTip() already ends
            // with this text for a line that has badges.
            if (parts.isEmpty() && m_editor->stageMarks().changed) parts << CodeEditor::changedSinceLoadText();
            parts << toolTip();
            const QString tip = parts.join(QLatin1Char('\n'));
            QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent* event) override { m_editor->paintLineNumberArea(event); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_editor->onGutterClicked(qRound(event->position().y()));
    }

private:
    CodeEditor* m_editor;
};

// ---- CodeEditor -----------------------------------------------------------------

CodeEditor::CodeEditor(QWidget* parent)
    : QPlainTextEdit(parent), m_lineNumberArea(new LineNumberArea(this)), m_momentCaption(new QLabel(this)) {
    m_momentCaption->setObjectName(QStringLiteral("stageMoment"));
    m_momentCaption->setToolTip(QStringLiteral("The moment the stage badges show: where each instruction is now"));
    m_momentCaption->setContentsMargins(4, 1, 4, 1);
    m_momentCaption->setAutoFillBackground(true);
    m_momentCaption->setBackgroundRole(QPalette::Window);
    m_momentCaption->hide();
    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateGutterWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateGutter);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::updateExtraSelections);
    // An error mark lasts until the text next changes. The test for null avoids rebuilding the
    // selections and repainting the gutter when there is no mark to remove.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_errorMark.isNull()) clearErrorMark();
    });
    // Sets up the document QPlainTextEdit made for itself in the same way as one given later, so
    // the helper objects and the breakpoint connection exist from the start. It comes last because
    // it lays out the gutter, which needs the widgets above.
    setCodeDocument(document());
}

// Worked out once and kept, so this red stays the same when the theme changes.
const QColor& CodeEditor::breakpointColour() {
    static const QColor red = colour(Colour::Breakpoint, false);
    return red;
}

const QColor& CodeEditor::errorColour() {
    static const QColor red = colour(Colour::ErrorMark, false);
    return red;
}

void CodeEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // A new palette (View > Theme): the text's colours and the marked lines
    // follow it.
    if (event->type() == QEvent::PaletteChange) {
        // The highlighter belongs to the document and does not see the widget's palette change, so
        // it has to be told.
        if (AsmHighlighter* highlighter = AsmHighlighter::forDocument(document()))
            highlighter->setDark(isDarkPalette(palette()));
        // Extra selections store finished colours and must be built again; the gutter looks its
        // colours up while painting, so a repaint is enough for it.
        updateExtraSelections();
        m_lineNumberArea->update();
    }
}

void CodeEditor::setCodeDocument(QTextDocument* text) {
    // Drops the link to the previous document's breakpoints; without this, changes made there
    // would still be reported as this editor's own. The error mark goes before the switch too,
    // because its cursor belongs to the old document.
    disconnect(m_breakpointsConnection);
    m_errorMark = QTextCursor();
    if (text != document()) setDocument(text);
    AsmHighlighter::forDocument(document());
    m_breakpointsConnection = connect(DocumentBreakpoints::forDocument(document()), &DocumentBreakpoints::changed,
                                      this, [this] {
                                          m_lineNumberArea->update();
                                          Q_EMIT breakpointsChanged();
                                      });
    updateGutterWidth();
    updateExtraSelections();
}

DocumentBreakpoints* CodeEditor::breakpoints() const { return DocumentBreakpoints::forDocument(document()); }
DocumentLines* CodeEditor::lines() const { return DocumentLines::forDocument(document()); }
// Lines count from 0 throughout the editor, and 1 is added only where a number is shown. They are
// lines of text, which can differ from Qt's block numbers when a block has inner breaks, so
// conversions should go through here.
int CodeEditor::lineOfPosition(int position) const { return lines()->lineOf(position); }
int CodeEditor::positionOfLine(int line) const { return lines()->startOf(line); }

bool CodeEditor::hasBreakpoint(int line) const { return breakpoints()->has(line); }
void CodeEditor::setBreakpoint(int line, bool on) { breakpoints()->set(line, on); }
void CodeEditor::toggleBreakpoint(int line) { setBreakpoint(line, !hasBreakpoint(line)); }
QList<int> CodeEditor::breakpointLines() const { return breakpoints()->lines(); }
void CodeEditor::toggleBreakpointAtCursor() { toggleBreakpoint(lineOfPosition(textCursor().position())); }
void CodeEditor::clearBreakpoints() { breakpoints()->clear(); }

QString CodeEditor::errorToolTip(int line) const {
    return !m_errorMark.isNull() && line == errorLine() ? m_errorReason : QString();
}

// Marks the characters from `first` to `last`, and the line holding the earlier end becomes the
// error line. Both ends are clamped because a cursor refuses a position outside the document; a
// range reaching past the end is cut short there.
void CodeEditor::markError(int first, int last, const QString& reason) {
    m_errorReason = reason;
    m_errorMark = QTextCursor(document());
    m_errorMark.setPosition(qBound(0, first, document()->characterCount() - 1));
    m_errorMark.setPosition(qBound(0, last, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    updateExtraSelections();
    m_lineNumberArea->update();
}

void CodeEditor::clearErrorMark() {
    m_errorMark = QTextCursor();
    updateExtraSelections();
    m_lineNumberArea->update();
}

int CodeEditor::errorLine() const {
    return m_errorMark.isNull() ? -1 : lineOfPosition(m_errorMark.selectionStart());
}

// Adds up the columns from left to right: breakpoint dot, number, counts, badges. 120 lines need
// three digits (120, 12, 1), and at least two are reserved so that going from 9 to 10 lines does
// not shift the text.
int CodeEditor::lineNumberAreaWidth() const {
    int digits = 1;
    for (int max = qMax(1, lines()->count()); max >= 10; max /= 10) ++digits;
    const int dot = fontMetrics().height();
    return dot + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(digits, 2) + 8 + countsWidth() +
           badgesWidth();
}

// ---- the stage badges -------------------------------------------------------------

namespace {
constexpr int kBadgeGap = 2;
const char* const kStageLetters[] = {"F", "D", "E", "M", "W"};
}  // namespace

// stageName() casts an index straight to schematic::Stage, and the letter and colour tables are
// indexed by the same number. A different number of stages therefore has to stop the build here
// and lead to those tables.
static_assert(CodeEditor::kStages == schematic::kStageCount, "the editor's stages are the datapath's");

QString CodeEditor::stageName(int stage) {
    if (stage < 0 || stage >= kStages) return QString();
    const std::string_view name = schematic::stageName(static_cast<schematic::Stage>(stage));
    // A string_view need not end in a zero byte, so the length is passed along.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QColor CodeEditor::stageColour(int stage) {
    // The chart's stage colours at full strength (the same in either
    // theme): told apart with every common colour vision, and strong enough
    // for a dark gutter.
    static constexpr Colour kBadges[] = {Colour::BadgeIF, Colour::BadgeID, Colour::BadgeEX, Colour::BadgeMEM,
                                         Colour::BadgeWB};
    return stage >= 0 && stage < kStages ? colour(kBadges[stage], false) : colour(Colour::GutterInk, false);
}

QColor CodeEditor::stageTextColour(int stage) {
    return stage >= 0 && stage < kStages ? colour(Colour::BadgeInk, false) : contrastingText(stageColour(stage));
}

const QString& CodeEditor::changedSinceLoadText() {
    static const QString text = QStringLiteral(
        "The text has changed since the program was loaded:\n"
        "the marks stand where its lines are now.\n"
        "Assemble and Load program to follow the text as it is.");
    return text;
}

// A font has its size either in points or in pixels, and pointSizeF() is not positive for the
// second kind. 10 points become 8; 12 pixels become 9, and the result is never below 7.
QFont CodeEditor::badgeFont() const {
    QFont small = font();
    if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.8);
    else small.setPixelSize(qMax(7, small.pixelSize() * 4 / 5));
    small.setBold(true);
    return small;
}

// Reserves room for two full names or for one letter per stage, whichever is wider. If "MEM" is 24
// pixels wide and "M" 8, that is 62 against 73, so 79 with the margin. It does not depend on where
// the marks are, so the text stays still while stepping. The 6 and 5 must match the badge widths
// in paintStageBadges().
int CodeEditor::badgesWidth() const {
    if (!m_stageMarksShown) return 0;
    const QFontMetrics metrics(badgeFont());
    const int full = metrics.horizontalAdvance(QStringLiteral("MEM")) + 6;
    const int letter = metrics.horizontalAdvance(QLatin1Char('M')) + 5;
    return qMax(2 * full + kBadgeGap, kStages * letter + (kStages - 1) * kBadgeGap) + 6;
}

void CodeEditor::setStageMarks(const StageMarks& marks) {
    // Compared with the old marks, so this has to come before they are overwritten. A moment
    // appearing or vanishing changes the top margin, which counts as a change of layout too.
    const bool widthChanges = !m_stageMarksShown || marks.moment.isEmpty() != m_stageMarks.moment.isEmpty();
    m_momentCaption->setText(marks.moment);
    m_stageMarks = marks;
    m_stageMarksShown = true;
    // The same for a screen reader: each stage and its line.
    QStringList spoken;
    for (int s = 0; s < kStages; ++s) {
        const StageMark& mark = marks.stages[static_cast<std::size_t>(s)];
        if (mark.kind == StageKind::Bubble) spoken << QStringLiteral("%1 a bubble").arg(stageName(s));
        else if (mark.kind == StageKind::Instruction && mark.line >= 0)
            spoken << QStringLiteral("%1 line %2").arg(stageName(s)).arg(mark.line + 1);
    }
    QString description = QStringLiteral("Pipeline") +
                          (marks.moment.isEmpty() ? QString() : QStringLiteral(", ") + marks.moment) +
                          QStringLiteral(": ") + spoken.join(QStringLiteral(", "));
    // Only the first line of the notice is spoken; the advice after it stays in the tooltip.
    if (marks.changed) description += QStringLiteral(". ") + changedSinceLoadText().section(QLatin1Char('\n'), 0, 0);
    m_lineNumberArea->setAccessibleDescription(description);
    if (widthChanges) {
        // The margins make the room and placeGutter() then moves the gutter and the caption into
        // it. Both read the marks and the caption's text, which is why those are stored first.
        updateGutterWidth();
        placeGutter();
    }
    updateExtraSelections();
    m_lineNumberArea->update();
}

void CodeEditor::clearStageMarks() {
    if (!m_stageMarksShown) return;
    // Emptying the marks also empties the moment, so the caption's height becomes 0 and
    // placeGutter() hides it.
    m_stageMarks = {};
    m_stageMarksShown = false;
    m_lineNumberArea->setAccessibleDescription(QString());
    updateGutterWidth();
    placeGutter();
    updateExtraSelections();
    m_lineNumberArea->update();
}

// Gives the badges of one line in stage order, fetch first. One line can have several, for
// instance when a short loop has the same instruction in two stages.
std::vector<CodeEditor::StageBadge> CodeEditor::stageBadges(int line) const {
    std::vector<StageBadge> badges;
    if (!m_stageMarksShown || line < 0) return badges;
    const auto& stages = m_stageMarks.stages;
    const auto instructionLine = [&](int s) {
        return stages[static_cast<std::size_t>(s)].kind == StageKind::Instruction
                   ? stages[static_cast<std::size_t>(s)].line
                   : -1;
    };
    for (int s = 0; s < kStages; ++s) {
        const StageMark& mark = stages[static_cast<std::size_t>(s)];
        int at = -1;
        if (mark.kind == StageKind::Instruction) {
            at = mark.line;
        } else if (mark.kind == StageKind::Bubble) {
            // The instruction behind it (it holds that one up), else the one ahead.
            for (int t = s - 1; t >= 0 && at < 0; --t) at = instructionLine(t);
            for (int t = s + 1; t < kStages && at < 0; ++t) at = instructionLine(t);
        }
        if (at == line) badges.push_back({s, mark.kind == StageKind::Bubble});
    }
    return badges;
}

// The line in the fetch stage, or -1 when no marks are shown or fetch holds no instruction.
int CodeEditor::currentLine() const {
    const StageMark& fetch = m_stageMarks.stages[0];
    return m_stageMarksShown && fetch.kind == StageKind::Instruction ? fetch.line : -1;
}

QString CodeEditor::stageMarksToolTip(int line) const {
    const std::vector<StageBadge> badges = stageBadges(line);
    if (badges.empty()) return {};
    QStringList parts;
    if (!m_stageMarks.moment.isEmpty()) parts << m_stageMarks.moment + QLatin1Char(':');
    for (const StageBadge& badge : badges) {
        const StageMark& mark = m_stageMarks.stages[static_cast<std::size_t>(badge.stage)];
        if (badge.bubble) {
            parts << QStringLiteral("%1: a bubble, no instruction (a stall held back the one behind it)")
                         .arg(stageName(badge.stage));
        } else {
            // The three texts are put in by a single arg() call, so a "%1" inside an instruction's
            // description is left as it is.
            parts << QStringLiteral("%1: %2%3")
                         .arg(stageName(badge.stage), mark.description,
                              badge.stage == 0 ? QStringLiteral(" (the PC: the line about to be fetched)") : QString());
        }
    }
    if (m_stageMarks.changed) parts << changedSinceLoadText();
    return parts.join(QLatin1Char('\n'));
}

// `box` is the badge column of one screen line. The arrow uses only its vertical extent and is
// drawn at the left edge of the gutter. When the text has changed since loading, grey and dashed
// shapes replace the stage colours.
void CodeEditor::paintStageBadges(QPainter& painter, int line, const QRect& box, bool current,
                                  const QColor& background) {
    const std::vector<StageBadge> badges = stageBadges(line);
    const bool changed = m_stageMarks.changed;
    // Grey a step away from the gutter's own colour, light or dark.
    const bool dark = luminance(background) < 0.2;
    const QColor muted = dark ? background.lighter(170) : background.darker(125);
    const QColor mutedEdge = dark ? muted.lighter(150) : muted.darker(150);
    const QColor mutedText = dark ? QColor(0xc8, 0xc8, 0xc8) : QColor(0x50, 0x50, 0x50);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (current) {
        // The debugger's arrow, over the breakpoint's dot.
        const int h = qMax(6, box.height() * 2 / 3);
        // Keeps the arrow inside the dot column, which is one font height wide: at a height of 18
        // it runs from x = 2 to x = 16.
        const int w = fontMetrics().height() - 4;
        const qreal y = box.center().y() + 0.5;
        const qreal x = 2;
        QPainterPath arrow;
        arrow.moveTo(x, y - h / 4.0);
        arrow.lineTo(x + w * 0.5, y - h / 4.0);
        arrow.lineTo(x + w * 0.5, y - h / 2.0);
        arrow.lineTo(x + w, y);
        arrow.lineTo(x + w * 0.5, y + h / 2.0);
        arrow.lineTo(x + w * 0.5, y + h / 4.0);
        arrow.lineTo(x, y + h / 4.0);
        arrow.closeSubpath();
        if (changed) {
            painter.setPen(QPen(mutedEdge, 1.2, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(QPen(stageColour(0).darker(160), 1));
            painter.setBrush(stageColour(0));
        }
        painter.drawPath(arrow);
    }
    if (!badges.empty()) {
        const QFont small = badgeFont();
        const QFontMetrics metrics(small);
        painter.setFont(small);
        // Three or more badges would not fit with full names, so they shrink to single letters.
        // badgesWidth() reserves space on the same assumption.
        const bool compact = badges.size() > 2;
        const int w = compact ? metrics.horizontalAdvance(QLatin1Char('M')) + 5
                              : metrics.horizontalAdvance(QStringLiteral("MEM")) + 6;
        const int h = qMin(box.height() - 2, metrics.height() + 2);
        int x = box.left();
        for (const StageBadge& badge : badges) {
            // The half pixel puts thin outlines on pixel centres, so they stay sharp with
            // antialiasing on.
            const QRectF r(x + 0.5, box.top() + (box.height() - h) / 2 + 0.5, w - 1, h - 1);
            const QString text = compact ? QString::fromLatin1(kStageLetters[badge.stage]) : stageName(badge.stage);
            const QColor colour = stageColour(badge.stage);
            if (badge.bubble) {
                // Hollow and round: a bubble.
                painter.setPen(QPen(changed ? mutedEdge : colour, 1.5, changed ? Qt::DashLine : Qt::SolidLine));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                // A bubble is not filled, so its letters lie on the gutter itself and must
                // contrast with that rather than with the stage's colour.
                painter.setPen(changed ? mutedText : contrastingText(background));
            } else if (changed) {
                painter.setPen(QPen(mutedEdge, 1, Qt::DashLine));
                painter.setBrush(muted);
                painter.drawRoundedRect(r, 2, 2);
                painter.setPen(mutedText);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawRoundedRect(r, 2, 2);
                painter.setPen(stageTextColour(badge.stage));
            }
            painter.drawText(r, Qt::AlignCenter, text);
            x += w + kBadgeGap;
        }
    }
    painter.restore();
}

// Measures the longest text in characters and allows the width of a "9" for each: "12 +3" takes
// five. If no line was executed the column takes no space at all.
int CodeEditor::countsWidth() const {
    if (!m_lineCountsShown || m_lineCounts.empty()) return 0;
    // Room for the widest "completed +stalls" of the lines.
    int widest = 0;
    for (const LineCounts& c : m_lineCounts) {
        if (!c.executed) continue;
        QString text = QString::number(c.completed);
        if (c.stallCycles > 0) text += QStringLiteral(" +") + QString::number(c.stallCycles);
        widest = qMax(widest, static_cast<int>(text.size()));
    }
    return widest == 0 ? 0 : fontMetrics().horizontalAdvance(QLatin1Char('9')) * widest + 10;
}

// Entry k belongs to line k. The text may have more lines than there are entries, so readers check
// the index first.
void CodeEditor::setLineCounts(std::vector<LineCounts> counts) {
    m_lineCounts = std::move(counts);
    updateGutterWidth();
    m_lineNumberArea->update();
}

void CodeEditor::setLineCountsShown(bool on) {
    if (on == m_lineCountsShown) return;
    m_lineCountsShown = on;
    updateGutterWidth();
    placeGutter();
    m_lineNumberArea->update();
}

QString CodeEditor::lineCountsToolTip(int line) const {
    if (!m_lineCountsShown || line < 0 || line >= static_cast<int>(m_lineCounts.size())) return {};
    const LineCounts& c = m_lineCounts[static_cast<std::size_t>(line)];
    if (!c.executed) return {};
    const auto times = [](quint64 n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
    };
    // The first arg() fills %1, and the second call then fills %2 to %5 together, in order.
    return QStringLiteral("Line %1: completed %2; held %3 in decode by a stall; caused %4; %5 forwarded to it")
        .arg(line + 1)
        .arg(times(c.completed, "time", "times"), times(c.stallCycles, "cycle", "cycles"),
             times(c.stallsCaused, "stall cycle", "stall cycles"), times(c.forwarded, "operand", "operands"));
}

void CodeEditor::updateGutterWidth() { setViewportMargins(lineNumberAreaWidth(), momentCaptionHeight(), 0, 0); }

int CodeEditor::momentCaptionHeight() const {
    return m_stageMarksShown && !m_stageMarks.moment.isEmpty() ? m_momentCaption->sizeHint().height() : 0;
}

// When the text scrolls, the gutter's pixels are moved by the same amount and only the uncovered
// strip is painted; otherwise the rows that changed are repainted. An update covering the whole
// viewport may come from a new layout, so the width is worked out again.
void CodeEditor::updateGutter(const QRect& rect, int dy) {
    if (dy != 0) {
        m_lineNumberArea->scroll(0, dy);
    } else {
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    }
    if (rect.contains(viewport()->rect())) updateGutterWidth();
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    placeGutter();
}

void CodeEditor::placeGutter() {
    const QRect area = contentsRect();
    const int top = momentCaptionHeight();
    // The gutter starts below the caption, level with the viewport. This lets y values be passed
    // between the two without conversion, as lineAtY() and the painting do.
    m_lineNumberArea->setGeometry(QRect(area.left(), area.top() + top, lineNumberAreaWidth(), area.height() - top));
    m_momentCaption->setGeometry(QRect(area.left(), area.top(), area.width(), top));
    m_momentCaption->setVisible(top > 0);
}

// setExtraSelections() replaces the whole list, so the cursor line, the fetch line and the error
// are built together each time. Later entries are painted over earlier ones, which puts the error
// on top.
void CodeEditor::updateExtraSelections() {
    QList<QTextEdit::ExtraSelection> selections;
    QTextEdit::ExtraSelection current;
    current.format.setBackground(colour(Colour::CurrentLine, this));
    current.format.setProperty(QTextFormat::FullWidthSelection, true);
    current.cursor = textCursor();
    // Without this a selection over several lines would be coloured as the current line across its
    // whole extent.
    current.cursor.clearSelection();
    selections.append(current);
    const int executing = currentLine();
    // The marked line may have been deleted since the marks were set, in which case no band is
    // drawn.
    if (executing >= 0 && positionOfLine(executing) >= 0) {
        // The line about to be fetched, as a debugger marks it.
        QTextEdit::ExtraSelection band;
        QColor tint = m_stageMarks.changed ? colour(Colour::GutterInk, this) : stageColour(0);
        tint.setAlpha(48);
        band.format.setBackground(tint);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        // Its characters, up to its line break: a bare position at a line's
        // start would be taken for the end of the line before it too.
        band.cursor = QTextCursor(document());
        const int start = positionOfLine(executing);
        const int next = positionOfLine(executing + 1);
        band.cursor.setPosition(start);
        band.cursor.setPosition(next > start ? next - 1 : document()->characterCount() - 1, QTextCursor::KeepAnchor);
        selections.append(band);
    }
    if (!m_errorMark.isNull()) {
        // The marked line across the whole width (over the current line's
        // colour), and the marked characters wherever the line wraps.
        QTextEdit::ExtraSelection line;
        line.format.setBackground(colour(Colour::ErrorLine, this));
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = QTextCursor(document());
        line.cursor.setPosition(m_errorMark.selectionStart());
        selections.append(line);
        QTextEdit::ExtraSelection characters;
        characters.format.setBackground(colour(Colour::ErrorLine, this));
        characters.cursor = m_errorMark;
        selections.append(characters);
    }
    setExtraSelections(selections);
}

// Walks down from the first visible block and returns -1 when y is below the last line. Blocks and
// screen lines differ here, since one block may wrap or hold several lines.
int CodeEditor::lineAtY(int y) const {
    QTextBlock block = firstVisibleBlock();
    const QPointF offset = contentOffset();
    while (block.isValid()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > y) break;
        if (block.isVisible() && y < box.bottom()) {
            // The screen line at y, and the line it is (a part of).
            const QTextLayout* layout = block.layout();
            // Goes from the bottom up, so the first screen line starting at or above y is the one
            // under it. Its first character then gives the line, and a wrapped continuation leads
            // back to the line it belongs to.
            for (int k = layout->lineCount() - 1; k >= 0; --k) {
                const QTextLine screenLine = layout->lineAt(k);
                if (box.top() + screenLine.y() <= y) return lineOfPosition(block.position() + screenLine.textStart());
            }
            return lineOfPosition(block.position());
        }
        block = block.next();
    }
    return -1;
}

// Gives the middle of the line's first screen line in viewport coordinates, or -1 if that point is
// scrolled out of view or the line does not exist. A line half hidden at the edge still counts
// while its middle can be seen.
int CodeEditor::yOfLine(int line) const {
    const int start = positionOfLine(line);
    const QTextBlock block = document()->findBlock(start);
    if (start < 0 || !block.isValid() || !block.isVisible()) return -1;
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    const QTextLine screenLine = block.layout()->lineForTextPosition(start - block.position());
    const qreal top = box.top() + (screenLine.isValid() ? screenLine.y() : 0);
    const int middle = qRound(top) + fontMetrics().height() / 2;
    return middle >= 0 && middle < viewport()->height() ? middle : -1;
}

void CodeEditor::onGutterClicked(int y) {
    const int line = lineAtY(y);
    if (line >= 0) toggleBreakpoint(line);
}

void CodeEditor::paintLineNumberArea(QPaintEvent* event) {
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), colour(Colour::GutterBackground, this));
    // Asked for once per paint and put in a set; calling hasBreakpoint() for each line would go
    // through the anchors again every time.
    const QList<int> marked = breakpointLines();
    const QSet<int> breakpointSet(marked.cbegin(), marked.cend());
    const int error = errorLine();
    const int lineHeight = fontMetrics().height();
    const int dot = lineHeight;
    const int counts = countsWidth();
    const int badges = badgesWidth();
    // The right edge of the number column, with the counts and then the badges after it. The dot
    // column lies inside this width, at its left.
    const int width = m_lineNumberArea->width() - counts - badges;
    const int executing = currentLine();
    painter.setFont(font());

    const auto drawLine = [&](int line, int top) {
        if (line == error) {
            // Starts after the dot column, so a breakpoint on the error line stays visible.
            painter.fillRect(QRect(dot, top, width - dot, lineHeight), errorColour());
            painter.setPen(colour(Colour::ErrorMarkInk, this));
        } else {
            painter.setPen(colour(Colour::GutterInk, this));
        }
        painter.drawText(QRect(dot, top, width - dot - 4, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(line + 1));
        if (counts > 0 && line < static_cast<int>(m_lineCounts.size()) &&
            m_lineCounts[static_cast<std::size_t>(line)].executed) {
            // The completions, then the stall cycles in their own colour.
            const LineCounts& c = m_lineCounts[static_cast<std::size_t>(line)];
            const QString stalls = c.stallCycles > 0 ? QStringLiteral(" +") + QString::number(c.stallCycles) : QString();
            const QRect box(width + 2, top, counts - 6, lineHeight);
            painter.setPen(colour(Colour::StallInk, this));
            // The stalls are set against the right edge first. The completions then use the same
            // box narrowed by the width of the stalls, so "12" ends where " +3" begins; without
            // stalls nothing is taken off.
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, stalls);
            painter.setPen(colour(Colour::CompletedInk, this));
            painter.drawText(box.adjusted(0, 0, -fontMetrics().horizontalAdvance(stalls), 0),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(c.completed));
        }
        if (breakpointSet.contains(line)) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(breakpointColour().darker(130));
            painter.setBrush(breakpointColour());
            const int d = qMax(6, lineHeight * 2 / 3);
            painter.drawEllipse(QRect((dot - d) / 2 + 1, top + (lineHeight - d) / 2, d, d));
            painter.restore();
        }
        if (badges > 0) {
            paintStageBadges(painter, line, QRect(width + counts + 2, top, badges - 4, lineHeight), line == executing,
                             colour(Colour::GutterBackground, this));
            painter.setFont(font());
        }
    };

    QTextBlock block = firstVisibleBlock();
    const QPointF offset = contentOffset();
    while (block.isValid()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (qRound(box.top()) > event->rect().bottom()) break;
        if (block.isVisible() && qRound(box.bottom()) >= event->rect().top()) {
            // A number on every screen line that starts a line: the first
            // of the paragraph and each after a line separator, not the
            // continuations of a wrapped line.
            const QTextLayout* layout = block.layout();
            const QString text = block.text();
            int line = lineOfPosition(block.position());
            // Carried over from one screen line to the next, so each paragraph is read only once.
            // For "a", separator, "b", the second screen line starts at 2; passing the separator
            // at index 1 raises the line number by one.
            qsizetype scanned = 0;
            for (int k = 0; k < layout->lineCount(); ++k) {
                const QTextLine screenLine = layout->lineAt(k);
                const qsizetype start = screenLine.textStart();
                for (; scanned < start && scanned < text.size(); ++scanned) {
                    if (DocumentLines::breaksAfter(text, scanned)) ++line;
                }
                const int top = qRound(box.top() + screenLine.y());
                if (top > event->rect().bottom()) break;
                const bool starts = start == 0 || text.at(start - 1) == QChar(0x2028);
                // Tested only after the breaks have been counted: rows above the area to repaint
                // are not drawn, yet they must still move the line number on.
                if (starts && top + lineHeight >= event->rect().top()) drawLine(line, top);
            }
        }
        block = block.next();
    }
}

}  // namespace velatrix::app
