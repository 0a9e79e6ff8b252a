/*
 * Turns a processor's run statistics into read-only text, and separately adds them up by source
 * line for the editor's margin. The text view keeps the pointers given to setSource, and refresh()
 * writes its whole text anew from them. lineCountsOf shares no state with the view and works from
 * its arguments alone.
 */
#include "app/StatisticsWindow.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <sstream>

#include "trace/Statistics.h"
#include "render/StatisticsText.h"

namespace velatrix::app {

CStatisticsWnd::CStatisticsWnd(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("StatisticsText"));
    setAccessibleName(QStringLiteral("Run statistics"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    refresh();
}

// Both objects stay the caller's: they must live until another setSource replaces them, since each
// refresh() reads them again.
void CStatisticsWnd::setSource(const velatrix::Statistics* statistics, const velatrix::Processor* processor) {
    m_statistics = statistics;
    m_processor = processor;
    refresh();
}

void CStatisticsWnd::refresh() {
    if (m_statistics == nullptr || m_processor == nullptr) {
        setPlainText(tr("No program has been loaded yet."));
        return;
    }
    std::ostringstream text;
    velatrix::writeStatistics(text, *m_statistics, *m_processor);
    // The reader keeps their place in a long profile.
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    setPlainText(QString::fromStdString(text.str()));
    // Replacing the text moves the view, so the saved positions go back afterwards; a bar limits
    // them to its new range if the text became shorter.
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
}

// Several words may share a line: wordLines {2, -1, 2} gives three entries, with addresses 0 and 8
// added up in entry 2 and the others left at their defaults.
std::vector<CodeEditor::LineCounts> lineCountsOf(const velatrix::Statistics& statistics,
                                                 const std::vector<std::int32_t>& wordLines) {
    std::vector<CodeEditor::LineCounts> counts;
    for (std::size_t word = 0; word < wordLines.size(); ++word) {
        const std::int32_t line = wordLines[word];
        if (line < 0) continue;
        if (counts.size() <= static_cast<std::size_t>(line)) counts.resize(static_cast<std::size_t>(line) + 1);
        const velatrix::Statistics::Line s = statistics.line(static_cast<std::uint16_t>(4 * word));
        CodeEditor::LineCounts& c = counts[static_cast<std::size_t>(line)];
        c.executed = true;
        c.completed += s.completed;
        c.stallCycles += s.stallCycles;
        c.stallsCaused += s.stallsCaused;
        c.forwarded += s.forwarded;
    }
    return counts;
}

CStatisticsPanel::CStatisticsPanel(QWidget* owner)
    : QDockWidget(QStringLiteral("Statistics"), owner), m_statistics(new CStatisticsWnd(this)) {
    setObjectName(QStringLiteral("StatisticsPanel"));
    setWidget(m_statistics);
}

}  // namespace velatrix::app
