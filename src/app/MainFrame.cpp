/*
 * Builds the main window and keeps its commands in step with the active document. Commands are
 * QActions kept by id in m_actions and shared by menus, toolbar and shortcuts; most look up
 * activeView when triggered and do nothing without a document. activeFrame remembers the last
 * active document window, because the document area reports none while a panel has the focus.
 * Changes in a view, the clipboard or the active window lead to updateCommandUI, which sets the
 * menus, enabled states, title and machine label. Panel placement is left to PanelLayout, while an
 * application-wide event filter handles sizes, tool tips, zoom and lock keys.
 */
#include "app/MainFrame.h"

#include "app/PanelLayout.h"

#include "app/DatapathWindow.h"
#include "app/FindBar.h"
#include "app/GettingStarted.h"
#include "app/PipelineChartWindow.h"
#include "app/CacheWindow.h"
#include "app/StatisticsWindow.h"
#include "app/TimelineWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMap>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "app/AppResources.h"
#include "app/Palette.h"
#include "app/ChildFrame.h"
#include "app/Commands.h"
#include "app/Resource.h"
#include "app/Strings.h"
#include "app/ToolbarIcons.h"
#include "app/VelatrixApp.h"
#include "app/VelatrixDoc.h"
#include "app/VelatrixView.h"
#include "datapath/Schematic.h"
#include "app/Zoom.h"

namespace velatrix::app {

namespace {

// Dynamic property names. The first marks an action whose id has no tool tip in the string table,
// so buttonToolTip uses its text; the second marks a document window added before the main window
// was visible, which must still take the area's size in eventFilter.
const char* const kNoToolTip = "velatrixNoToolTip";
const char* const kFillOnShow = "velatrixFillOnShow";

// Makes a menu text with a digit as its mnemonic: index 0 and a file a.s in the home folder give
// "&1 ~/a.s".
QString recentFileText(int index, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    // The separator is part of the test so that a folder whose name merely starts like the home
    // folder's is not cut.
    if (!home.isEmpty() && shown.startsWith(home + QDir::separator())) shown = QStringLiteral("~") + shown.mid(home.size());
    // Three dots and the last 45 characters make 48 again, and the end is kept because it holds
    // the file name. Doubling "&" comes afterwards, so the cut cannot split a doubled pair.
    if (shown.size() > 48) shown = QStringLiteral("...") + shown.right(45);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

}  // namespace

CMainFrame::CMainFrame(CVelatrixApp& app) : m_app(app), m_panels(std::make_unique<PanelLayout>(*this)) {
    initAppResources();
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(loadString(IDR_MAINFRAME));
    setWindowIcon(QIcon(QStringLiteral(":/icons/idr_mainframe.png")));

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    m_mdiArea->setAccessibleName(QStringLiteral("Documents"));
    // The document windows, and under them the find bar (hidden until
    // Find or Replace).
    auto* centre = new QWidget(this);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_mdiArea, 1);
    // The bar gets a function and not an editor, so each search works on the document window
    // active at that moment, and on none when no document is open.
    m_findBar = new FindBar([this]() -> QPlainTextEdit* { return activeView(); }, centre);
    column->addWidget(m_findBar);
    setCentralWidget(centre);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::onSubWindowActivated);

    // The order matters. createActions fills m_actions and, through createLooksActions, makes the
    // zoom, theme and layout menus; createMenus and createToolBar take them from there. The panels
    // come later still, as addPanel inserts its entries into the Panels menus that createMenus
    // made.
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();
    connect(&m_app, &CVelatrixApp::recentFilesChanged, this, &CMainFrame::updateRecentFileActions);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &CMainFrame::updateCommandUI);
    // Installed on the application, so eventFilter sees the events of every widget and window,
    // including dialogs and menus that are made later.
    qApp->installEventFilter(this);

    // The tool windows exist for the main window's whole life, as panels
    // right of the documents in two columns: the processor's registers next
    // to the documents, the memories and the event table beyond them.
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    // Gives the corners to the side areas, so panels on the right keep the full height and those
    // at the bottom end beside them.
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    m_toolWindows = ToolWindowSet::create(this);
    m_panels->setToolWindows(m_toolWindows);
    const PanelPlace nearColumn{Qt::RightDockWidgetArea, 0};
    const PanelPlace farColumn{Qt::RightDockWidgetArea, 1};
    addPanel(m_toolWindows.pipelineRegisters, nearColumn);
    addPanel(m_toolWindows.registers, nearColumn);
    addPanel(m_toolWindows.cyclesExecuted, nearColumn);
    addPanel(m_toolWindows.dataMemory, farColumn);
    addPanel(m_toolWindows.instructionMemory, farColumn);
    addPanel(m_toolWindows.eventManager, farColumn);
    addPanel(m_toolWindows.pipelineChart, {Qt::BottomDockWidgetArea, 0, false});
    addPanel(m_toolWindows.datapath, {Qt::BottomDockWidgetArea, 0, false});
    // Shown from View > Panels with nothing to show yet: the active document.
    connect(m_toolWindows.datapath, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (CVelatrixView* view = activeView(); shown && view != nullptr && m_toolWindows.datapath->source() == nullptr)
            view->showDatapath();
    });
    addPanel(m_toolWindows.timeline, {Qt::BottomDockWidgetArea, 0, false, true});
    addPanel(m_toolWindows.statistics, {Qt::BottomDockWidgetArea, 0, false, true});
    addPanel(m_toolWindows.caches, {Qt::BottomDockWidgetArea, 0, false, true});
    resetLayout();
    m_mdiArea->viewport()->installEventFilter(this);
    // A missing or unreadable entry gives 0 and so the default. The zoom is set after the panels
    // are added, because setZoomPercent reaches only those that exist by then.
    const int zoom = appSetting(kZoomEntry).toInt();
    setZoomPercent(zoom > 0 ? zoom : kDefaultZoomPercent);  // the nearest step to it

    updateRecentFileActions();
    applyNumberFormat();
    updateCommandUI();
}

// Takes connections and windows apart by hand, while the members are still alive. Left to the base
// class, the child widgets would go after the members, and their last signals would reach slots
// that use destroyed ones.
CMainFrame::~CMainFrame() {
    // The document windows go before the menus and actions they update.
    qApp->removeEventFilter(this);
    // The zoom for dialogs is held outside this object, so it is put back for whatever is made
    // after this window.
    setDialogZoomPercent(kDefaultZoomPercent);
    disconnect(m_mdiArea, nullptr, this, nullptr);
    disconnect(QApplication::clipboard(), nullptr, this, nullptr);
    // The panels hide as they go, after this frame has stopped being one.
    for (QDockWidget* panel : m_panels->panels()) disconnect(panel, nullptr, this, nullptr);
    // subWindowList returns a copy, so deleting windows does not disturb the loop. Each is
    // disconnected first, so its end does not call updateCommandUI.
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        disconnect(window, nullptr, this, nullptr);
        delete window;
    }
}

// Creates an action owned by the window and enters it under its id. The id is also the action's
// data, from which buttonToolTip finds a menu item with the same effect. Making a second action
// for an id would replace the first in m_actions, and later lookups would miss it.
QAction* CMainFrame::makeAction(int id, const QString& text, const QList<QKeySequence>& keys) {
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setStatusTip(commandPrompt(id));
    const QString tip = commandToolTip(id);
    action->setToolTip(tip.isEmpty() ? QString(text).remove(QLatin1Char('&')) : tip);
    if (tip.isEmpty()) action->setProperty(kNoToolTip, true);
    if (!keys.isEmpty()) action->setShortcuts(keys);
    m_actions.insert(id, action);
    return action;
}

// The id must have been entered by makeAction before; an unknown one gives a null action, and
// nothing gets connected.
QAction* CMainFrame::onTrigger(int id, const std::function<void()>& handler) {
    QAction* command = m_actions.value(id);
    connect(command, &QAction::triggered, this, handler);
    return command;
}

