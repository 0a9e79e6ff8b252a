#pragma once
// CMainFrame: the main window. It holds the document windows, the menus
// (menu 128 while no document window is open, menu 129 while one is active),
// the toolbar, the status bar and the six tool windows. Commands go to the
// active document window's view first, then to the application; a command
// that needs a document window is disabled while none is open.

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include "app/ToolWindows.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

namespace velatrix::app {

class CChildFrame;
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
    const ToolWindowSet& toolWindows() const { return m_toolWindows; }

    CChildFrame* activeFrame() const;
    CVelatrixView* activeView() const;
    // Adds a document window and makes it the active one.
    void addChildFrame(CChildFrame* frame);
    // Shows the six tool windows at the top left of the client area, in
    // start-up order.
    void showToolWindows();
    // The top left of the client area (below the menu bar), in screen
    // coordinates.
    QPoint clientOrigin() const;

    // Brings menus and the enabled state of the commands up to date.
    void updateCommandUI();
    bool documentMenuShown() const { return m_documentMenuShown; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(int id, const QString& text, const QList<QKeySequence>& keys = {});
    QAction* makeToolAction(int id, const QString& text, const QString& image);
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void updateRecentFileActions();
    void updateWindowMenu();
    void arrangeIcons();
    void onSubWindowActivated();
    void onFilePrint();
    void onFilePrintPreview();
    template <typename Handler>
    void routeToView(int id, Handler handler);

    CVelatrixApp& m_app;
    QMdiArea* m_mdiArea;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_readyLabel = nullptr;
    QHash<int, QLabel*> m_indicators;
    QHash<int, QAction*> m_actions;
    QList<QAction*> m_documentActions;  // enabled only with a document window
    QList<QAction*> m_recentFileActions;
    QAction* m_recentFilePlaceholder = nullptr;
    QList<QMenu*> m_noDocumentMenus;  // menu 128
    QList<QMenu*> m_documentMenus;    // menu 129
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowListActions;
    bool m_documentMenuShown = false;
    QPointer<CChildFrame> m_activeFrame;
    ToolWindowSet m_toolWindows;
};

}  // namespace velatrix::app
