#include "app/CodeEditor.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "app/AsmHighlighter.h"
#include "app/Palette.h"

namespace velatrix::app {

// ---- DocumentLines ------------------------------------------------------------

DocumentLines::DocumentLines(QTextDocument* document) : QObject(document), m_document(document) {
    setObjectName(QStringLiteral("DocumentLines"));
    onContentsChange(0, 0, document->characterCount());
    connect(document, &QTextDocument::contentsChange, this, &DocumentLines::onContentsChange);
}

DocumentLines* DocumentLines::forDocument(QTextDocument* document) {
    if (document == nullptr) return nullptr;
    if (auto* existing = document->findChild<DocumentLines*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new DocumentLines(document);
}

bool DocumentLines::breaksAfter(const QString& paragraph, qsizetype k) {
    const QChar c = paragraph.at(k);
    // A lone LF; a lone CR, but a CR and LF together once (at the LF).
    return c == QChar(0x2028) ||
           (c == QChar(0x240D) && (k + 1 == paragraph.size() || paragraph.at(k + 1) != QChar(0x2028)));
}

void DocumentLines::onContentsChange(int position, int, int added) {
    m_valid = false;
    if (m_innerBreaks || added <= 0) return;
    QTextCursor inserted(m_document);
    inserted.setPosition(qMin(position, m_document->characterCount() - 1));
    inserted.setPosition(qMin(position + added, m_document->characterCount() - 1), QTextCursor::KeepAnchor);
    const QString text = inserted.selectedText();
    m_innerBreaks = text.contains(QChar(0x2028)) || text.contains(QChar(0x240D));
}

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
    DocumentLines::forDocument(document);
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

void DocumentBreakpoints::set(int line, bool on) {
    const int start = DocumentLines::forDocument(m_document)->startOf(line);
    if (start < 0 || has(line) == on) return;
    if (on) {
        QTextCursor anchor(m_document);
        anchor.setPosition(start);
        m_anchors.append(anchor);
    } else {
        m_anchors.erase(std::remove_if(m_anchors.begin(), m_anchors.end(),
                                       [this, line](const QTextCursor& anchor) { return lineOf(anchor) == line; }),
                        m_anchors.end());
    }
    Q_EMIT changed();
}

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
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            QString tip = m_editor->lineCountsToolTip(m_editor->lineAtY(help->pos().y()));
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + toolTip();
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

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), m_lineNumberArea(new LineNumberArea(this)) {
    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateGutterWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateGutter);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::updateExtraSelections);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_errorMark.isNull()) clearErrorMark();
    });
    setCodeDocument(document());
}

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
        if (AsmHighlighter* highlighter = AsmHighlighter::forDocument(document()))
            highlighter->setDark(isDarkPalette(palette()));
        updateExtraSelections();
        m_lineNumberArea->update();
    }
}

void CodeEditor::setCodeDocument(QTextDocument* text) {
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
int CodeEditor::lineOfPosition(int position) const { return lines()->lineOf(position); }
int CodeEditor::positionOfLine(int line) const { return lines()->startOf(line); }

bool CodeEditor::hasBreakpoint(int line) const { return breakpoints()->has(line); }
void CodeEditor::setBreakpoint(int line, bool on) { breakpoints()->set(line, on); }
void CodeEditor::toggleBreakpoint(int line) { setBreakpoint(line, !hasBreakpoint(line)); }
QList<int> CodeEditor::breakpointLines() const { return breakpoints()->lines(); }
void CodeEditor::toggleBreakpointAtCursor() { toggleBreakpoint(lineOfPosition(textCursor().position())); }
void CodeEditor::clearBreakpoints() { breakpoints()->clear(); }

void CodeEditor::markError(int first, int last) {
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

int CodeEditor::lineNumberAreaWidth() const {
    int digits = 1;
    for (int max = qMax(1, lines()->count()); max >= 10; max /= 10) ++digits;
    const int dot = fontMetrics().height();
    return dot + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(digits, 2) + 8 + countsWidth();
}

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

void CodeEditor::setLineCounts(std::vector<LineCounts> counts) {
    m_lineCounts = std::move(counts);
    updateGutterWidth();
    m_lineNumberArea->update();
}

void CodeEditor::setLineCountsShown(bool on) {
    if (on == m_lineCountsShown) return;
    m_lineCountsShown = on;
    updateGutterWidth();
    m_lineNumberArea->setGeometry(QRect(contentsRect().left(), contentsRect().top(), lineNumberAreaWidth(),
                                        contentsRect().height()));
    m_lineNumberArea->update();
}

QString CodeEditor::lineCountsToolTip(int line) const {
    if (!m_lineCountsShown || line < 0 || line >= static_cast<int>(m_lineCounts.size())) return {};
    const LineCounts& c = m_lineCounts[static_cast<std::size_t>(line)];
    if (!c.executed) return {};
    const auto times = [](quint64 n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
    };
    return QStringLiteral("Line %1: completed %2; held %3 in decode by a stall; caused %4; %5 forwarded to it")
        .arg(line + 1)
        .arg(times(c.completed, "time", "times"), times(c.stallCycles, "cycle", "cycles"),
             times(c.stallsCaused, "stall cycle", "stall cycles"), times(c.forwarded, "operand", "operands"));
}

void CodeEditor::updateGutterWidth() { setViewportMargins(lineNumberAreaWidth(), 0, 0, 0); }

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
    const QRect area = contentsRect();
    m_lineNumberArea->setGeometry(QRect(area.left(), area.top(), lineNumberAreaWidth(), area.height()));
}

void CodeEditor::updateExtraSelections() {
    QList<QTextEdit::ExtraSelection> selections;
    QTextEdit::ExtraSelection current;
    current.format.setBackground(colour(Colour::CurrentLine, this));
    current.format.setProperty(QTextFormat::FullWidthSelection, true);
    current.cursor = textCursor();
    current.cursor.clearSelection();
    selections.append(current);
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

int CodeEditor::lineAtY(int y) const {
    QTextBlock block = firstVisibleBlock();
    const QPointF offset = contentOffset();
    while (block.isValid()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > y) break;
        if (block.isVisible() && y < box.bottom()) {
            // The screen line at y, and the line it is (a part of).
            const QTextLayout* layout = block.layout();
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
    const QList<int> marked = breakpointLines();
    const QSet<int> breakpointSet(marked.cbegin(), marked.cend());
    const int error = errorLine();
    const int lineHeight = fontMetrics().height();
    const int dot = lineHeight;
    const int counts = countsWidth();
    const int width = m_lineNumberArea->width() - counts;
    painter.setFont(font());

    const auto drawLine = [&](int line, int top) {
        if (line == error) {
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
                if (starts && top + lineHeight >= event->rect().top()) drawLine(line, top);
            }
        }
        block = block.next();
    }
}

}  // namespace velatrix::app