void CMainFrame::createActions() {
    // One action per command of the table; the view's commands go to the
    // active document window's view.
    for (const Command& command : commands()) {
        QList<QKeySequence> keys;
        // Key_unknown fills the unused places of a command's key list and must not become a
        // shortcut.
        for (const QKeyCombination key : command.keys)
            if (key.key() != Qt::Key_unknown) keys.append(QKeySequence(key));
        QAction* action = makeAction(command.id, QString::fromLatin1(command.text), keys);
        if (command.image != nullptr) action->setIcon(toolbarIcon(QString::fromLatin1(command.image)));
        if (command.onView != nullptr) {
            // The view is looked up when the command is triggered, so one connection serves every
            // document window; the member pointer is then called on that view.
            connect(action, &QAction::triggered, this, [this, handler = command.onView] {
                if (CVelatrixView* view = activeView()) (view->*handler)();
            });
        }
        // updateCommandUI greys the actions in this list while no document is open.
        if (command.onView != nullptr || command.needsDocument) m_documentActions.append(action);
    }

    // File
    onTrigger(ID_FILE_NEW, [this] { m_app.OnFileNew(); });
    onTrigger(ID_FILE_OPEN, [this] { m_app.OnFileOpen(); });
    onTrigger(ID_FILE_CLOSE, [this] {
        if (CChildFrame* frame = activeFrame()) frame->close();
    });
    onTrigger(ID_FILE_SAVE, [this] {
        if (CVelatrixView* view = activeView()) view->GetDocument()->doSave(this, false);
    });
    onTrigger(ID_FILE_SAVE_AS, [this] {
        if (CVelatrixView* view = activeView()) view->GetDocument()->doSave(this, true);
    });
    onTrigger(ID_FILE_PRINT, [this] { onFilePrint(); });
    onTrigger(ID_FILE_PRINT_PREVIEW, [this] { onFilePrintPreview(); });
    onTrigger(ID_FILE_PRINT_SETUP, [this] { m_app.OnFilePrintSetup(); });
    onTrigger(ID_APP_EXIT, [this] { close(); });
    // The placeholder and the numbered entries exist for the window's whole life and are shown or
    // hidden by updateRecentFileActions. That way both File menus can share them and need no
    // rebuilding when the list changes.
    m_recentFilePlaceholder = makeAction(ID_FILE_MRU_FILE1, QStringLiteral("Recent File"));
    m_recentFilePlaceholder->setEnabled(false);
    for (int i = 0; i < kRecentFileCount; ++i) {
        auto* recent = new QAction(this);
        recent->setData(ID_FILE_MRU_FILE1 + i);
        recent->setStatusTip(commandPrompt(ID_FILE_MRU_FILE1));
        connect(recent, &QAction::triggered, this, [this, i] {
            // The path is looked up by position at the time of the click, so the entry opens what
            // the list holds then; the test covers a list that has become shorter.
            if (i < m_app.recentFiles().size()) m_app.OpenDocumentFile(m_app.recentFiles().at(i));
        });
        m_recentFileActions.append(recent);
    }

    // Edit: Find and Replace, the find bar under the document windows.
    const std::pair<int, std::function<void(FindBar*)>> findCommands[] = {
        {ID_EDIT_FIND, [](FindBar* bar) { bar->open(false); }},
        {ID_EDIT_FIND_NEXT, [](FindBar* bar) { bar->findNext(); }},
        {ID_EDIT_FIND_PREVIOUS, [](FindBar* bar) { bar->findPrevious(); }},
        {ID_EDIT_REPLACE, [](FindBar* bar) { bar->open(true); }},
    };
    for (const auto& [id, act] : findCommands) {
        // The function is copied into the handler, since the table it comes from is gone once
        // createActions returns.
        onTrigger(id, [this, act = act] {
            if (activeView() != nullptr) act(m_findBar);
        });
    }

    // View
    QAction* toolbar = m_actions[ID_VIEW_TOOLBAR];
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    // Connected to triggered, which a user's click sends but setChecked does not. So when
    // createToolBar's connection updates the check mark after the toolbar is hidden in another
    // way, no second change follows. The toolbar itself is made later and is looked up only on the
    // click.
    connect(toolbar, &QAction::triggered, this, [this](bool on) { m_toolBar->setVisible(on); });
    QAction* statusBarAction = m_actions[ID_VIEW_STATUS_BAR];
    statusBarAction->setCheckable(true);
    statusBarAction->setChecked(true);
    connect(statusBarAction, &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
    // The panels' commands show the panel, with the active document's
    // machine in it, and put the focus there.
    onTrigger(ID_VIEW_PIPELINE_CHART, [this] {
        m_toolWindows.pipelineChart->show();
        m_toolWindows.pipelineChart->raise();
        if (CVelatrixView* view = activeView()) view->showPipelineChart();
        focusPanel(m_toolWindows.pipelineChart);
    });
    onTrigger(ID_VIEW_DATAPATH, [this] {
        m_toolWindows.datapath->showPanel();
        if (CVelatrixView* view = activeView()) view->showDatapath();
        focusPanel(m_toolWindows.datapath);
    });
    onTrigger(ID_VIEW_TIMELINE, [this] {
        m_toolWindows.timeline->show();
        m_toolWindows.timeline->raise();
        if (CVelatrixView* view = activeView()) view->showTimeline();
        focusPanel(m_toolWindows.timeline);
    });
    onTrigger(ID_VIEW_STATISTICS, [this] {
        m_toolWindows.statistics->show();
        m_toolWindows.statistics->raise();
        if (CVelatrixView* view = activeView()) view->showStatistics();
        focusPanel(m_toolWindows.statistics);
    });
    onTrigger(ID_VIEW_CACHES, [this] {
        m_toolWindows.caches->show();
        m_toolWindows.caches->raise();
        if (CVelatrixView* view = activeView()) view->showCaches();
        focusPanel(m_toolWindows.caches);
    });
    onTrigger(ID_NEXT_PANE, [this] { focusNextPane(true); });
    onTrigger(ID_PREV_PANE, [this] { focusNextPane(false); });
    // Each line's completions and stall cycles in the editors' margin.
    QAction* lineStatistics = m_actions[ID_VIEW_LINE_STATISTICS];
    lineStatistics->setCheckable(true);
    // Uses toggled, so a change made by code reaches the editors too. Windows opened afterwards
    // read the check state in addChildFrame.
    connect(lineStatistics, &QAction::toggled, this, [this](bool on) {
        for (QMdiSubWindow* window : m_mdiArea->subWindowList())
            if (auto* frame = qobject_cast<CChildFrame*>(window)) frame->view()->setLineStatisticsShown(on);
    });

    // Window
    onTrigger(ID_WINDOW_NEW, [this] {
        if (CVelatrixView* view = activeView()) m_app.OnWindowNew(view->GetDocument());
    });
    onTrigger(ID_WINDOW_CASCADE, [this] { cascadeWindows(); });
    onTrigger(ID_WINDOW_TILE_HORZ, [this] { m_mdiArea->tileSubWindows(); });
    onTrigger(ID_WINDOW_ARRANGE, [this] { arrangeIcons(); });
    onTrigger(ID_WINDOW_RESET_LAYOUT, [this] { resetLayout(); });

    // Help
    onTrigger(ID_APP_ABOUT, [this] { m_app.OnAppAbout(); });
    onTrigger(ID_HELP_GETTING_STARTED, [this] {
        CGettingStartedDlg page(this);
        page.exec();
    });

    // View > Number Format: one of four, kept in the settings.
    m_numberFormats = new QActionGroup(this);
    const struct {
        int id;
        const char* text;
        velatrix::NumberFormat format;
    } formats[] = {
        {ID_FORMAT_BINARY, "&Binary", velatrix::NumberFormat::Binary},
        {ID_FORMAT_HEXADECIMAL, "&Hexadecimal", velatrix::NumberFormat::Hexadecimal},
        {ID_FORMAT_SIGNED, "&Signed Decimal", velatrix::NumberFormat::Signed},
        {ID_FORMAT_UNSIGNED, "&Unsigned Decimal", velatrix::NumberFormat::Unsigned},
    };
    for (const auto& f : formats) {
        QAction* choice = makeAction(f.id, QString::fromLatin1(f.text));
        choice->setCheckable(true);
        // applyNumberFormat compares this property with the application's format to decide which
        // choice is checked.
        choice->setProperty("numberFormat", static_cast<int>(f.format));
        m_numberFormats->addAction(choice);
        // The format is stored in the application first, because applyNumberFormat reads it from
        // there.
        connect(choice, &QAction::triggered, this, [this, format = f.format] {
            m_app.setNumberFormat(format);
            applyNumberFormat();
        });
    }
    // Has to come before the loop below, so that the zoom commands' keys are registered with the
    // others.
    createLooksActions();

    // Every accelerator works in the main window and in the document windows.
    for (QAction* command : std::as_const(m_actions)) {
        if (command->shortcut().isEmpty()) continue;
        command->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the window itself keeps its key working while the menu that shows
        // it is not in the menu bar; updateCommandUI swaps whole sets of menus.
        addAction(command);
    }
}

// Builds two sets of menus, one for no document and one for an open document. File, View and Help
// are made once for each set by local functions, so they are separate menus around the same
// actions: enabling or checking an action shows in both.
void CMainFrame::createMenus() {
    const auto fileMenu = [this](bool document) {
        auto* menu = new QMenu(QStringLiteral("&File"), this);
        menu->addAction(m_actions[ID_FILE_NEW]);
        menu->addAction(m_actions[ID_FILE_OPEN]);
        if (document) {
            menu->addAction(m_actions[ID_FILE_CLOSE]);
            menu->addAction(m_actions[ID_FILE_SAVE]);
            menu->addAction(m_actions[ID_FILE_SAVE_AS]);
            menu->addAction(m_actions[ID_FILE_EXPORT_VCD]);
            menu->addSeparator();
            menu->addAction(m_actions[ID_FILE_PRINT]);
            menu->addAction(m_actions[ID_FILE_PRINT_PREVIEW]);
        } else {
            menu->addSeparator();
        }
        menu->addAction(m_actions[ID_FILE_PRINT_SETUP]);
        menu->addSeparator();
        menu->addAction(m_recentFilePlaceholder);
        menu->addActions(m_recentFileActions);
        menu->addSeparator();
        menu->addAction(m_actions[ID_APP_EXIT]);
        return menu;
    };
    // One submenu serves both View menus, as do the zoom and theme menus from createLooksActions.
    auto* numberFormat = new QMenu(QStringLiteral("Number &Format"), this);
    numberFormat->addActions(m_numberFormats->actions());
    const auto viewMenu = [this, numberFormat] {
        auto* menu = new QMenu(QStringLiteral("&View"), this);
        menu->addAction(m_actions[ID_VIEW_TOOLBAR]);
        menu->addAction(m_actions[ID_VIEW_STATUS_BAR]);
        menu->addSeparator();
        menu->addAction(m_actions[ID_VIEW_PIPELINE_CHART]);
        menu->addAction(m_actions[ID_VIEW_DATAPATH]);
        menu->addAction(m_actions[ID_VIEW_TIMELINE]);
        menu->addAction(m_actions[ID_VIEW_STATISTICS]);
        menu->addAction(m_actions[ID_VIEW_LINE_STATISTICS]);
        menu->addAction(m_actions[ID_VIEW_CACHES]);
        menu->addMenu(numberFormat);
        menu->addMenu(m_zoomMenu);
        menu->addMenu(m_themeMenu);
        // One entry per panel (added with the panel), then Reset Layout.
        QMenu* panels = menu->addMenu(QStringLiteral("&Panels"));
        // The separator and Reset Layout must stay the last two entries, because addPanel finds
        // its place by counting back from the end.
        panels->addSeparator();
        panels->addAction(m_actions[ID_WINDOW_RESET_LAYOUT]);
        m_panelMenus.append(panels);
        return menu;
    };
    const auto helpMenu = [this] {
        auto* menu = new QMenu(QStringLiteral("&Help"), this);
        menu->addAction(m_actions[ID_HELP_GETTING_STARTED]);
        // The example programs, each opened as an untitled copy; listed as
        // the menu opens.
        QMenu* examples = menu->addMenu(QStringLiteral("E&xamples"));
        examples->setObjectName(QStringLiteral("examplesMenu"));
        connect(examples, &QMenu::aboutToShow, this, [this, examples] { fillExamplesMenu(examples); });
        // Filled once now as well, so the submenu has an entry before it is first opened.
        fillExamplesMenu(examples);
        menu->addSeparator();
        menu->addAction(m_actions[ID_APP_ABOUT]);
        return menu;
    };

    // viewMenu runs here and again for the document set, so m_panelMenus ends up with two menus,
    // and each panel gets its entry in both.
    m_noDocumentMenus = {fileMenu(false), viewMenu(), helpMenu()};

    // A menu of commands, 0 for a separator.
    const auto commandMenu = [this](const QString& title, const QList<int>& ids) {
        auto* menu = new QMenu(title, this);
        for (int id : ids) {
            if (id == 0) menu->addSeparator();
            else menu->addAction(m_actions[id]);
        }
        return menu;
    };
    QMenu* edit = commandMenu(QStringLiteral("&Edit"),
                              {ID_EDIT_UNDO, ID_EDIT_REDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0, ID_EDIT_FIND,
                               ID_EDIT_FIND_NEXT, ID_EDIT_FIND_PREVIOUS, ID_EDIT_REPLACE});
    // Every command of the simulator: the menu's first three, the toolbar's
    // run commands, the debugger's, then the settings and the windows.
    QMenu* simulator = commandMenu(QStringLiteral("&Simulator"),
                                   {ID_SIMULATOR_ASSEMBLE, ID_SIMULATOR_LOAD, ID_SIMULATOR_EXECUTE, 0,
                                    ID_EXECUTE_CYCLE, ID_EXECUTE_M_CYCLES, ID_EXECUTE_NANOSECOND, 0,
                                    ID_RUN_TO_BREAKPOINT, ID_TOGGLE_BREAKPOINT, ID_CLEAR_BREAKPOINTS, ID_WATCH, 0,
                                    ID_STEP_BACK, ID_STEP_BACK_NANOSECOND, 0, ID_SET_PARAMETERS, ID_SIMULATOR_CACHES,
                                    ID_SIMULATOR_COMPONENT_DELAYS, ID_SIMULATOR_COMPARE_MACHINES, ID_SHOW_ALL_DIALOGS});
    // Simulator > Machine: the registry's machines, the active document's
    // choice checked; the next Load takes it up.
    m_machineMenu = new QMenu(QStringLiteral("Mach&ine"), simulator);
    m_machineMenu->setObjectName(QStringLiteral("MachineMenu"));
    auto* machines = new QActionGroup(m_machineMenu);
    for (const velatrix::MachineDesign* machine : velatrix::machineRegistry()) {
        const QString name = QString::fromStdString(machine->name);
        QAction* choice = m_machineMenu->addAction(name);
        choice->setCheckable(true);
        choice->setData(name);
        choice->setStatusTip(QString::fromStdString(machine->description));
        machines->addAction(choice);
        // The name is copied into the handler, and the choice goes to the document active at the
        // click.
        connect(choice, &QAction::triggered, this, [this, name] {
            if (CVelatrixView* view = activeView()) view->chooseMachine(name);
        });
    }
    // The choice belongs to the document and not to the window, so the check marks are set each
    // time the menu opens; without a document none is checked.
    connect(m_machineMenu, &QMenu::aboutToShow, this, [this] {
        CVelatrixView* view = activeView();
        for (QAction* choice : m_machineMenu->actions())
            choice->setChecked(view != nullptr &&
                               choice->data().toString().toStdString() == view->session().chosenMachine().name);
    });
    // commandMenu knows only command ids, so this submenu is put in afterwards, before Component
    // Delays.
    simulator->insertMenu(m_actions[ID_SIMULATOR_COMPONENT_DELAYS], m_machineMenu);
    m_windowMenu = new QMenu(QStringLiteral("&Window"), this);
    m_windowMenu->addAction(m_actions[ID_WINDOW_NEW]);
    m_windowMenu->addAction(m_actions[ID_WINDOW_CASCADE]);
    m_windowMenu->addAction(m_actions[ID_WINDOW_TILE_HORZ]);
    m_windowMenu->addAction(m_actions[ID_WINDOW_ARRANGE]);
    m_windowMenu->addSeparator();
    m_windowMenu->addAction(m_actions[ID_WINDOW_RESET_LAYOUT]);
    m_windowMenu->addMenu(m_layoutsMenu);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &CMainFrame::updateWindowMenu);
    m_documentMenus = {fileMenu(true), edit, viewMenu(), simulator, m_windowMenu, helpMenu()};

    for (QMenu* menu : m_noDocumentMenus) menuBar()->addMenu(menu);
}

