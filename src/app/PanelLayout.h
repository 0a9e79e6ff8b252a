#pragma once
// The dock panels around the main window's documents and how they are laid
// out: where each goes in the default layout, the two layouts of Window >
// Layouts (Editing: the documents in the middle; Pipeline: the datapath and
// the timeline above them, the chart and the registers beside them), the
// sizes each is fitted to, and the places kept in the settings between
// runs, one set for each layout. It arranges the panels of a QMainWindow
// and knows nothing of commands or menus.

#include <QHash>
#include <QList>
#include <QMap>
#include <Qt>

#include "app/ToolWindows.h"

class QDockWidget;
class QMainWindow;
class QToolBar;

namespace velatrix::app {

class PanelLayout {
public:
    enum class Layout { Editing, Pipeline };
    // Where a panel goes in the default layout: a dock area, and a column of
    // it (0 nearest the documents). Panels of one column stack one under the
    // other (beside each other in the top and bottom areas), in the order
    // they were added.
    struct PanelPlace {
        Qt::DockWidgetArea area = Qt::RightDockWidgetArea;
        int column = 0;
        bool shown = true;    // shown by the default layout; else opened from the View menu
        bool tabbed = false;  // a tab on the first panel of its column
    };

    explicit PanelLayout(QMainWindow& window) : m_window(window) {}
    // The toolbar is put back at the top by reset(); the tool windows are
    // those the Pipeline layout arranges.
    void setToolBar(QToolBar* toolBar) { m_toolBar = toolBar; }
    void setToolWindows(const ToolWindowSet& toolWindows) { m_toolWindows = toolWindows; }
    // View > Zoom: the Pipeline layout gives the editor and the chart more
    // room when the text is large; a change of zoom fits it again.
    void setZoomPercent(int percent);

    // Docks a panel in its place; a panel added after the first show is
    // laid out by the next reset().
    void add(QDockWidget* panel, PanelPlace place);
    const QList<QDockWidget*>& panels() const { return m_panelOrder; }

    Layout current() const { return m_layout; }
    // The current layout in its first arrangement: every panel docked in its
    // place, shown or hidden as the layout has it, at its preferred size
    // (once the window has a size).
    void reset();
    // The current layout's places kept in the settings, and back (the first
    // arrangement when none is kept, or it cannot be read).
    void save() const;
    void restore();
    // Keeps the layout left as it is now and brings the other back as it
    // was left, or in its first arrangement. False when it is the current one.
    bool switchTo(Layout layout);

    // The main window's resize and show: a first arrangement made before
    // the window had its size is fitted once it has one; panels restored
    // floating are shown again in front of it.
    void windowResized();
    void windowShown(bool spontaneous);

private:
    // The panels by dock area and column, each column in the order the
    // panels were added: every panel, or with inPlaceOnly the docked panels
    // that stand in their own place of the default layout and are no tab.
    using PanelColumns = QMap<Qt::DockWidgetArea, QMap<int, QList<QDockWidget*>>>;
    PanelColumns panelColumns(bool inPlaceOnly) const;
    void fitSizes();
    void arrangePipeline();
    void fitPipelineSizes();
    void zoomSchematicToRead();
    void storeName() const;

    QMainWindow& m_window;
    ToolWindowSet m_toolWindows;
    QToolBar* m_toolBar = nullptr;
    QList<QDockWidget*> m_panelOrder;
    QHash<QDockWidget*, PanelPlace> m_panelPlaces;
    bool m_fitOnResize = false;  // a first arrangement waits for the window's size
    Layout m_layout = Layout::Editing;
    int m_zoomPercent = 100;
};

}  // namespace velatrix::app
