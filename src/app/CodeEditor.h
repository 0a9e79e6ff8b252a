#pragma once
// CodeEditor: the plain-text editor of a document window, with what one
// expects of a code editor: line numbers in a gutter at the left, the
// cursor's line highlighted, the assembly language coloured (AsmHighlighter),
// breakpoints as red dots in the gutter (a click there, or F9 on the cursor's
// line, toggles one), a line marked as the one an assembly failed on, when
// asked, each line's run statistics beside its number, and, while a program
// is loaded, the pipeline's stages as badges at their lines with an arrow at
// the line about to be fetched.
// None of it is part of the text: what is typed, saved and assembled is
// exactly the plain text.
//
// Lines are counted from 0 as the assembler counts them (DocumentLines): a
// paragraph of the text is a line, and so is each part of a paragraph that a
// lone LF of the file (shown as a line separator) or a lone CR (shown as its
// control picture) ends (TextCodec.h: a line end of the kind the file has
// fewer of).
//
// Breakpoints belong to the text (DocumentBreakpoints, a child of the
// QTextDocument): every window on a document shows the same ones. Each is
// anchored in the text, so it stays with its line when lines are inserted or
// deleted above it (Enter at the start of its line takes it along with the
// line's text). They are never written into the file, and replacing the whole
// text (opening a file) removes them.

#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <array>
#include <vector>

class QLabel;
class QPainter;

namespace velatrix::app {

// The lines of a text, made (as the text's child) on first use. Where the
// text has no line breaks inside its paragraphs, lines are paragraphs;
// otherwise the start of every line is kept, found again after a change.
class DocumentLines : public QObject {
    Q_OBJECT
public:
    static DocumentLines* forDocument(QTextDocument* document);

    // The line that holds this character position.
    int lineOf(int position);
    // Where a line starts, or -1 past the last line.
    int startOf(int line);
    int count();
    // Whether a line starts after character k of a paragraph's text.
    static bool breaksAfter(const QString& paragraph, qsizetype k);

private:
    explicit DocumentLines(QTextDocument* document);
    void onContentsChange(int position, int removed, int added);
    void rebuild();

    QTextDocument* m_document;
    bool m_innerBreaks = false;  // some paragraph holds a break (stays true)
    bool m_valid = false;        // m_starts is up to date
    std::vector<int> m_starts;   // with m_innerBreaks: every line's start
};

class DocumentBreakpoints : public QObject {
    Q_OBJECT
public:
    // The breakpoints of this text, made (as the text's child) on first use.
    static DocumentBreakpoints* forDocument(QTextDocument* document);

    bool has(int line) const;
    void set(int line, bool on);
    // The lines that have one, ascending, each once.
    QList<int> lines() const;
    void clear();

Q_SIGNALS:
    void changed();

private:
    explicit DocumentBreakpoints(QTextDocument* document);
    void onContentsChange(int position, int removed, int added);
    // Two anchors that edits brought into one line count once.
    void dropDuplicates() const;
    int lineOf(const QTextCursor& anchor) const;

    QTextDocument* m_document;
    mutable QList<QTextCursor> m_anchors;
    int m_length = 0;  // the text's characters after the last change
};

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // Shows and edits this text (with its highlighter and breakpoints). Use
    // it instead of setDocument.
    void setCodeDocument(QTextDocument* document);

    bool hasBreakpoint(int line) const;
    void setBreakpoint(int line, bool on);
    void toggleBreakpoint(int line);
    QList<int> breakpointLines() const;

    // Marks the characters [first, last) (the line an assembly failed on) in
    // the text, and their line's number in the gutter, until the text next
    // changes; `reason` is the gutter's tooltip on that line.
    void markError(int first, int last, const QString& reason = {});
    void clearErrorMark();
    // The marked characters as a selection; a null cursor when none.
    QTextCursor errorMark() const { return m_errorMark; }
    // The line the mark starts on, or -1.
    int errorLine() const;
    // Why the marked line failed, for the gutter's tooltip on `line`; empty
    // for any other line.
    QString errorToolTip(int line) const;

    // The line of a character position, and where a line starts (-1 past
    // the last).
    int lineOfPosition(int position) const;
    int positionOfLine(int line) const;