// Rebuilds the menu from the disk. clear deletes the old entries, which belong to the menu, and
// with them their connections. With no folder found, examplesFolder returns an empty name,
// exampleFiles an empty list, and one disabled line says so.
void CMainFrame::fillExamplesMenu(QMenu* menu) {
    menu->clear();
    const QString folder = examplesFolder();
    const QStringList files = exampleFiles(folder);
    if (files.isEmpty()) {
        menu->addAction(QStringLiteral("No examples found"))->setEnabled(false);
        return;
    }
    for (const QString& file : files) {
        QString name = QFileInfo(file).fileName();
        // A single "&" would be taken as the mark of a shortcut letter, so it is doubled in the
        // shown name; the path in the data and in the handler stays unchanged.
        QAction* entry = menu->addAction(name.replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setData(file);
        entry->setStatusTip(QStringLiteral("Open a copy of %1").arg(QDir::toNativeSeparators(file)));
        connect(entry, &QAction::triggered, this, [this, file] { m_app.OpenDocumentCopy(file); });
    }
}

void CMainFrame::createToolBar() {
    m_toolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_toolBar->setObjectName(QStringLiteral("toolbar%1").arg(ID_VIEW_TOOLBAR));
    // The size at 100 percent; setZoomPercent works from the same 16 by 15.
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setMovable(true);
    for (const int id : toolbarButtons()) {
        if (id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* command = m_actions[id];
        m_toolBar->addAction(command);
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_panels->setToolBar(m_toolBar);
    // The toolbar can also be hidden from outside its menu command, so the check mark follows the
    // toolbar's real state.
    connect(m_toolBar, &QToolBar::visibilityChanged, m_actions[ID_VIEW_TOOLBAR], &QAction::setChecked);
}

void CMainFrame::createStatusBar() {
    m_readyLabel = new QLabel(loadString(IDS_IDLEMESSAGE));
    statusBar()->addWidget(m_readyLabel);
    // Why the last run stopped, where a step back went: a permanent pane,
    // which a command's prompt (the pointer over a button or a menu item)
    // does not cover.
    m_runStatusLabel = new QLabel;
    m_runStatusLabel->setObjectName(QStringLiteral("runStatus"));
    m_runStatusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_runStatusLabel->setAccessibleName(QStringLiteral("Run status"));
    statusBar()->addPermanentWidget(m_runStatusLabel);
    // The active document's machine, and the one its next Load takes up.
    m_machineLabel = new QLabel;
    m_machineLabel->setObjectName(QStringLiteral("machineStatus"));
    m_machineLabel->setAccessibleName(QStringLiteral("Machine"));
    statusBar()->addPermanentWidget(m_machineLabel);
    // This label gets no text and only carries what announce tells a screen reader through its
    // accessible name.
    m_narrationLabel = new QLabel;
    m_narrationLabel->setObjectName(QStringLiteral("narration"));
    m_narrationLabel->setAccessibleDescription(QStringLiteral("What the last run did"));
    statusBar()->addWidget(m_narrationLabel);
    for (int id : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}) {
        auto* indicator = new QLabel(loadString(id));
        indicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        indicator->setAlignment(Qt::AlignCenter);
        // The same minimum for all three panes, taken from the text "SCRL" plus 12 pixels, so
        // shorter texts give panes no narrower than that.
        indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        indicator->setEnabled(false);  // greyed while the lock is off
        statusBar()->addPermanentWidget(indicator);
        m_indicators.insert(id, indicator);
        // CAP and NUM show the real lock state or nothing.
        if (id != ID_INDICATOR_SCRL && !lockStateReadable(QGuiApplication::platformName())) indicator->hide();
    }
}

// "xcb" is Qt's name for its X11 platform, where the native modifiers of a key event hold the lock
// bits that eventFilter reads.
bool CMainFrame::lockStateReadable(const QString& platformName) { return platformName == QLatin1String("xcb"); }

// Gives the window the commands work on, or nullptr when no document is open.
CChildFrame* CMainFrame::activeFrame() const {
    if (m_mdiArea->subWindowList().isEmpty()) return nullptr;
    // The remembered window counts only while the document area still lists it, as one that is
    // closing may already have been taken out. Otherwise the area's current window is used.
    if (m_activeFrame && m_mdiArea->subWindowList().contains(m_activeFrame.data())) return m_activeFrame.data();
    return qobject_cast<CChildFrame*>(m_mdiArea->currentSubWindow());
}

CVelatrixView* CMainFrame::activeView() const {
    CChildFrame* frame = activeFrame();
    return frame != nullptr ? frame->view() : nullptr;
}

// Puts a new document window into the area, gives it the settings the other windows have (zoom,
// number format, line statistics) and connects its signals. It becomes the active document at the
// end.
void CMainFrame::addChildFrame(CChildFrame* frame) {
    m_mdiArea->addSubWindow(frame);
    // A new document window fills the document area, and keeps filling it as
    // the area changes size until it is moved or resized (eventFilter). Made
    // before the main window is shown, it waits for the area's first size.
    frame->setGeometry(QRect(QPoint(0, 0), m_mdiArea->viewport()->size()));
    // The viewport may not have its final size yet. The mark makes eventFilter fit the window on a
    // resize even if its geometry no longer equals the area's old size.
    if (!isVisible()) frame->setProperty(kFillOnShow, true);
    applyZoom(frame, m_zoomPercent);
    CVelatrixView* view = frame->view();
    view->setNumberFormat(m_app.numberFormat(), false);
    view->setLineStatisticsShown(m_actions[ID_VIEW_LINE_STATISTICS]->isChecked());
    // All views write to the same pane, so it shows the latest message of any document.
    connect(view, &CVelatrixView::statusMessage, m_runStatusLabel, &QLabel::setText);
    connect(view, &CVelatrixView::narration, this, &CMainFrame::announce);
    connect(view, &CVelatrixView::simulatorStateChanged, this, &CMainFrame::updateCommandUI);
    connect(view, &QPlainTextEdit::copyAvailable, this, &CMainFrame::updateCommandUI);
    connect(view, &QPlainTextEdit::undoAvailable, this, &CMainFrame::updateCommandUI);
    connect(view, &QPlainTextEdit::redoAvailable, this, &CMainFrame::updateCommandUI);
    // Queued, so the update runs after the frame's destruction has finished; called directly, it
    // would look for the active window in the middle of it.
    connect(frame, &QObject::destroyed, this, &CMainFrame::updateCommandUI, Qt::QueuedConnection);
    connect(frame, &QWidget::windowTitleChanged, this, &CMainFrame::updateCommandUI);
    // After the document area has put the title back on a restore.
    connect(frame, &QMdiSubWindow::windowStateChanged, this, &CMainFrame::updateCommandUI, Qt::QueuedConnection);
    frame->show();
    m_mdiArea->setActiveSubWindow(frame);
    // Remembered here too, so that updateCommandUI below sees the new window whether or not the
    // area has already reported the activation.
    m_activeFrame = frame;
    updateCommandUI();
}

// With no active window the cast gives nullptr and m_activeFrame stays as it was. The comparison
// with m_activeFrame keeps the tool windows from being filled again when the focus returns to the
// same document.
void CMainFrame::onSubWindowActivated() {
    // Activation is lost also when a tool window takes the focus; the
    // document window active before stays the target of the commands.
    if (auto* frame = qobject_cast<CChildFrame*>(m_mdiArea->activeSubWindow()); frame != nullptr && frame != m_activeFrame) {
        m_activeFrame = frame;
        // The tool windows and panels show, and step, the active document's
        // machine.
        if (CVelatrixView* view = activeView()) view->showInToolWindows();
    }
    updateCommandUI();
}

// Hands the panel to the layout and gives it a menu entry of its own. The entry is separate from
// the panel's toggle action because its text has a mnemonic and choosing it also moves the focus.
// The two are kept in step in both directions. createMenus must have run, or there is no menu to
// put the entry in.
void CMainFrame::addPanel(QDockWidget* panel, PanelPlace place) {
    m_panels->add(panel, place);
    // Its entry in View > Panels: the panel's own show-or-hide command under
    // a name with a letter of its own in the menu.
    QAction* toggle = panel->toggleViewAction();
    auto* entry = new QAction(withMnemonic(toggle->text(), m_panelMnemonics), this);
    entry->setObjectName(QStringLiteral("panelEntry_") + panel->objectName());
    entry->setCheckable(true);
    entry->setChecked(toggle->isChecked());
    entry->setStatusTip(QStringLiteral("Show or hide the %1 panel").arg(toggle->text()));
    // Follows changes made elsewhere, such as the panel's close button. setChecked does not send
    // triggered, so the handler below does not run again.
    connect(toggle, &QAction::toggled, entry, &QAction::setChecked);
    connect(entry, &QAction::triggered, toggle, [this, panel, toggle, entry] {
        // A click has already turned the entry over, so the two normally differ here and the
        // toggle is triggered to catch up. If they agree, triggering it would undo what the user
        // asked for.
        if (toggle->isChecked() != entry->isChecked()) toggle->trigger();
        // Shown, the panel takes the focus (and comes to the front of its tabs).
        if (entry->isChecked()) {
            panel->raise();
            focusPanel(panel);
        }
    });
    // The place before the last two entries. With only the separator and Reset Layout, size 2
    // gives index 0; after one panel, size 3 gives index 1, so panels appear in the order they
    // were added.
    for (QMenu* menu : m_panelMenus) menu->insertAction(menu->actions().at(menu->actions().size() - 2), entry);
    // The buttons of its caption say what they do.
    const QString name = toggle->text();
    // The button is found by the object name Qt gives it; if there is none by that name, the
    // caption just keeps Qt's own texts.
    if (auto* button = panel->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"))) {
        button->setToolTip(QStringLiteral("Float the %1 panel, or dock it again").arg(name));
        button->setAccessibleName(QStringLiteral("Float %1").arg(name));
    }
    if (auto* button = panel->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"))) {
        button->setToolTip(QStringLiteral("Close the %1 panel (View > Panels opens it again)").arg(name));
        button->setAccessibleName(QStringLiteral("Close %1").arg(name));
    }
}

// Puts "&" before a letter no earlier text has taken and records it in `used`, in upper case so
// that "c" and "C" count as one. For example, if P and C are taken, "Pipeline Chart" finds both
// first letters used and becomes "P&ipeline Chart".
QString CMainFrame::withMnemonic(const QString& text, QSet<QChar>& used) {
    // The first letter of a word not taken yet, else any letter not taken.
    const auto take = [&](qsizetype at) {
        used.insert(text.at(at).toUpper());
        return text.left(at) + QLatin1Char('&') + text.mid(at);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLetter() && (i == 0 || text.at(i - 1) == QLatin1Char(' ')) && !used.contains(text.at(i).toUpper()))
            return take(i);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLetter() && !used.contains(text.at(i).toUpper())) return take(i);
    }
    // Every letter is taken, or there are none: the text stays without a mnemonic and `used` is
    // unchanged.
    return text;
}

