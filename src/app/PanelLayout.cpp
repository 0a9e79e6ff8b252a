#include "app/PanelLayout.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVariant>
#include <algorithm>
#include <initializer_list>

#include "app/DatapathWindow.h"
#include "app/PipelineChartWindow.h"
#include "app/StatisticsWindow.h"
#include "app/Strings.h"
#include "app/TimelineWindow.h"
#include "app/VelatrixApp.h"
#include "datapath/Schematic.h"

namespace velatrix::app {

namespace {

// Within a column panels follow each other along the area's edge; the
// columns of an area stand side by side away from the documents.
Qt::Orientation alongArea(Qt::DockWidgetArea area) {
    return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ? Qt::Vertical : Qt::Horizontal;
}

Qt::Orientation acrossArea(Qt::DockWidgetArea area) {
    return alongArea(area) == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
}

const char* layoutStateEntry(PanelLayout::Layout layout) {
    return layout == PanelLayout::Layout::Pipeline ? kPipelineLayoutEntry : kLayoutEntry;
}

}  // namespace

void PanelLayout::add(QDockWidget* panel, PanelPlace place) {
    m_panelOrder.append(panel);
    m_panelPlaces.insert(panel, place);
    m_window.addDockWidget(place.area, panel);
}

PanelLayout::PanelColumns PanelLayout::panelColumns(bool inPlaceOnly) const {
    PanelColumns areas;
    for (QDockWidget* panel : m_panelOrder) {
        const PanelPlace place = m_panelPlaces.value(panel);
        if (inPlaceOnly && (panel->isFloating() || m_window.dockWidgetArea(panel) != place.area || place.tabbed))
            continue;
        areas[place.area][place.column].append(panel);
    }
    return areas;
}

void PanelLayout::reset() {
    // Each area's columns first, beside each other, so that each then spans
    // the whole area; then the rest of each column under its first panel.
    const PanelColumns areas = panelColumns(false);
    for (QDockWidget* panel : m_panelOrder) {
        panel->setFloating(false);
        m_window.removeDockWidget(panel);
    }
    for (auto area = areas.cbegin(); area != areas.cend(); ++area) {
        QDockWidget* previousHead = nullptr;
        for (const QList<QDockWidget*>& column : area.value()) {
            if (previousHead == nullptr) {
                m_window.addDockWidget(area.key(), column.first(), alongArea(area.key()));
            } else {
                m_window.splitDockWidget(previousHead, column.first(), acrossArea(area.key()));
            }
            previousHead = column.first();
        }
        for (const QList<QDockWidget*>& column : area.value()) {
            for (qsizetype i = 1; i < column.size(); ++i) {
                if (m_panelPlaces.value(column.at(i)).tabbed) m_window.tabifyDockWidget(column.first(), column.at(i));
                else m_window.splitDockWidget(column.at(i - 1), column.at(i), alongArea(area.key()));
            }
        }
    }
    for (QDockWidget* panel : m_panelOrder) panel->setVisible(m_panelPlaces.value(panel).shown);
    if (m_toolBar != nullptr) {
        m_window.addToolBar(Qt::TopToolBarArea, m_toolBar);
        m_toolBar->show();
    }
    if (m_layout == Layout::Pipeline) arrangePipeline();
    m_fitOnResize = true;
    if (m_window.isVisible()) fitSizes();
}

void PanelLayout::fitSizes() {
    if (m_layout == Layout::Pipeline) {
        fitPipelineSizes();
        return;
    }
    // Each panel at its preferred size: the width of its column's widest, the
    // column's height shared in proportion to what each panel asks for.
    const PanelColumns areas = panelColumns(true);
    for (auto area = areas.cbegin(); area != areas.cend(); ++area) {
        const Qt::Orientation along = alongArea(area.key());
        const auto extent = [](const QDockWidget* panel, Qt::Orientation direction) {
            const QSize hint = panel->sizeHint();
            return direction == Qt::Horizontal ? hint.width() : hint.height();
        };
        QList<QDockWidget*> heads;
        QList<int> headSizes;
        for (const QList<QDockWidget*>& column : area.value()) {
            int across = 0;
            QList<int> sizes;
            for (QDockWidget* panel : column) {
                across = qMax(across, extent(panel, along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical));
                sizes.append(extent(panel, along));
            }
            heads.append(column.first());
            headSizes.append(across);
            m_window.resizeDocks(column, sizes, along);
        }
        m_window.resizeDocks(heads, headSizes, along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical);
    }
}

void PanelLayout::windowResized() {
    // A first arrangement made before the window had its size is fitted
    // once it has one.
    if (m_fitOnResize && m_window.isVisible()) {
        m_fitOnResize = false;
        fitSizes();
    }
}

void PanelLayout::windowShown(bool spontaneous) {
    if (!spontaneous) zoomSchematicToRead();
    // Panels restored floating were shown before the main window had a
    // window of its own to stay in front of: shown again once it has one, so
    // that the window manager keeps them over it.
    QTimer::singleShot(0, &m_window, [this] {
        for (QDockWidget* panel : m_panelOrder) {
            if (!panel->isFloating() || !panel->isVisible()) continue;
            panel->hide();
            panel->show();
        }
    });
}

void PanelLayout::save() const {
    storeAppSetting(layoutStateEntry(m_layout), m_window.saveState(kLayoutVersion));
    storeName();
}

void PanelLayout::storeName() const {
    storeAppSetting(kLayoutNameEntry,
                    m_layout == Layout::Pipeline ? QVariant(QStringLiteral("pipeline")) : QVariant());
}

void PanelLayout::restore() {
    m_layout = appSetting(kLayoutNameEntry).toString() == QLatin1String("pipeline") ? Layout::Pipeline
                                                                                     : Layout::Editing;
    reset();
    const QByteArray state = appSetting(layoutStateEntry(m_layout)).toByteArray();
    if (state.isEmpty()) return;
    // Panel sizes are restored within the window's size: a window not yet
    // shown first takes the size it will be shown at (maximised), so that
    // they are not squeezed into a default size.
    if (!m_window.isVisible() && m_window.screen() != nullptr)
        m_window.resize(m_window.screen()->availableGeometry().size());
    if (m_window.restoreState(state, kLayoutVersion)) m_fitOnResize = false;
}

bool PanelLayout::switchTo(Layout layout) {
    if (layout == m_layout) return false;
    // The layout left is kept as it is now; the other comes back as it was
    // left, or in its first arrangement.
    save();
    m_layout = layout;
    storeName();
    reset();
    const QByteArray state = appSetting(layoutStateEntry(m_layout)).toByteArray();
    if (!state.isEmpty() && m_window.restoreState(state, kLayoutVersion)) m_fitOnResize = false;
    zoomSchematicToRead();
    return true;
}

void PanelLayout::arrangePipeline() {
    // The datapath (and behind it the timeline) above the documents; the
    // chart, the registers and the cycle count in a column beside them.
    const ToolWindowSet& t = m_toolWindows;
    const std::initializer_list<QDockWidget*> shown{t.datapath, t.timeline, t.pipelineChart, t.registers,
                                                    t.cyclesExecuted};
    for (QDockWidget* panel : m_panelOrder) panel->hide();
    for (QDockWidget* panel : shown) m_window.removeDockWidget(panel);
    m_window.addDockWidget(Qt::TopDockWidgetArea, t.datapath);
    m_window.tabifyDockWidget(t.datapath, t.timeline);
    m_window.addDockWidget(Qt::RightDockWidgetArea, t.pipelineChart, Qt::Vertical);
    m_window.splitDockWidget(t.pipelineChart, t.registers, Qt::Vertical);
    m_window.splitDockWidget(t.registers, t.cyclesExecuted, Qt::Vertical);
    for (QDockWidget* panel : shown) panel->show();
    t.datapath->raise();
}

void PanelLayout::setZoomPercent(int percent) {
    if (percent == m_zoomPercent) return;
    m_zoomPercent = percent;
    if (m_layout == Layout::Pipeline && m_window.isVisible()) fitPipelineSizes();
}

void PanelLayout::fitPipelineSizes() {
    // Three quarters of the height for the datapath, under a third of the
    // width for the column beside it, the chart taking half that column.
    // Zoomed to 150 % and more, the lines of the editor and the chart's
    // cells need more: three fifths for the datapath, two fifths of the
    // width for the column.
    const ToolWindowSet& t = m_toolWindows;
    const bool large = m_zoomPercent >= 150;
    const int high = m_window.centralWidget()->height() + t.datapath->height();
    m_window.resizeDocks({t.datapath}, {large ? high * 3 / 5 : high * 3 / 4}, Qt::Vertical);
    m_window.resizeDocks({t.pipelineChart}, {m_window.width() * (large ? 4 : 3) / 10}, Qt::Horizontal);
    const int column = t.pipelineChart->height() + t.registers->height() + t.cyclesExecuted->height();
    m_window.resizeDocks({t.pipelineChart, t.registers, t.cyclesExecuted},
                         {column * 45 / 100, column * 45 / 100, t.cyclesExecuted->sizeHint().height()},
                         Qt::Vertical);
    zoomSchematicToRead();
}

void PanelLayout::zoomSchematicToRead() {
    // No screen is wide enough for the whole schematic at a size that can
    // be read: once laid out, the Pipeline layout shows the execute stage
    // with its smallest values (on the wires, in the pipeline registers) at
    // the smallest size the view writes, the names a little larger; Fit
    // shows it whole. Names at that size alone would leave the values,
    // smaller, out.
    QTimer::singleShot(0, &m_window, [this] {
        CDatapathWnd* schematic = m_toolWindows.datapath->view();
        if (m_layout != Layout::Pipeline || schematic->schematic() == nullptr || !schematic->isVisible()) return;
        const double readable = CDatapathWnd::kMinTextPixels /
                                std::min(velatrix::schematic::kNameFontSize, velatrix::schematic::kValueFontSize);
        if (schematic->zoom() >= readable) return;
        // Zoomed about the ALU, which stays where the whole schematic had it.
        schematic->fitToWindow();
        QPointF anchor(schematic->width() / 2.0, schematic->height() / 2.0);
        for (const velatrix::schematic::Box& box : schematic->schematic()->boxes)
            if (box.name == "ALU") anchor = schematic->toWidget(QPointF(box.x + box.w / 2, box.y + box.h / 2));
        schematic->setZoom(readable, anchor);
    });
}

}  // namespace velatrix::app
