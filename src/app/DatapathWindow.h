#pragma once
// CDatapathWnd: the datapath schematic of a document's processor at one
// moment, as the core lays it out (schematic::buildSchematic) and with the
// facts of one trace::DatapathFrame: the instruction in each stage above its
// column, each wire's value (as a label where the layout found room, and on
// hover), the wires that changed in the frame's nanosecond on a yellow
// underlay, control lines orange while active and grey dashed while 0, and a
// "due N" tag on every component with a pending evaluation.
//
// No text is drawn smaller than kMinTextPixels: zoomed out, the names and
// values that would be smaller are left out (hover still tells them), the
// due tags grow to that size and, where two would meet, shorten or stack,
// the stage headings shorten to their band, and a binary value too long for
// its place is written in hex there (its tooltip keeps the binary).
//
// Zoom with Ctrl+wheel or the panel's buttons, pan by dragging (or with the
// wheel), fit to the window. A new frame repaints only the parts that differ
// from the frame shown.
//
// CDatapathPanel: the "Datapath" panel of the main window, the view with a
// small toolbar: step one nanosecond, play nanoseconds at 1 to 20 a second
// (a timer: the window stays responsive; it pauses at a breakpoint, a
// watchpoint, the end of the clock's range, or when another command changes
// the machine), zoom, fit, export SVG and PNG. It shows the machine of one
// document window (setSource); while hidden it asks nothing of it.

#include <QDockWidget>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datapath/Schematic.h"
#include "display/NumberText.h"
#include "trace/DatapathFrame.h"

namespace velatrix {
struct MachineDesign;
}

class QAction;
class QLabel;
class QSpinBox;
class QToolBar;

namespace velatrix::app {

class CVelatrixView;

class CDatapathWnd : public QWidget {
    Q_OBJECT
public:
    explicit CDatapathWnd(QWidget* parent = nullptr);

    // The drawing (kept by the caller, for the life of this widget, or
    // nullptr); a new one clears the frame.
    void setSchematic(const velatrix::schematic::Schematic* schematic);
    const velatrix::schematic::Schematic* schematic() const { return m_schematic; }
    // The frame to show and the number format of its values. Repaints what
    // differs from the frame shown before (everything for a new format).
    void setFrame(velatrix::trace::DatapathFrame frame, velatrix::NumberFormat format);
    void clearFrame();
    const velatrix::trace::DatapathFrame* frame() const { return m_frame ? &*m_frame : nullptr; }
    velatrix::NumberFormat numberFormat() const { return m_format; }

    // What a net shows: its value in the number format, and whether the
    // value is written beside it (room found, the driver shows no values
    // inside itself). The same texts as the tooltip and the drawing.
    QString netValueText(int net) const;
    bool netLabelShown(int net) const;
    // The text written beside the wire: its value, or in hex when it is in
    // binary and too long for the room.
    QString netLabelText(int net) const;
    QString toolTipAt(QPointF gridPoint) const;

    // Pixels per grid unit, and the grid point at the widget's top-left.
    double zoom() const { return m_scale; }
    void setZoom(double scale, QPointF widgetAnchor);
    void zoomBy(double factor);
    void fitToWindow();
    QPointF toGrid(QPointF widgetPoint) const;
    QPointF toWidget(QPointF gridPoint) const;

    // The SVG of the frame shown (the core's writer), and a PNG of the view
    // as it is on the screen. False, with a message, when the file could
    // not be written.
    bool exportSvg(const QString& path, QString* error) const;
    bool exportPng(const QString& path, QString* error);

    // The region the last setFrame() asked to repaint, in widget pixels.
    QRegion lastDirtyRegion() const { return m_lastDirty; }

    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 60.0;
    static constexpr double kMinTextPixels = 8.0;
    // View > Zoom: every text (names, values, stage headings, due tags) is
    // drawn this many times as large as the schematic's zoom alone would
    // draw it, and what is left out as too small stays as it is at 1. It
    // follows the font the view is given against the application's.
    double textZoom() const { return m_textZoom; }