namespace {

// The first control of a panel that takes the focus from the keyboard.
QWidget* focusTarget(QDockWidget* panel) {
    // A panel without a contents widget has nothing to focus. The contents widget itself is tried
    // first, then its descendants.
    if (panel->widget() == nullptr) return nullptr;
    QList<QWidget*> candidates{panel->widget()};
    candidates += panel->widget()->findChildren<QWidget*>();
    for (QWidget* child : candidates) {
        // isVisibleTo asks whether the control would show if the panel did, so it works for a
        // panel that is hidden at the moment. The TabFocus bit leaves out controls that take the
        // focus by mouse alone.
        if (child->isVisibleTo(panel) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus) != 0)
            return child;
    }
    return nullptr;
}

}  // namespace

// A floating panel is a window of its own and must be activated, or the control would get the
// focus inside a window that receives no keys. A panel with no suitable control leaves the focus
// where it is.
void CMainFrame::focusPanel(QDockWidget* panel) {
    if (QWidget* target = focusTarget(panel)) {
        if (panel->isFloating()) panel->activateWindow();
        target->setFocus(Qt::ShortcutFocusReason);
    }
}

// Moves the keyboard focus one stop on or back and goes round at the ends. The list is built on
// each call, so it follows the panels as they are shown, hidden or stacked.
void CMainFrame::focusNextPane(bool forward) {
    // The stops: the editor, then each panel shown that has a control to take
    // the focus; a panel behind another's tab is no stop.
    QList<QWidget*> stops;
    // Runs parallel to stops: owners[i] is the panel that holds stops[i], or nullptr for the
    // editor.
    QList<QDockWidget*> owners;
    if (CVelatrixView* view = activeView()) {
        stops.append(view);
        owners.append(nullptr);
    }
    for (QDockWidget* panel : m_panels->panels()) {
        if (!panel->isVisible()) continue;
        if (QWidget* target = focusTarget(panel)) {
            stops.append(target);
            owners.append(panel);
        }
    }
    if (stops.isEmpty()) return;
    // Where the focus is now: the stop whose editor or panel holds it.
    const QWidget* focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < stops.size() && at < 0; ++i) {
        // For a panel the whole dock counts, so the focus may be on any control in it and not just
        // on its first.
        const QWidget* area = owners.at(i) != nullptr ? static_cast<QWidget*>(owners.at(i)) : stops.at(i);
        if (focus != nullptr && (focus == area || area->isAncestorOf(focus))) at = i;
    }
    const qsizetype count = stops.size();
    // With 3 stops, forward from 2 gives (2 + 1) % 3 = 0 and back from 0 gives (0 + 2) % 3 = 2;
    // adding count - 1 avoids a negative remainder. With the focus in none of them, forward starts
    // at the first stop and back at the last.
    const qsizetype next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
    // Goes through focusPanel, so a floating panel's window is activated as well.
    if (owners.at(next) != nullptr) focusPanel(owners.at(next));
    else stops.at(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void CMainFrame::showToolWindows() {
    for (QDockWidget* panel : m_panels->panels()) {
        // The dialogs derived from CToolWindowDlg have their own way to show; other panels are
        // plainly shown and brought to the front of their tabs.
        if (auto* tool = qobject_cast<CToolWindowDlg*>(panel)) {
            tool->showNormalWindow();
        } else {
            panel->show();
            panel->raise();
        }
    }
}

void CMainFrame::resetLayout() { m_panels->reset(); }

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    m_panels->windowResized();
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, and not from a call to show; the layout is told which it was.
    m_panels->windowShown(event->spontaneous());
}

