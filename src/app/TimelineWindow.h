#pragma once
// CTimelineWnd: what happened in every nanosecond of the active document's
// run, read from its TimelineRecorder. Rows are the components, grouped by
// stage (IF, ID, EX, MEM, WB) and in netlist order within a stage; columns
// are nanoseconds.
//
// On it: the clock edges as vertical lines with the cycle numbers above
// them; each booking as a bar from the nanosecond its input changed to the
// one its evaluation falls due; each evaluation as a diamond and each output
// change as a tick (hover for the values, in the document's number format);
// the current moment as a blue line, with the events the table holds then
// outlined in yellow. A cycle that ended with events still pending (the
// clock-period warning) has a red header naming the pending components. A
// click selects a cycle; the Critical Path overlay then draws the chain of
// evaluations that settled last in it, with its length.
//
// Only the visible nanoseconds are read from the recording, on paint: a
// recording of 10,000 cycles scrolls as smoothly as one of ten. Wheel: time;
// Shift+wheel or the wheel over the names: rows; Ctrl+wheel or +/-: zoom;
// drag: both. It follows the current moment unless the user scrolled away.

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/ScrollFollow.h"
#include "datapath/Layout.h"
#include "display/NumberText.h"
#include "trace/CriticalPath.h"
#include "trace/TimelineRecorder.h"

class QCheckBox;
class QLabel;
class QScrollArea;

namespace velatrix::app {

class CTimelineWnd : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CTimelineWnd(QWidget* parent = nullptr);

    // The recording to show, the layout table of the machine it records
    // (each row's stage comes from it) and the number format of its values;
    // nullptr for none. Showing another recording follows its current
    // moment; another layout (a Load took up another machine) rebuilds the
    // rows.
    void setSource(const velatrix::trace::TimelineRecorder* recorder, const velatrix::schematic::LayoutTable& layout,
                   velatrix::NumberFormat format);
    const velatrix::trace::TimelineRecorder* recorderShown() const { return m_recorder; }
    // After a command: new nanoseconds; follows the current moment unless
    // the user scrolled away.
    void refresh();

    // --- rows ---
    struct Row {
        std::int32_t component = 0;
        int stage = 0;  // 0..4: IF, ID, EX, MEM, WB; 5: not placed in a stage
    };
    const std::vector<Row>& rows() const { return m_rows; }
    QString rowName(int row) const;
    static QString stageName(int stage);

    // --- time ---
    // The moment the machine stands at: the time of the nanosecond that runs
    // next (the edge's time after an edge).
    std::int32_t currentTime() const;
    std::int32_t firstVisibleTime() const;
    int visibleNanoseconds() const;
    int nanosecondWidth() const { return m_nsWidth; }
    void setNanosecondWidth(int pixels);
    void zoomIn();
    void zoomOut();
    // Shows time t at the left edge (clipped to what is held).
    void scrollToTime(std::int32_t t);
    bool following() const { return m_follow.following(); }
    // Where nanosecond t starts, in viewport pixels, and the time at x.
    int xOf(std::int32_t t) const;
    std::int32_t timeAt(int x) const;

    // --- cycles ---
    // Selects the held cycle numbered `number` (0: none).
    void selectCycle(std::uint64_t number);
    std::uint64_t selectedCycle() const { return m_selected; }
    void setCriticalPathShown(bool shown);
    bool criticalPathShown() const { return m_showPath; }
    std::optional<velatrix::trace::CriticalPath> selectedPath() const;
    // One line about the selected cycle: its times, period, critical path
    // length and chain; empty with none selected.
    QString selectionText() const;
    // With no cycle selected: the warning cycles in view, with what was
    // pending at their edges; empty when there are none.
    QString warningsInViewText() const;
    // The components whose events were still pending at the edge that ended
    // held cycle `index` (empty when it settled in time).
    QStringList pendingAtEdge(std::size_t index) const;
    // What a tooltip at viewport point `pos` says.
    QString toolTipAt(QPoint pos) const;

