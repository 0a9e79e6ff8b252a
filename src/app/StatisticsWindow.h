#pragma once
// CStatisticsWnd: the run statistics of the active document's processor:
// cycles, CPI, stall cycles by cause with the two instructions and the
// register of every distinct stall, forwarded operands by path, and the
// profile of every instruction address. The same text as `velatrix-cli run
// --stats`, read from the document's Statistics observer after every command,
// so it follows runs and steps back alike.

#include <QDockWidget>
#include <QPlainTextEdit>
#include <cstdint>
#include <vector>

#include "app/CodeEditor.h"

namespace velatrix {
class Processor;
class Statistics;
}  // namespace velatrix

namespace velatrix::app {

class CStatisticsWnd : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CStatisticsWnd(QWidget* parent = nullptr);

    // The statistics to show and the processor whose instruction memory
    // names the instructions; nullptr for none.
    void setSource(const velatrix::Statistics* statistics, const velatrix::Processor* processor);
    const velatrix::Statistics* statisticsShown() const { return m_statistics; }
    // Reads the statistics again (after a command).
    void refresh();

private:
    const velatrix::Statistics* m_statistics = nullptr;
    const velatrix::Processor* m_processor = nullptr;
};

// The editor margin's counts: the statistics of each word of the program
// added up by its source line (entry k of wordLines: the line of the word at
// byte address 4k; -1 for none).
std::vector<CodeEditor::LineCounts> lineCountsOf(const velatrix::Statistics& statistics,
                                                 const std::vector<std::int32_t>& wordLines);

// The "Statistics" panel of the main window.
class CStatisticsPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit CStatisticsPanel(QWidget* owner);
    CStatisticsWnd* statistics() const { return m_statistics; }

private:
    CStatisticsWnd* m_statistics;
};

}  // namespace velatrix::app