void CMainFrame::saveLayout() const { m_panels->save(); }

void CMainFrame::restoreLayout() {
    m_panels->restore();
    // What was restored may be another layout than the one checked in the menu.
    updateLooksChecks();
}

// Makes the Zoom, Theme and Layouts menus and applies the stored theme. It runs within
// createActions, before the toolbar and the panels exist, so its handlers look those up only when
// triggered.
void CMainFrame::createLooksActions() {
    // View > Zoom: the text of the panels and the editors.
    m_zoomMenu = new QMenu(QStringLiteral("&Zoom"), this);
    // Each row pairs a command with a function from the present zoom to the next, so one handler
    // fits all three. Zoom In also takes Ctrl and "=", the key that many keyboards share with "+",
    // so Shift is not needed.
    const struct {
        int id;
        const char* text;
        QList<QKeySequence> keys;
        int (*next)(int);
    } zooms[] = {
        {ID_VIEW_ZOOM_IN, "Zoom &In", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
         zoomInPercent},
        {ID_VIEW_ZOOM_OUT, "Zoom &Out", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, zoomOutPercent},
        {ID_VIEW_ZOOM_RESET, "&Reset Zoom", {QKeySequence(Qt::CTRL | Qt::Key_0)},
         [](int) { return kDefaultZoomPercent; }},
    };
    for (const auto& z : zooms) {
        QAction* command = makeAction(z.id, QString::fromLatin1(z.text), z.keys);
        connect(command, &QAction::triggered, this, [this, next = z.next] { setZoomPercent(next(m_zoomPercent)); });
        m_zoomMenu->addAction(command);
    }
    // View > Theme: the desktop's colours, or light or dark ones.
    m_themeMenu = new QMenu(QStringLiteral("T&heme"), this);
    auto* themes = new QActionGroup(this);
    const struct {
        int id;
        const char* text;
        Theme theme;
    } choices[] = {
        {ID_VIEW_THEME_DESKTOP, "Follow the &Desktop", Theme::Desktop},
        {ID_VIEW_THEME_LIGHT, "&Light", Theme::Light},
        {ID_VIEW_THEME_DARK, "Dar&k", Theme::Dark},
    };
    for (const auto& c : choices) {
        QAction* choice = makeAction(c.id, QString::fromLatin1(c.text));
        choice->setCheckable(true);
        themes->addAction(choice);
        m_themeMenu->addAction(choice);
        // The order matters: updateLooksChecks reads the theme from the settings, so the choice
        // must be stored before it runs. The desktop theme is stored as an empty value and not by
        // name.
        connect(choice, &QAction::triggered, this, [this, theme = c.theme] {
            applyTheme(theme);
            applyNumberFormat();  // the state shown again: its marks in the new colours
            storeAppSetting(kThemeEntry, theme == Theme::Desktop ? QVariant() : QVariant(QString::fromLatin1(themeName(theme))));
            updateLooksChecks();
        });
    }
    applyTheme(parseTheme(appSetting(kThemeEntry).toString()));
    // Window > Layouts.
    m_layoutsMenu = new QMenu(QStringLiteral("La&youts"), this);
    auto* layouts = new QActionGroup(this);
    for (const auto& [id, text, layout] : {std::tuple{ID_LAYOUT_EDITING, "&Editing", Layout::Editing},
                                           std::tuple{ID_LAYOUT_PIPELINE, "&Pipeline", Layout::Pipeline}}) {
        QAction* choice = makeAction(id, QString::fromLatin1(text));
        choice->setCheckable(true);
        layouts->addAction(choice);
        m_layoutsMenu->addAction(choice);
        // The choice is copied into the handler, as the list the loop runs over does not outlive
        // it.
        connect(choice, &QAction::triggered, this, [this, layout = layout] { switchLayout(layout); });
    }
    // Needs the zoom, theme and layout actions all entered in m_actions, so it cannot come
    // earlier.
    updateLooksChecks();
}