    // Every text the last paint drew: what it says, its size in pixels and
    // its box (widget pixels).
    struct DrawnText {
        enum class Kind { Name, SlotLabel, Value, Constant, WireValue, Due, Heading };
        Kind kind;
        QString text;
        double pixels = 0;
        QRectF rect;
    };
    const std::vector<DrawnText>& textsDrawn() const { return m_drawn; }

    // A component's due tag as the view places it: its text and rectangle
    // (grid units), shortened or stacked above its neighbour's where the
    // two would meet.
    struct DueTag {
        int id = 0;
        std::string text;
        QRectF rect;
    };
    std::vector<DueTag> dueTags() const;

Q_SIGNALS:
    // A line for the panel: the net or component under the mouse.
    void hoverText(const QString& text);
    void exportRequested(bool svg);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF netBounds(int net) const;         // grid units, with its underlay and label
    QRectF boxBounds(int id) const;          // grid units, with its name and due tag
    QRectF headerBounds() const;
    int stickyHeaderHeight() const;  // pixels: the stage headings pinned at the top
    double tagScale() const;  // how much larger than in the SVG the due tags are drawn
    std::vector<DueTag> layoutDueTags(const velatrix::trace::DatapathFrame& frame) const;
    const DueTag* tagOf(int id) const;
    QRect widgetRect(const QRectF& gridRect) const;
    void setHoverNet(int net);

    const velatrix::schematic::Schematic* m_schematic = nullptr;
    std::optional<velatrix::trace::DatapathFrame> m_frame;
    velatrix::NumberFormat m_format = velatrix::NumberFormat::Binary;
    std::vector<QRectF> m_netBounds;
    std::vector<QRectF> m_boxBounds;
    double m_scale = 5.0;
    QPointF m_origin;     // the grid point at the widget's top-left
    bool m_fitMode = true;  // keeps fitting as the window changes size until zoomed or panned
    bool m_dragging = false;
    QPoint m_dragFrom;
    int m_hoverNet = -1;
    QRegion m_lastDirty;
    std::vector<DrawnText> m_drawn;
    // The due tags of the frame shown at the zoom they were placed for.
    mutable std::vector<DueTag> m_tags;
    mutable double m_tagsScale = -1;
    double m_textZoom = 1.0;
};

class CDatapathPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit CDatapathPanel(QWidget* owner);
    ~CDatapathPanel() override;

    CDatapathWnd* view() const { return m_view; }

    // Shows the machine of `source` (nullptr: none) as it is now; hidden, it
    // only keeps `source` for when it is shown again. The schematic is built
    // from the first source's processor (every document has the same netlist).
    void setSource(CVelatrixView* source);
    CVelatrixView* source() const;
    // View > Datapath: shows and raises the panel; the first time in a
    // session, a panel docked in its default place floats over the main
    // window at a size where the schematic can be read.
    void showPanel();

    // One nanosecond of the source's machine; false when it did not run or
    // a breakpoint or watchpoint stopped it.
    bool stepNanosecond();
    void play();
    void pause();
    bool playing() const { return m_playing; }
    int rate() const;  // nanoseconds a second while playing, 1..20
    void setRate(int nanosecondsPerSecond);

    QAction* stepAction() const { return m_step; }
    QAction* playAction() const { return m_play; }
    // The stage strip's moment ("Cycle 6 begins:"), on the line above it.
    QString momentShown() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitPlayButton();
    void tick();
    void onVisibility(bool visible);
    void onSourceChanged();
    void refresh();
    void exportFile(bool svg);

    CDatapathWnd* m_view;
    QToolBar* m_bar;
    QAction* m_step;
    QAction* m_play;
    QSpinBox* m_rate;
    QLabel* m_caption;
    QLabel* m_hover;
    QLabel* m_moment;
    QTimer m_timer;
    QPointer<CVelatrixView> m_source;
    std::unique_ptr<velatrix::schematic::Schematic> m_schematic;
    const velatrix::MachineDesign* m_schematicMachine = nullptr;  // the machine drawn
    QString m_schematicError;
    bool m_playing = false;
    bool m_ownStep = false;
    bool m_placedOnce = false;
};

}  // namespace velatrix::app