    // Run statistics of the lines (View > Line Statistics): beside each
    // line's number, how often its instruction completed and, after a "+",
    // the stall cycles it was held in decode; the gutter's tooltip tells all
    // four counts. Indexed by line; lines past the end have none.
    struct LineCounts {
        quint64 completed = 0;
        quint64 stallCycles = 0;   // held in decode by a stall
        quint64 stallsCaused = 0;  // the load that stalled the line after it
        quint64 forwarded = 0;     // operands forwarded to it
        bool executed = false;     // the line holds an instruction of the program
    };
    void setLineCounts(std::vector<LineCounts> counts);
    void setLineCountsShown(bool on);
    bool lineCountsShown() const { return m_lineCountsShown; }
    // The tooltip text for a line's counts; empty when it has none.
    QString lineCountsToolTip(int line) const;

    // The pipeline in the gutter. For each stage (IF, ID, EX, MEM, WB) what
    // it holds and, for an instruction, the line it stands on in the text
    // now (-1: not in the text) and a description for the tooltip ("24: ba
    // end"). A badge with the stage's name stands at each instruction's
    // line; several on one line stand side by side (one letter each when
    // more than two). A bubble is a hollow, round badge on the line of the
    // instruction just behind it (the one it holds up), or, with none
    // behind, of the one ahead. IF's line is the current line: an arrow in
    // the gutter and a band across the text. With `changed` (the text is no
    // longer the one the program loaded was assembled from) the badges and
    // the arrow are grey, dashed and hollow, and the tooltip says why. The
    // gutter's accessible description names each stage's line. `moment`
    // names the moment the badges show ("Cycle 6 begins", the session's
    // stagesMoment): a caption above the text, the first line of a badge's
    // tooltip, the start of the accessible description.
    enum class StageKind { Empty, Bubble, Instruction };
    struct StageMark {
        StageKind kind = StageKind::Empty;
        int line = -1;
        QString description;
    };
    static constexpr int kStages = 5;
    struct StageMarks {
        std::array<StageMark, kStages> stages{};
        bool changed = false;
        QString moment;
    };
    void setStageMarks(const StageMarks& marks);
    void clearStageMarks();
    bool stageMarksShown() const { return m_stageMarksShown; }
    const StageMarks& stageMarks() const { return m_stageMarks; }
    // The badges on a line, in stage order.
    struct StageBadge {
        int stage = 0;  // 0 = IF .. 4 = WB
        bool bubble = false;
        bool operator==(const StageBadge&) const = default;
    };
    std::vector<StageBadge> stageBadges(int line) const;
    // The line about to be fetched (IF's), or -1.
    int currentLine() const;
    // The tooltip text for a line's badges; empty when it has none.
    QString stageMarksToolTip(int line) const;
    static QString stageName(int stage);
    // Each stage's colour (a colour-blind-safe set), and the colour its
    // letters take on it.
    static QColor stageColour(int stage);
    static QColor stageTextColour(int stage);
    static const QString& changedSinceLoadText();

    static const QColor& breakpointColour();
    static const QColor& errorColour();

    QWidget* lineNumberArea() const { return m_lineNumberArea; }
    // The caption above the text naming the badges' moment (hidden while
    // no badges are shown).
    QLabel* momentCaption() const { return m_momentCaption; }
    int lineNumberAreaWidth() const;
    // The line shown at this height of the viewport, or -1.
    int lineAtY(int y) const;
    // The vertical middle of a line in the viewport, or -1 when not shown.
    int yOfLine(int line) const;

public Q_SLOTS:
    void toggleBreakpointAtCursor();
    void clearBreakpoints();

Q_SIGNALS:
    void breakpointsChanged();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class LineNumberArea;
    void paintLineNumberArea(QPaintEvent* event);
    void onGutterClicked(int y);
    void updateGutterWidth();
    // The gutter over the editor's left margin, as wide as it now is.
    void placeGutter();
    void updateGutter(const QRect& rect, int dy);
    void updateExtraSelections();
    DocumentBreakpoints* breakpoints() const;
    DocumentLines* lines() const;

    QWidget* m_lineNumberArea;
    QLabel* m_momentCaption;
    int momentCaptionHeight() const;
    QMetaObject::Connection m_breakpointsConnection;
    QTextCursor m_errorMark;  // null: no error marked
    QString m_errorReason;    // why that line failed
    std::vector<LineCounts> m_lineCounts;
    bool m_lineCountsShown = false;
    int countsWidth() const;
    StageMarks m_stageMarks;
    bool m_stageMarksShown = false;
    int badgesWidth() const;
    QFont badgeFont() const;
    void paintStageBadges(QPainter& painter, int line, const QRect& box, bool current, const QColor& background);
};

}  // namespace velatrix::app