// Sets the marks from where each state is kept: the theme from the settings, the layout from
// m_panels and the zoom from m_zoomPercent. Whoever changes one of them calls this afterwards.
void CMainFrame::updateLooksChecks() {
    const Theme theme = parseTheme(appSetting(kThemeEntry).toString());
    m_actions[ID_VIEW_THEME_DESKTOP]->setChecked(theme == Theme::Desktop);
    m_actions[ID_VIEW_THEME_LIGHT]->setChecked(theme == Theme::Light);
    m_actions[ID_VIEW_THEME_DARK]->setChecked(theme == Theme::Dark);
    m_actions[ID_LAYOUT_EDITING]->setChecked(m_panels->current() == Layout::Editing);
    m_actions[ID_LAYOUT_PIPELINE]->setChecked(m_panels->current() == Layout::Pipeline);
    // Index -1 from the end is the last zoom step; at that step there is nothing further to zoom
    // in to, and at the first nothing to zoom out to.
    m_actions[ID_VIEW_ZOOM_IN]->setEnabled(m_zoomPercent < std::end(kZoomPercents)[-1]);
    m_actions[ID_VIEW_ZOOM_OUT]->setEnabled(m_zoomPercent > kZoomPercents[0]);
}

// Takes any number and settles on the nearest step, then passes it to each part of the program
// that holds its own font or size. Document windows, dialogs and menus made later get it from
// addChildFrame and eventFilter.
void CMainFrame::setZoomPercent(int percent) {
    m_zoomPercent = nearestZoomPercent(percent);
    for (QDockWidget* panel : m_panels->panels()) applyZoom(panel, m_zoomPercent);
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) applyZoom(window, m_zoomPercent);
    // The frame around them grows too: the status bar, the menus, the find
    // bar, the toolbar's buttons, the tool tips; dialogs as they show
    // (eventFilter), the program's own as they are made.
    applyZoom(statusBar(), m_zoomPercent);
    applyZoom(menuBar(), m_zoomPercent);
    for (QMenu* menu : findChildren<QMenu*>()) applyZoom(menu, m_zoomPercent);
    applyZoom(m_findBar, m_zoomPercent);
    // Only direct children: these are the tabs of panels stacked in one dock place. Tab bars
    // deeper inside other widgets are left out here.
    for (QTabBar* tabs : findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) applyZoom(tabs, m_zoomPercent);
    // Worked out from the base size each time and not from the present one, so repeated zooming
    // adds up no rounding. A zoom of 200 would give 32 by 30.
    m_toolBar->setIconSize(QSize(16, 15) * m_zoomPercent / 100);
    // Static, so the font is read on the first call only. The line below changes the very font
    // this would return, and reading it again would zoom an already zoomed font.
    static const QFont tipFont = QApplication::font("QTipLabel");  // before any zoom
    QToolTip::setFont(zoomedFont(tipFont, m_zoomPercent));
    setDialogZoomPercent(m_zoomPercent);
    m_panels->setZoomPercent(m_zoomPercent);
    // The default is stored as an empty value, which the constructor reads as 0 and turns back
    // into the default.
    storeAppSetting(kZoomEntry, m_zoomPercent == kDefaultZoomPercent ? QVariant() : QVariant(m_zoomPercent));
    updateLooksChecks();
}

void CMainFrame::switchLayout(Layout layout) {
    const bool switched = m_panels->switchTo(layout);
    // Done even when no switch took place: the click has already moved the check mark, and this
    // puts it back to the layout in use.
    updateLooksChecks();
    if (!switched) return;
    // The panels now shown show the active document's machine.
    if (CVelatrixView* view = activeView()) {
        view->showPipelineChart();
        view->showTimeline();
        view->showDatapath();
    }
}

