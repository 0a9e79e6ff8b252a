#pragma once
// CMainFrame: the main window. It holds the document windows in its middle,
// the menus (menu 128 while no document window is open, menu 129 while one is
// active), the toolbar, the status bar and the dock panels around the
// documents: the six tool windows, and whatever panel is added with
// addPanel. Commands go to the active document window's view first, then to
// the application; a command that needs a document window is disabled while
// none is open.

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <functional>

#include <memory>

#include "app/PanelLayout.h"
#include "app/ToolWindows.h"

class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace velatrix::app {

class CChildFrame;
class FindBar;
class CVelatrixApp;
class CVelatrixView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CVelatrixApp& app);
    ~CMainFrame() override;

    QAction* action(int id) const { return m_actions.value(id); }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    QToolBar* toolBar() const { return m_toolBar; }
    FindBar* findBar() const { return m_findBar; }
    // What a toolbar button's tool tip says: its command, and the command's
    // key.
    QString buttonToolTip(const QAction* command) const;
    const ToolWindowSet& toolWindows() const { return m_toolWindows; }

    CChildFrame* activeFrame() const;
    CVelatrixView* activeView() const;
    // Adds a document window and makes it the active one.
    void addChildFrame(CChildFrame* frame);
    // Where a panel goes in the default layout (PanelLayout.h).
    using PanelPlace = PanelLayout::PanelPlace;
    // Adds a dock panel to the main window (with a unique object name, under
    // which its place is saved) and to View > Panels. Panels added after the
    // first show are laid out by the next resetLayout().
    void addPanel(QDockWidget* panel, PanelPlace place);
    const QList<QDockWidget*>& panels() const { return m_panels->panels(); }
    // Shows every panel (the command that shows them all).
    void showToolWindows();
    // F6 and Shift+F6: the focus to the next (or previous) of the active
    // document's editor and the panels shown, in the order of panels(),
    // round to the editor again. focusPanel puts it on the panel's first
    // control that takes the focus.
    void focusNextPane(bool forward);
    void focusPanel(QDockWidget* panel);
    // The default layout: every panel docked in its place, shown, at its
    // preferred size.
    void resetLayout();
    // The layout of the panels and toolbar, kept in the settings between
    // runs. restoreLayout() falls back on the default layout when there is
    // none kept (or it cannot be read).
    void saveLayout() const;
    void restoreLayout();
    // Window > Layouts: Editing (the documents in the middle, the default)
    // or Pipeline (the datapath and the timeline in the middle, the chart and
    // the registers beside them). Each is kept as the user last arranged it.
    using Layout = PanelLayout::Layout;
    Layout currentLayout() const { return m_panels->current(); }
    void switchLayout(Layout layout);
    // Whether the CAP and NUM indicators can show the real lock state on
    // this platform (X11 sends it with every key); elsewhere they are hidden
    // rather than guessing it from the lock keys.
    static bool lockStateReadable(const QString& platformName);
    // View > Zoom: the panels' and the editors' text size, in percent.
    int zoomPercent() const { return m_zoomPercent; }
    void setZoomPercent(int percent);

    // Brings menus and the enabled state of the commands up to date.
    void updateCommandUI();
    // The status bar's line about the last run or step back (empty: none).
    QString runStatus() const;
    // Says `text` to a screen reader: the accessible name of the status
    // bar's narration pane changes, with an alert (a run's narration).
    void announce(const QString& text);
    QLabel* narrationPane() const { return m_narrationLabel; }
    // View > Number Format: shows the choice in the menu and has every
    // document window use it, the active one showing its state again.
    void applyNumberFormat();
    bool documentMenuShown() const { return m_documentMenuShown; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* makeAction(int id, const QString& text, const QList<QKeySequence>& keys = {});
    // Connects the action of `id` to handler.
    QAction* onTrigger(int id, const std::function<void()>& handler);
    void createActions();
    void createMenus();
    void createToolBar();
    // Help > Examples: one entry per example program found.
    void fillExamplesMenu(QMenu* menu);
    void createStatusBar();
    void updateRecentFileActions();
    void updateWindowMenu();
    void cascadeWindows();
    // The text with "&" before a letter not in `used` (which it joins).
    static QString withMnemonic(const QString& text, QSet<QChar>& used);
    void arrangeIcons();
    void createLooksActions();
    void updateLooksChecks();
    void onSubWindowActivated();
    void onFilePrint();
    void onFilePrintPreview();

    CVelatrixApp& m_app;
    QMdiArea* m_mdiArea;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_readyLabel = nullptr;
    QLabel* m_runStatusLabel = nullptr;
    QLabel* m_machineLabel = nullptr;  // the active document's machine
    QMenu* m_machineMenu = nullptr;    // Simulator > Machine
    QLabel* m_narrationLabel = nullptr;  // no text of its own: its accessible name is read out
    QActionGroup* m_numberFormats = nullptr;
    QHash<int, QLabel*> m_indicators;
    QHash<int, QAction*> m_actions;
    QList<QAction*> m_documentActions;  // enabled only with a document window
    QList<QAction*> m_recentFileActions;
    QAction* m_recentFilePlaceholder = nullptr;
    QList<QMenu*> m_noDocumentMenus;  // menu 128
    QList<QMenu*> m_documentMenus;    // menu 129
    QMenu* m_windowMenu = nullptr;
    QList<QMenu*> m_panelMenus;  // View > Panels, in both menu sets
    QSet<QChar> m_panelMnemonics{QLatin1Char('L')};  // the letters taken in View > Panels (L: Reset Layout)
    FindBar* m_findBar = nullptr;
    QList<QAction*> m_windowListActions;
    bool m_documentMenuShown = false;
    QPointer<CChildFrame> m_activeFrame;
    ToolWindowSet m_toolWindows;
    std::unique_ptr<PanelLayout> m_panels;
    int m_zoomPercent = 100;
    QMenu* m_zoomMenu = nullptr;     // View > Zoom
    QMenu* m_themeMenu = nullptr;    // View > Theme
    QMenu* m_layoutsMenu = nullptr;  // Window > Layouts
};

}  // namespace velatrix::app