    // The cycle numbers written in the header, in viewport pixels: each
    // number whole (a warning cycle's list of what was pending may be cut
    // short after it), none over another. Every cycle has its number while
    // the numbers fit their cycles; zoomed out, every 2nd, 5th, 10th...
    struct CycleLabel {
        std::uint64_t number = 0;
        QRect box;
        QString text;
    };
    std::vector<CycleLabel> cycleLabels() const;
    // The nanosecond ruler's numbers in view, in viewport pixels: each
    // number whole, none over another, as often as they fit (every 1st,
    // 2nd, 5th, 10th... nanosecond).
    struct TimeLabel {
        std::int32_t time = 0;
        QRect box;
        QString text;
    };
    std::vector<TimeLabel> timeLabels() const;
    // Where the selected cycle's critical path length was drawn last (empty
    // when it was not), and its colours: ink on a light ground (a dark one in
    // a dark palette), with the path's border, or the warning's for a path
    // longer than the period.
    QRect pathLengthBox() const { return m_pathLengthBox; }
    struct LabelColours {
        QColor ground, text, border;
    };
    static LabelColours pathLengthColours(bool longerThanPeriod, bool dark = false);

    // The visible part, as drawn, to a PNG file.
    bool exportPng(const QString& path, QString* error);

    // The sizes at the panel's own font; zoomed, they grow with the text.
    static constexpr int kLabelWidth = 170;
    static constexpr int kStageStrip = 28;
    static constexpr int kHeaderHeight = 34;
    static constexpr int kRowHeight = 16;
    static constexpr int kCycleBand = 18;  // the header's upper line: cycles; below it the nanoseconds
    int rowHeight() const { return m_rowHeight; }

Q_SIGNALS:
    // The selection, the overlay or the recording changed: the panel's
    // line about the selected cycle may read differently.
    void infoChanged();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void buildRows();
    void updateScrollBars();
    int rowAt(int y) const;
    int yOfRow(int row) const;
    // The held time span shown by the scroll bar: firstTime() .. currentTime().
    std::int32_t endTime() const;
    void zoomAround(int pixels, int x);
    QString formatValue(std::int32_t value) const;
    QString cycleToolTip(std::size_t index) const;
    void paintCycles(QPainter& p, std::int32_t t0, std::int32_t t1);
    void paintEvents(QPainter& p, std::int32_t t0, std::int32_t t1);
    void paintPending(QPainter& p);
    // In a warning cycle, what was still pending at its edge.
    void paintPendingAtEdges(QPainter& p, std::int32_t t0, std::int32_t t1);
    void paintCriticalPath(QPainter& p);
    void paintLabels(QPainter& p);

    const velatrix::trace::TimelineRecorder* m_recorder = nullptr;
    velatrix::NumberFormat m_format = velatrix::NumberFormat::Binary;
    std::span<const velatrix::schematic::Placement> m_placements;  // the layout the rows follow
    std::vector<Row> m_rows;
    std::vector<int> m_rowOf;  // by component id; -1: no row
    int m_nsWidth = 16;
    int m_labelWidth = kLabelWidth;
    int m_stageStrip = kStageStrip;
    int m_headerHeight = kHeaderHeight;
    int m_rowHeight = kRowHeight;
    int m_cycleBand = kCycleBand;
    std::uint64_t m_selected = 0;
    bool m_showPath = true;
    ScrollFollow m_follow{horizontalScrollBar()};
    // A left-button drag pans; a press released without moving selects.
    QPoint m_pressPos;
    QPoint m_lastDragPos;
    bool m_pressed = false;
    bool m_dragging = false;
    QRect m_pathLengthBox;
};

// The "Timeline" panel: a line of controls (Critical Path, zoom) and what
// is known about the selected cycle above the timeline itself. That line is
// never cut: longer than the panel is wide, it scrolls sideways, and its
// tooltip holds all of it.
class CTimelinePanel : public QDockWidget {
    Q_OBJECT
public:
    explicit CTimelinePanel(QWidget* owner);
    CTimelineWnd* timeline() const { return m_timeline; }
    QCheckBox* criticalPathToggle() const { return m_pathToggle; }
    // The selected cycle's line and the note on dropped history.
    QString infoText() const;

private:
    void updateInfo();

    CTimelineWnd* m_timeline;
    QCheckBox* m_pathToggle;
    QLabel* m_info;
    QScrollArea* m_infoScroll;
    QLabel* m_notice;
};

}  // namespace velatrix::app