// Brings menus, enabled commands, machine label and window title in line with the active document.
// It is called on many signals, among them each clipboard change, so it reads everything anew and
// may be called at any time once the menus and the status bar exist.
void CMainFrame::updateCommandUI() {
    CChildFrame* frame = activeFrame();
    CVelatrixView* view = frame != nullptr ? frame->view() : nullptr;
    const bool document = view != nullptr;
    // The menu bar is rebuilt only when the first document opens or the last one goes, not on each
    // call. clear takes the menus out of the bar, but they belong to the window and stay for the
    // next change.
    if (document != m_documentMenuShown) {
        m_documentMenuShown = document;
        menuBar()->clear();
        for (QMenu* menu : document ? m_documentMenus : m_noDocumentMenus) menuBar()->addMenu(menu);
    }
    // Switches the whole group first; the block below then narrows single commands by the
    // document's state, so the order cannot be turned round.
    for (QAction* command : m_documentActions) command->setEnabled(document);
    if (view != nullptr) {
        m_actions[ID_EDIT_UNDO]->setEnabled(view->document()->isUndoAvailable());
        m_actions[ID_EDIT_REDO]->setEnabled(view->document()->isRedoAvailable());
        const bool selection = view->textCursor().hasSelection();
        m_actions[ID_EDIT_CUT]->setEnabled(selection);
        m_actions[ID_EDIT_COPY]->setEnabled(selection);
        m_actions[ID_EDIT_PASTE]->setEnabled(view->canPaste());
        const bool back = view->canStepBack();
        m_actions[ID_STEP_BACK]->setEnabled(back);
        m_actions[ID_STEP_BACK_NANOSECOND]->setEnabled(back);
        m_actions[ID_FILE_EXPORT_VCD]->setEnabled(view->canExportVcd());
        const velatrix::Session& session = view->session();
        // True while the document's choice differs from the machine that is loaded, in its name or
        // its delays; the next Load ends that.
        const bool pending = session.chosenMachine().name != session.machine().name ||
                             session.chosenDelays() != session.delays();
        QString machine = QString::fromStdString(session.machine().name);
        const std::size_t changed = session.delays().size();
        if (changed == 1) machine += QStringLiteral(", 1 delay changed");
        if (changed > 1) machine += QStringLiteral(", %1 delays changed").arg(changed);
        // For a loaded machine A with two delays changed and B chosen, the label reads "A, 2
        // delays changed (next Load: B)". If machine and delays both differ, only the machine is
        // named.
        if (pending)
            machine += session.chosenMachine().name != session.machine().name
                           ? QStringLiteral(" (next Load: %1)").arg(QString::fromStdString(session.chosenMachine().name))
                           : QStringLiteral(" (next Load: other delays)");
        m_machineLabel->setText(machine);
        // A maximised document window puts its title in brackets after the
        // program's, with its "*" (the document area composes it); else the
        // document's name follows the program's.
        if (frame->isMaximized()) {
            // The title goes without the document's name here, which would otherwise appear twice.
            setWindowTitle(loadString(IDR_MAINFRAME));
            setWindowModified(frame->isWindowModified());
        } else {
            // "[*]" is Qt's place for the mark of a changed document. It is taken out of the
            // document's title because this window's own modified state is off in this case.
            setWindowTitle(loadString(IDR_MAINFRAME) + QStringLiteral(" - ") +
                           frame->windowTitle().remove(QStringLiteral("[*]")));
            setWindowModified(false);
        }
    } else {
        setWindowTitle(loadString(IDR_MAINFRAME));
        setWindowModified(false);
        m_machineLabel->setText(QString());
    }
    m_machineMenu->setEnabled(document);
}

// Composes the tip from name and key, for instance "&Execute..." with Ctrl+E becomes "Execute
// (Ctrl+E)". Without a key the name stands alone.
QString CMainFrame::buttonToolTip(const QAction* command) const {
    // The string table's tool tip, else the command's name; the key of the
    // command, or of the Simulator menu's item that does the same.
    QString name = command->property(kNoToolTip).toBool() ? command->text() : command->toolTip();
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QStringLiteral("..."))) name.chop(3);
    QKeySequence key = command->shortcut();
    // The toolbar's Assemble and Load Program have ids of their own. When they have no key, the
    // key of the matching Simulator menu item is shown.
    const QHash<int, int> menuItems{{ID_ASSEMBLE, ID_SIMULATOR_ASSEMBLE}, {ID_LOAD_PROGRAM, ID_SIMULATOR_LOAD}};
    if (const int id = command->data().toInt(); key.isEmpty() && menuItems.contains(id))
        key = m_actions.value(menuItems.value(id))->shortcut();
    return key.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, key.toString(QKeySequence::NativeText));
}

QString CMainFrame::runStatus() const { return m_runStatusLabel->text(); }

void CMainFrame::announce(const QString& text) {
    // The name is set before the events are sent, because a screen reader that gets an event asks
    // the label for its name. The alert after the name change asks for it to be spoken though the
    // label does not have the focus.
    m_narrationLabel->setAccessibleName(text);
    QAccessibleEvent named(m_narrationLabel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(m_narrationLabel, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// Shows the application's number format in the menu and in each document window. setChecked sends
// no triggered signal, so the menu's own handler is not started again from here.
void CMainFrame::applyNumberFormat() {
    const velatrix::NumberFormat format = m_app.numberFormat();
    for (QAction* choice : m_numberFormats->actions())
        choice->setChecked(choice->property("numberFormat").toInt() == static_cast<int>(format));
    CVelatrixView* active = activeView();
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        // Each view gets the format, but the second argument is true only for the active
        // document's view.
        if (auto* frame = qobject_cast<CChildFrame*>(window))
            frame->view()->setNumberFormat(format, frame->view() == active);
    }
}

// Fits the fixed entries to the list: with 2 recent files, entries 0 and 1 show and the rest are
// hidden. The placeholder shows only for an empty list.
void CMainFrame::updateRecentFileActions() {
    const QStringList& files = m_app.recentFiles();
    m_recentFilePlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < m_recentFileActions.size(); ++i) {
        QAction* recent = m_recentFileActions.at(i);
        recent->setVisible(i < files.size());
        if (i < files.size()) recent->setText(recentFileText(i, files.at(i)));
    }
}

void CMainFrame::updateWindowMenu() {
    // Deleting an action also takes it out of its menu. The separator is kept in this list too, so
    // nothing is left over from the last opening.
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    if (windows.isEmpty()) return;
    m_windowListActions.append(m_windowMenu->addSeparator());
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows.at(i);
        QString title = window->windowTitle().remove(QStringLiteral("[*]"));
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        entry->setCheckable(true);
        entry->setChecked(window == activeFrame());
        // Keeps a plain pointer to the window; the entries are made anew each time the menu opens,
        // so they name the windows present at that moment.
        connect(entry, &QAction::triggered, this, [this, window] { m_mdiArea->setActiveSubWindow(window); });
        m_windowListActions.append(entry);
    }
}

