#pragma once
// CPipelineChartWnd: the pipeline chart of the active document's processor.
// Rows are the executed instructions (address and disassembly), columns the
// cycles; each cell is coloured by stage, a stall's held cells are hatched and
// its bubble drawn grey, forwarded operands are marked in the cell that took
// them (hover for the cause). The header tints the cycles a stall held (the
// cycle after the edge whose hazard unit stalled: the one with the hatched
// cells) and those that ended with the clock-period warning. Only the visible
// cycles are read from the recording, so a chart of a million cycles scrolls
// as smoothly as a short one. It follows the newest cycle, and its rows the
// newest instructions, unless the user scrolled away. After the newest cycle
// recorded, a "now" column shows the cycle under way: where each instruction
// is now, framed and headed "now"; its stall and forwarding are known only at
// its clock edge, so it shows where the instructions are and nothing more.
//
// Both scroll bars are always there: the room the chart has never depends on
// what it shows, so a resize cannot make it show and hide a bar in turn.
//
// Drag over the cycle numbers to select cycles; Ctrl+C copies them as
// tab-separated text. The context menu also exports the whole chart as CSV:
// one line per executed instruction with the cycle it entered each stage.

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/ScrollFollow.h"
#include "render/PipelineChartText.h"

namespace velatrix {
class CodeLabels;
class PipelineChart;
class Processor;
}  // namespace velatrix

namespace velatrix::app {

class CPipelineChartWnd : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CPipelineChartWnd(QWidget* parent = nullptr);

    // The chart to show and the processor whose instruction memory names
    // the rows; nullptr for none. With `labels`, branch and call targets in
    // the rows go by the source's label names.
    void setSource(const velatrix::PipelineChart* chart, const velatrix::Processor* processor,
                   const velatrix::CodeLabels* labels = nullptr);
    const velatrix::PipelineChart* chartShown() const { return m_chart; }
    // The cycle under way, shown after the newest recorded one as the "now"
    // column (what the stages hold now, as the editor's badges show them),
    // named by `moment` ("Cycle 6 begins", the session's stagesMoment);
    // empty for none (nothing loaded).
    void setMoment(const QString& moment);
    const QString& moment() const { return m_moment; }
    // The now column's cycle, 0 for none.
    std::uint64_t nowCycle() const;
    // After a command: new cycles, follow the newest unless scrolled away.
    void refresh();

    // Selected cycles (0, 0 for none).
    void selectCycles(std::uint64_t first, std::uint64_t last);
    QString selectionAsTsv() const;
    bool exportCsv(const QString& path, QString* error) const;

    // The first cycle shown at the left edge.
    std::uint64_t firstVisibleCycle() const;
    int visibleCycleCount() const;
    // The rows of the cycles in view, and the first of them at the top.
    const std::vector<velatrix::ChartRow>& rowsShown() const { return m_rows; }
    int firstRowShown() const;
    // Where the cells start: after the addresses and instructions.
    int labelWidth() const { return m_labelWidth; }
    // The number written above visible cycle k: the whole number, over
    // every cycle when they fit, else over every 2nd, 5th, 10th... cycle;
    // empty above the others.
    QString headerLabel(std::uint64_t k) const;
    // Whether the header tints cycle k as one a stall held.
    bool stallShownAt(std::uint64_t k) const;

    // Where a cell's stage letters and its forwarding marks go: the marks
    // (one letter each, stacked) in a column at the right, the label in the
    // rest at a size that fits it.
    struct CellText {
        QRect label;
        QFont labelFont;
        std::vector<QRect> marks;
        QFont markFont;
    };
    static CellText cellTextLayout(const QRect& box, const QFont& font, const QString& label, int marks);

    // The hover text of a cell: the instruction and stage, why a cell is
    // held or a bubble (the stall, naming both instructions and the
    // register), each operand forwarded there (path and producer), and on
    // a machine without a hazard unit the register read in decode before
    // its producer had made it ("Stale read: read %r1 before ...").
    QString cellToolTip(const velatrix::ChartRow& row, const velatrix::ChartCell& cell) const;
    // The hover text of cycle k's header: the cycle, and the stall that
    // held it or the warning it ended with.
    QString headerToolTip(std::uint64_t k) const;

    // A cell's size at the panel's own font; zoomed, the cells grow with
    // the text.
    static constexpr int kCellWidth = 28;
    static constexpr int kRowHeight = 18;
    static constexpr int kHeaderHeight = 20;
    int cellWidth() const { return m_cellWidth; }
    int rowHeight() const { return m_rowHeight; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollBars();
    void rebuildVisibleRows();
    QString rowLabel(const velatrix::ChartRow& row) const;
    std::uint64_t cycleAt(int x) const;
    // The newest cycle with a column: the now column's, else the newest recorded.
    std::uint64_t lastColumn() const;
    // Label every this many cycles (1, 2, 5, 10, 20, ...).
    std::uint64_t headerLabelStep() const;
    QString stallReason(std::uint64_t stalledCycle) const;

    const velatrix::PipelineChart* m_chart = nullptr;
    const velatrix::Processor* m_processor = nullptr;
    const velatrix::CodeLabels* m_labels = nullptr;
    QString m_moment;
    std::vector<velatrix::ChartRow> m_rows;  // the rows of the visible cycles
    std::uint64_t m_rowsFirst = 0, m_rowsLast = 0;
    std::uint64_t m_selFirst = 0, m_selLast = 0, m_selAnchor = 0;
    int m_labelWidth = 230;
    int m_cellWidth = kCellWidth;
    int m_rowHeight = kRowHeight;
    int m_headerHeight = kHeaderHeight;
    ScrollFollow m_follow{horizontalScrollBar()};
    ScrollFollow m_rowFollow{verticalScrollBar()};
};

// The "Pipeline Chart" panel of the main window.
class CPipelineChartPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit CPipelineChartPanel(QWidget* owner);
    CPipelineChartWnd* chart() const { return m_chart; }

private:
    CPipelineChartWnd* m_chart;
};

}  // namespace velatrix::app