void CMainFrame::cascadeWindows() {
    // Each window as large as the area allows once every caption above it
    // shows, one caption lower and further right than the one behind it,
    // the active window in front.
    QList<QMdiSubWindow*> windows;
    // Stacking order runs from the rearmost window to the front one, so the loop below lays them
    // out and raises them without changing who covers whom.
    for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::StackingOrder))
        if (window->isVisible() && !window->isMinimized()) windows.append(window);
    if (windows.isEmpty()) return;
    const QSize area = m_mdiArea->viewport()->size();
    const auto steps = static_cast<int>(windows.size()) - 1;
    // The height of a caption and 4 pixels more, so each caption stays readable above the next
    // window.
    int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()) + 4;
    // Keeps the whole offset within half of the area's shorter side, so many windows do not shrink
    // to nothing. In 800 by 600 with 21 windows there are 20 steps, at most 600 / 2 / 20 = 15
    // each, and each window gets 500 by 300. A single window has no steps, hence the test before
    // dividing.
    if (steps > 0) step = qMin(step, qMin(area.width(), area.height()) / 2 / steps);
    for (int i = 0; i <= steps; ++i) {
        QMdiSubWindow* window = windows.at(i);
        // A maximised window is brought back to normal first, so that the geometry set next is the
        // one it shows with.
        if (window->isMaximized()) window->showNormal();
        window->setGeometry(i * step, i * step, area.width() - steps * step, area.height() - steps * step);
        window->raise();
    }
    if (CChildFrame* active = activeFrame()) m_mdiArea->setActiveSubWindow(active);
}

void CMainFrame::arrangeIcons() {
    // Minimised document windows in a row along the bottom of the client area.
    int x = 0;
    const int bottom = m_mdiArea->viewport()->height();
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        if (!window->isMinimized()) continue;
        window->move(x, bottom - window->height());
        // The next one starts where this one ends; the row is not wrapped when it is wider than
        // the area.
        x += window->width();
    }
}

void CMainFrame::onFilePrint() {
    CVelatrixView* view = activeView();
    if (view == nullptr) return;
    // The dialog works on the application's printer object, which the print preview uses as well,
    // so settings made here apply there too.
    QPrintDialog dialog(&m_app.printer(), this);
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (dialog.exec() == QDialog::Accepted) view->printText(&m_app.printer());
}

void CMainFrame::onFilePrintPreview() {
    CVelatrixView* view = activeView();
    if (view == nullptr) return;
    QPrintPreviewDialog preview(&m_app.printer(), this);
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview asks for its pages through this signal, and may do so again when the page setup
    // changes; the view paints onto the printer object it is handed.
    connect(&preview, &QPrintPreviewDialog::paintRequested, view, [view](QPrinter* printer) { view->print(printer); });
    // The inner preview widget is not offered by the dialog's interface, so it is looked up among
    // its children and may be missing; both uses test for that.
    auto* widget = preview.findChild<QPrintPreviewWidget*>();
    if (widget != nullptr && m_app.previewPages() == 2) widget->setViewMode(QPrintPreviewWidget::FacingPagesView);
    preview.exec();
    // Read after exec has returned, while the dialog still exists on the stack, so that one or two
    // pages are remembered for the next preview.
    if (widget != nullptr)
        m_app.setPreviewPages(widget->viewMode() == QPrintPreviewWidget::FacingPagesView ? 2 : 1);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Asked before anything is closed: when this gives false, the close is refused and all windows
    // stay open.
    if (!m_app.SaveAllModified()) {
        event->ignore();
        return;
    }
    m_mdiArea->closeAllSubWindows();
    m_app.SaveStdProfileSettings();
    // Saved before the event is accepted, while the panels are still as the user left them;
    // afterwards the window hides and they go with it.
    saveLayout();
    event->accept();
}

// Sees the events of the whole application, so each part first tests the event's type and the
// object. Events are passed on to the base class except for a toolbar tool tip, which is dealt
// with here.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Document windows that fill the document area follow its size.
    if (watched == m_mdiArea->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A window that has exactly the area's old rectangle still fills it. When 800 by 600
        // becomes 1000 by 700, a window at 0,0 with 800 by 600 grows along, while one that was
        // moved or resized keeps its place.
        const QRect before(QPoint(0, 0), resize->oldSize());
        for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
            if (window->isMaximized() || window->isMinimized()) continue;
            if (window->geometry() == before || window->property(kFillOnShow).toBool())
                window->setGeometry(QRect(QPoint(0, 0), resize->size()));
            // An invalid value removes the mark. It stays until the main window is visible, as
            // several resizes may come before that; after it, only the geometry decides.
            if (isVisible()) window->setProperty(kFillOnShow, QVariant());
        }
    }
    // The toolbar's buttons name their command and its key.
    if (event->type() == QEvent::ToolTip) {
        const auto* button = qobject_cast<QToolButton*>(watched);
        if (button != nullptr && button->parentWidget() == m_toolBar && button->defaultAction() != nullptr) {
            // Shown here in place of Qt's own tip, and returning true keeps the button from
            // showing that one as well.
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), buttonToolTip(button->defaultAction()),
                               const_cast<QToolButton*>(button));
            return true;
        }
    }
    // Scroll bars, and the button of a toolbar too narrow for all its
    // buttons, are named for screen readers when they first show; a dialog,
    // a message box or a menu takes the zoom as it first shows.
    if (event->type() == QEvent::Polish) {
        // Qt sends Polish once before a widget first shows. Windows marked as zoomed when they
        // were made are left out, or they would be enlarged twice.
        if (auto* window = qobject_cast<QWidget*>(watched);
            window != nullptr && window->isWindow() && window != this &&
            (qobject_cast<QDialog*>(window) != nullptr || qobject_cast<QMenu*>(window) != nullptr) &&
            !window->property(kZoomedWhenMade).toBool())
            applyZoom(window, m_zoomPercent);
        // The tabs of panels stacked in one place.
        if (auto* tabs = qobject_cast<QTabBar*>(watched); tabs != nullptr && tabs->parent() == this)
            applyZoom(tabs, m_zoomPercent);
        // A scroll bar that already has an accessible name keeps it.
        if (auto* bar = qobject_cast<QScrollBar*>(watched); bar != nullptr && bar->accessibleName().isEmpty())
            bar->setAccessibleName(bar->orientation() == Qt::Vertical ? QStringLiteral("Vertical scroll bar")
                                                                      : QStringLiteral("Horizontal scroll bar"));
        // Found by the object name Qt gives the toolbar's extension button.
        if (auto* more = qobject_cast<QToolButton*>(watched);
            more != nullptr && more->objectName() == QStringLiteral("qt_toolbar_ext_button")) {
            more->setAccessibleName(QStringLiteral("More buttons"));
            more->setToolTip(QStringLiteral("The buttons that do not fit"));
        }
    }
    // The lock indicators read the lock state. X11 sends it with every key
    // (Lock is Caps Lock, Mod2 Num Lock), as it was before the key: a lock
    // key's own press turns its state over. Elsewhere CAP and NUM are
    // hidden. Scroll Lock, which X11 reports in no modifier, its key turns
    // over (a key event reaches the window first, once).
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        const bool x11 = lockStateReadable(QGuiApplication::platformName());
        if (x11 && !key->isAutoRepeat()) {
            constexpr quint32 kLockMask = 0x02;
            constexpr quint32 kMod2Mask = 0x10;
            const auto show = [&](int id, Qt::Key lockKey, quint32 mask) {
                // The release of a lock key is skipped, since its modifiers do not yet tell the
                // new state. Pressing Caps Lock while it is off arrives with the bit clear, and
                // !on lights the indicator; the next ordinary key arrives with the bit set and
                // confirms it.
                if (key->key() == lockKey && !press) return;  // its press said it
                const bool on = (key->nativeModifiers() & mask) != 0;
                m_indicators.value(id)->setEnabled(key->key() == lockKey ? !on : on);
            };
            show(ID_INDICATOR_CAPS, Qt::Key_CapsLock, kLockMask);
            show(ID_INDICATOR_NUM, Qt::Key_NumLock, kMod2Mask);
        }
        // Auto-repeat is left out, or holding the key down would make the indicator flicker. The
        // indicator's enabled state is itself the record that gets turned over.
        if (press && !key->isAutoRepeat() && key->key() == Qt::Key_ScrollLock) {
            QLabel* indicator = m_indicators.value(ID_INDICATOR_SCRL);
            indicator->setEnabled(!indicator->isEnabled());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace velatrix::app
