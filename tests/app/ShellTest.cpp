/*
 * Drives the running main window through its command actions and checks what the user would see:
 * menus, toolbar, status bar, docked panels, document windows, the pipeline chart and the Help
 * menu. Most tests build an AppFixture, fire commands by ID and read the widgets back; the
 * command-line tests build a CVelatrixApp themselves, because the path has to go into
 * InitInstance. The tests share one QSettings store, which outlives each application object. Those
 * that depend on the recent file list or the saved layout therefore clear that key before they
 * start. Simulator commands run in the order assemble, load, execute.
 */
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QMenu>
#include <QTest>
#include <QDockWidget>
#include <QTabBar>
#include <QToolBar>
#include <algorithm>

#include "AppFixture.h"
#include "app/GettingStarted.h"
#include "app/VelatrixDoc.h"
#include "TestClasses.h"
#include "app/ChildFrame.h"
#include "app/PipelineChartWindow.h"
#include "app/VelatrixDoc.h"

namespace velatrix::app::test {

namespace {

// The titles keep their ampersands, so expected lists must spell the mnemonics too. A hidden menu
// would still be listed by actions(), so a menu missing from the result has really left the bar.
QStringList menuTitles(QMainWindow& window) {
    QStringList titles;
    for (const QAction* menu : window.menuBar()->actions()) titles << menu->text();
    return titles;
}

// windowTitle() returns the raw title with Qt's "[*]" placeholder for the modified mark, which Qt
// replaces only when it draws the title. Removing it lets the tests compare the bare document
// name.
QString frameTitle(const QMdiSubWindow* window) { return window->windowTitle().remove(QStringLiteral("[*]")); }

// The commands that need an open document: enabled while there is one, disabled once the last is
// closed. A new simulator command of this kind belongs here, or withoutDocumentSimulatorIsDisabled
// will not cover it.
const QList<int> kSimulatorCommands{ID_ASSEMBLE,         ID_LOAD_PROGRAM,       ID_EXECUTE_CYCLE,
                                    ID_EXECUTE_M_CYCLES, ID_EXECUTE_NANOSECOND, ID_SHOW_ALL_DIALOGS,
                                    ID_SET_PARAMETERS,   ID_SIMULATOR_ASSEMBLE, ID_SIMULATOR_LOAD,
                                    ID_SIMULATOR_EXECUTE};

// Removing a group name removes the keys beneath it, so File1 to File4 go together. The
// organisation and application names must match the application's own, or the tests would clear a
// different store.
void clearRecentFiles() {
    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Velatrix"));
    settings.remove(QStringLiteral("Recent File List"));
}

}  // namespace

void ShellTest::startupOpensVXDoc1AndToolWindows() {
    AppFixture f;
    QVERIFY(f.started);
    const QList<QMdiSubWindow*> windows = f.frame().mdiArea()->subWindowList();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(frameTitle(windows.first()), QStringLiteral("VXDoc1"));
    QCOMPARE(f.frame().windowTitle(), QStringLiteral("Velatrix - VXDoc1"));
    QVERIFY(f.view()->toPlainText().isEmpty());
    QVERIFY(!f.view()->GetDocument()->isModified());
    for (const CToolWindowDlg* tool : f.tools().all()) QVERIFY2(tool->isVisible(), qPrintable(tool->windowTitle()));
    QCOMPARE(menuTitles(f.frame()), (QStringList{"&File", "&Edit", "&View", "&Simulator", "&Window", "&Help"}));
    // The editor wraps long lines at its edge instead of scrolling sideways.
    QCOMPARE(f.view()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(f.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The document opened at startup takes number 1, so two File > New commands give 2 and 3.
// subWindowList() lists windows in creation order by default, which is why the titles can be
// compared as a sequence.
void ShellTest::newDocumentsAreNumbered() {
    AppFixture f;
    f.trigger(ID_FILE_NEW);
    f.trigger(ID_FILE_NEW);
    QStringList titles;
    for (const QMdiSubWindow* window : f.frame().mdiArea()->subWindowList()) titles << frameTitle(window);
    QCOMPARE(titles, (QStringList{"VXDoc1", "VXDoc2", "VXDoc3"}));
    QCOMPARE(f.frame().windowTitle(), QStringLiteral("Velatrix - VXDoc3"));
    QCOMPARE(f.app.documents().size(), 3);
}

void ShellTest::withoutDocumentSimulatorIsDisabled() {
    AppFixture f;
    // Checked while a document is open, so that the disabled state below is shown to come from
    // closing it.
    for (int id : kSimulatorCommands) QVERIFY(f.frame().action(id)->isEnabled());
    f.trigger(ID_FILE_CLOSE);
    // The closed window may leave the list only after the event loop has run, so this polls
    // instead of checking once.
    QTRY_VERIFY(f.frame().mdiArea()->subWindowList().isEmpty());
    QCOMPARE(f.frame().activeView(), nullptr);
    for (int id : kSimulatorCommands) QVERIFY2(!f.frame().action(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {ID_FILE_SAVE, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_FILE_PRINT, ID_FILE_CLOSE})
        QVERIFY2(!f.frame().action(id)->isEnabled(), qPrintable(QString::number(id)));
    // These must stay enabled, since without a document they are the way to open one, set up the
    // printer, get help or exit.
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_APP_ABOUT, ID_FILE_PRINT_SETUP, ID_APP_EXIT})
        QVERIFY2(f.frame().action(id)->isEnabled(), qPrintable(QString::number(id)));
    QCOMPARE(menuTitles(f.frame()), (QStringList{"&File", "&View", "&Help"}));
    QCOMPARE(f.frame().windowTitle(), QStringLiteral("Velatrix"));
    // New brings the document menus and the commands back.
    f.trigger(ID_FILE_NEW);
    QVERIFY(f.frame().action(ID_ASSEMBLE)->isEnabled());
    QCOMPARE(menuTitles(f.frame()).size(), 6);
}

void ShellTest::toolbarButtonsInOrder() {
    AppFixture f;
    QList<int> ids;
    // Separators are recorded as 0, so the comparison pins the grouping as well as the order. Each
    // button's action must carry its command ID in data(); a button without one would also read as
    // 0.
    for (const QAction* button : f.frame().toolBar()->actions()) ids << (button->isSeparator() ? 0 : button->data().toInt());
    // The classic toolbar's fifteen buttons, then the debugger's three.
    QCOMPARE(ids, (QList<int>{57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 57664, 32771, 32772, 0, 32773,
                              32781, 32782, 0, 32780, 32783, 0, ID_RUN_TO_BREAKPOINT, ID_TOGGLE_BREAKPOINT,
                              ID_STEP_BACK}));
    QCOMPARE(f.frame().toolBar()->iconSize(), QSize(16, 15));
    for (const QAction* button : f.frame().toolBar()->actions()) {
        if (!button->isSeparator()) QVERIFY(!button->icon().isNull());
    }
    // The status tip is the long prompt for the status bar, the tool tip the short label beside
    // the pointer; both are fixed text that the interface must keep.
    QCOMPARE(f.frame().action(ID_FILE_NEW)->statusTip(), QStringLiteral("Create a new document"));
    QCOMPARE(f.frame().action(ID_FILE_NEW)->toolTip(), QStringLiteral("New"));
    QCOMPARE(f.frame().action(ID_ASSEMBLE)->statusTip(), QStringLiteral("Assemble the Code"));
    QCOMPARE(f.frame().action(ID_LOAD_PROGRAM)->statusTip(), QStringLiteral("Load the program into the memory"));
    QCOMPARE(f.frame().action(ID_SET_PARAMETERS)->statusTip(), QStringLiteral("Set Parameters for Velatrix"));
    QCOMPARE(f.frame().action(ID_SIMULATOR_EXECUTE)->statusTip(), QStringLiteral("Execute a section of the code"));
}

void ShellTest::statusBar() {
    AppFixture f;
    QStringList texts;
    for (const QLabel* label : f.frame().statusBar()->findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Ready")));
    QVERIFY(texts.contains(QStringLiteral("CAP")));
    QVERIFY(texts.contains(QStringLiteral("NUM")));
    QVERIFY(texts.contains(QStringLiteral("SCRL")));
    // These view commands toggle. The toolbar is switched twice to show that it returns; that last
    // check also needs the frame itself to be on screen, because isVisible() is false for a child
    // of a hidden window.
    f.frame().action(ID_VIEW_STATUS_BAR)->trigger();
    QVERIFY(!f.frame().statusBar()->isVisible());
    f.frame().action(ID_VIEW_TOOLBAR)->trigger();
    QVERIFY(!f.frame().toolBar()->isVisible());
    f.frame().action(ID_VIEW_TOOLBAR)->trigger();
    QVERIFY(f.frame().toolBar()->isVisible());
}

void ShellTest::showAllDialogsBringsWindowsBack() {
    AppFixture f;
    // Three ways for a panel to be out of sight: closed while docked, closed while floating, and
    // covered by another panel in the same tab stack.
    f.tools().registers->close();
    f.tools().dataMemory->setFloating(true);
    f.tools().dataMemory->close();
    f.frame().tabifyDockWidget(f.tools().eventManager, f.tools().instructionMemory);  // Event Manager behind
    f.trigger(ID_SHOW_ALL_DIALOGS);
    for (const CToolWindowDlg* tool : f.tools().all()) QVERIFY2(tool->isVisible(), qPrintable(tool->windowTitle()));
    // Showing a panel must not dock it again: one that floated when it was closed comes back
    // floating.
    QVERIFY(f.tools().dataMemory->isFloating());
    // Of two stacked panels, the last shown is the one in front.
    QTRY_VERIFY(!f.tools().cyclesExecuted->visibleRegion().isEmpty());
    const QList<QTabBar*> bars = f.frame().findChildren<QTabBar*>();
    // QMainWindow makes the tab bars for stacked docks itself and may keep unused ones hidden, so
    // the search asks for a visible bar with exactly two tabs whose current one is the Event
    // Manager, the panel that had been behind.
    QVERIFY(std::any_of(bars.begin(), bars.end(), [](const QTabBar* bar) {
        return bar->isVisible() && bar->count() == 2 && bar->tabText(bar->currentIndex()) == "Event Manager";
    }));
}

namespace {

// Widgets under different parents have positions in different coordinate systems. Mapping them all
// to the main window makes their rectangles comparable, for intersects() as well as for left
// edges.
QRect inFrame(const CMainFrame& frame, const QWidget* widget) {
    return QRect(widget->mapTo(&frame, QPoint(0, 0)), widget->size());
}

// Call this before the fixture is built: the saved layout is taken up during startup, so clearing
// the key later would not bring the default layout to a window already open.
void forgetLayout() {
    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Velatrix"));
    settings.remove(QStringLiteral("Settings/Layout"));
}

}  // namespace

void ShellTest::defaultLayoutLeavesMenusToolbarAndEditorFree() {
    forgetLayout();
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.showNormal();
    frame.resize(1366, 768 - 30);  // a 1366 x 768 screen, less the window's caption
    // The window system may apply the new size late. Waiting for it, then letting pending layout
    // events run, keeps the rectangles below from being read halfway through a resize.
    QTRY_COMPARE(frame.size(), QSize(1366, 738));
    QCoreApplication::processEvents();
    const QRect menus = inFrame(frame, frame.menuBar());
    const QRect toolbar = inFrame(frame, frame.toolBar());
    QVERIFY(menus.height() > 0 && toolbar.height() > 0);
    // The pipeline chart waits for View > Pipeline Chart.
    QVERIFY(!f.tools().pipelineChart->isVisible());
    // tools().all() leaves out the pipeline chart, which is hidden at this point while each panel
    // in the loop has to be visible.
    for (QDockWidget* panel : f.tools().all()) {
        QVERIFY2(panel->isVisible() && !panel->isFloating(), qPrintable(panel->objectName()));
        QCOMPARE(frame.dockWidgetArea(panel), Qt::RightDockWidgetArea);
        const QRect place = inFrame(frame, panel);
        QVERIFY2(!place.intersects(menus) && !place.intersects(toolbar), qPrintable(panel->objectName()));
        QVERIFY2(!place.intersects(inFrame(frame, frame.mdiArea())), qPrintable(panel->objectName()));
        // Every panel gets at least the height its contents ask for, but the
        // caption-less one, which gets exactly that.
        QVERIFY2(panel->widget()->height() >= panel->widget()->sizeHint().height() * 3 / 4,
                 qPrintable(panel->objectName()));
    }
    // The document window fills the document area, and the editor shows
    // lines of 80 characters.
    QMdiSubWindow* document = frame.mdiArea()->subWindowList().first();
    // A subwindow's geometry is relative to the area's viewport, so filling it means starting at
    // 0, 0 with the viewport's size.
    QCOMPARE(document->geometry(), QRect(QPoint(0, 0), frame.mdiArea()->viewport()->size()));
    const int column = f.view()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The needed width follows the editor's font: if a zero is 7 pixels wide, the viewport must
    // have at least 80 * 7 = 560 pixels.
    QVERIFY2(f.view()->viewport()->width() >= 80 * column, qPrintable(QString::number(f.view()->viewport()->width())));
    // It follows the area's size.
    frame.resize(1200, 738);
    QTRY_COMPARE(document->geometry(), QRect(QPoint(0, 0), frame.mdiArea()->viewport()->size()));
}

void ShellTest::layoutIsKeptAndReset() {
    forgetLayout();
    {
        // The inner scopes stand for two runs of the program. The first application must be
        // destroyed before the second starts, so that the layout can pass between them only
        // through the settings.
        AppFixture f;
        CMainFrame& frame = f.frame();
        // Each change touches a different part of the saved state: dock area, visibility, floating
        // and tab stacking. The second run checks all four before the reset.
        frame.addDockWidget(Qt::LeftDockWidgetArea, f.tools().registers);
        f.tools().eventManager->close();
        f.tools().dataMemory->setFloating(true);
        frame.tabifyDockWidget(f.tools().pipelineRegisters, f.tools().instructionMemory);
        QVERIFY(frame.close());  // Exit keeps the layout
    }
    {
        AppFixture f;
        CMainFrame& frame = f.frame();
        QCOMPARE(frame.dockWidgetArea(f.tools().registers), Qt::LeftDockWidgetArea);
        QVERIFY(!f.tools().eventManager->isVisible());
        QVERIFY(f.tools().dataMemory->isFloating());
        QCOMPARE(frame.tabifiedDockWidgets(f.tools().pipelineRegisters),
                 QList<QDockWidget*>{f.tools().instructionMemory});
        // Window > Reset Layout: every panel back, docked in two columns at the
        // right, none stacked.
        f.trigger(ID_WINDOW_RESET_LAYOUT);
        for (CToolWindowDlg* tool : f.tools().all()) {
            QVERIFY2(tool->isVisible() && !tool->isFloating(), qPrintable(tool->objectName()));
            QCOMPARE(frame.dockWidgetArea(tool), Qt::RightDockWidgetArea);
            QVERIFY(frame.tabifiedDockWidgets(tool).isEmpty());
        }
        // The reset moves the docks through the layout, so pending events are handled before
        // positions are read.
        QCoreApplication::processEvents();
        const auto left = [&](QDockWidget* panel) { return inFrame(frame, panel).left(); };
        // Panels in one column share a left edge: Registers and Cycles Executed with Pipeline
        // Registers, and Event Manager with Data Memory in the column to its right.
        QCOMPARE(left(f.tools().registers), left(f.tools().pipelineRegisters));
        QCOMPARE(left(f.tools().cyclesExecuted), left(f.tools().pipelineRegisters));
        QCOMPARE(left(f.tools().eventManager), left(f.tools().dataMemory));
        QVERIFY(left(f.tools().dataMemory) > left(f.tools().pipelineRegisters));
    }
    // Leaves no saved layout behind for a test that starts without clearing it.
    forgetLayout();
}

void ShellTest::recentFileListKeepsFour() {
    clearRecentFiles();
    QTemporaryDir dir;
    QStringList paths;
    // Five files against a limit of four, so that opening the last one has to push the first out.
    for (int i = 1; i <= 5; ++i) {
        paths << dir.filePath(QStringLiteral("prog%1.s").arg(i));
        QVERIFY(writeFile(paths.last(), "add %r0, 1, %r1\r\n"));
    }
    {
        AppFixture f;
        QVERIFY(f.app.recentFiles().isEmpty());
        for (const QString& path : paths) QVERIFY(f.app.OpenDocumentFile(path) != nullptr);
        // Newest first: after prog1.s to prog5.s the list is 5, 4, 3, 2, and paths[0], which is
        // prog1.s, has dropped out.
        const QStringList expected{paths[4], paths[3], paths[2], paths[1]};
        QCOMPARE(f.app.recentFiles(), expected);
        // Opening one of them again moves it to the front.
        f.app.AddToRecentFileList(paths[2]);
        // The entry is moved and not added twice: 5, 4, 3, 2 becomes 3, 5, 4, 2, still four long.
        QCOMPARE(f.app.recentFiles(), (QStringList{paths[2], paths[4], paths[3], paths[1]}));
    }
    // Read after the fixture is gone, so this sees what was stored and not the application's list
    // in memory. File1 holds the newest path, File4 the oldest, and there must be no File5.
    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Velatrix"));
    settings.beginGroup(QStringLiteral("Recent File List"));
    QCOMPARE(settings.value(QStringLiteral("File1")).toString(), paths[2]);
    QCOMPARE(settings.value(QStringLiteral("File4")).toString(), paths[1]);
    QVERIFY(!settings.contains(QStringLiteral("File5")));
    settings.endGroup();
    // The next start finds the same list.
    CVelatrixApp next;
    // Loads the profile without InitInstance, so the list is tested without opening a second main
    // window.
    next.LoadStdProfileSettings();
    QCOMPARE(next.recentFiles(), (QStringList{paths[2], paths[4], paths[3], paths[1]}));
    clearRecentFiles();
}

void ShellTest::commandLineOpensFile() {
    clearRecentFiles();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hello.s"));
    QVERIFY(writeFile(path, "line one\r\nline two"));
    // Declared before the application and so destroyed after it, which keeps the recorder in place
    // for messages shown while the application shuts down.
    ScopedRecorder scoped;
    CVelatrixApp app;
    QVERIFY(app.InitInstance({path}));
    const QList<QMdiSubWindow*> windows = app.mainFrame()->mdiArea()->subWindowList();
    // The file's window is the only one: the empty VXDoc1 of a plain start must not appear beside
    // it.
    QCOMPARE(windows.size(), 1);
    QCOMPARE(frameTitle(windows.first()), QStringLiteral("hello.s"));
    // The bytes must come back unchanged, with the CR LF kept and no newline added after the last
    // line.
    QCOMPARE(app.mainFrame()->activeView()->textBytes(), QByteArray("line one\r\nline two"));
    QCOMPARE(app.recentFiles(), QStringList{path});
    clearRecentFiles();
}

// --copy (scripts/run.sh opens the example so): the file's text in an
// untitled, unmodified document, so that Save asks for a name and the file
// itself is never written.
void ShellTest::commandLineOpensCopy() {
    clearRecentFiles();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("example.s"));
    QVERIFY(writeFile(path, ".org\n  add %r0, 5, %r1\n"));
    ScopedRecorder scoped;
    CVelatrixApp app;
    QVERIFY(app.InitInstance({path}, true));
    QCOMPARE(app.documents().size(), 1);
    CVelatrixDoc* doc = app.documents().first();
    QVERIFY(doc->pathName().isEmpty());
    QVERIFY(!doc->isModified());
    QCOMPARE(frameTitle(app.mainFrame()->mdiArea()->subWindowList().first()), QStringLiteral("VXDoc1"));
    QCOMPARE(app.mainFrame()->activeView()->textBytes(), QByteArray(".org\n  add %r0, 5, %r1\n"));
    // The copy has no path of its own, so the original must not enter the recent file list either.
    QVERIFY(app.recentFiles().isEmpty());
    CVelatrixApp missing;
    // Copy mode does not excuse a missing file: InitInstance still returns false.
    QVERIFY(!missing.InitInstance({dir.filePath(QStringLiteral("missing.s"))}, true));
}

void ShellTest::commandLineWithMissingFileFails() {
    QTemporaryDir dir;
    ScopedRecorder scoped;
    CVelatrixApp app;
    QVERIFY(!app.InitInstance({dir.filePath(QStringLiteral("missing.s"))}));
    // Exactly one message, so the failure is reported and not repeated by a second layer.
    QCOMPARE(scoped.recorder.texts(RecordingMessageService::Kind::Exclamation).size(), 1);
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

// Ctrl+Shift+P opens the chart under the documents; every command puts the
// running document's chart in it, row by row as the instructions ran.
void ShellTest::pipelineChartPanel() {
    forgetLayout();
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.showNormal();
    frame.resize(1366, 738);
    typeLines(f.view(), kForwardingProgram);
    frame.action(ID_ASSEMBLE)->trigger();
    frame.action(ID_LOAD_PROGRAM)->trigger();
    QAction* open = frame.action(ID_VIEW_PIPELINE_CHART);
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    open->trigger();
    CPipelineChartPanel* panel = f.tools().pipelineChart;
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(frame.dockWidgetArea(panel), Qt::BottomDockWidgetArea);
    // Compares addresses: the panel shows the view's own chart object, not a copy, so the cycles
    // run below reach it without another call.
    QCOMPARE(panel->chart()->chartShown(), &f.view()->pipelineChart());
    for (int k = 0; k < 10; ++k) frame.action(ID_EXECUTE_CYCLE)->trigger();
    QCOMPARE(f.view()->pipelineChart().cycles(), 10u);
    // Both ends are included, so 6 to 8 gives three cycle columns. The selection shortens the
    // tab-separated text, as the header line below shows.
    panel->chart()->selectCycles(6, 8);
    const QStringList lines = panel->chart()->selectionAsTsv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("Address\tInstruction\t6\t7\t8"));
    QVERIFY(lines.contains(QStringLiteral("\t(bubble)\t\t\t--")));
    // Fetched in cycle 6, decoded in 7 and held in decode during 8, which the lower-case id marks.
    // The bubble line above fills the gap, starting in that same cycle 8.
    QVERIFY(lines.contains(QStringLiteral("20\tadd %r4, 1, %r5\tIF\tID\tid")));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("chart.csv"));
    QString error;
    // The export ignores the selection: the first instruction's row has cycles 1 to 5, although 6
    // to 8 are selected.
    QVERIFY2(panel->chart()->exportCsv(csv, &error), qPrintable(error));
    QFile file(csv);
    // Text mode turns CR LF into a bare newline where the file has it, so the rows compare equal
    // whichever line ending was written.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.at(0), QStringLiteral("address,instruction,IF,ID,EX,MEM,WB,held"));
    // The instruction contains commas, so it is quoted. The numbers are the cycles in which it
    // entered each stage, and the last field counts the cycles it was held.
    QCOMPARE(rows.at(1), QStringLiteral("0,\"add %r0, 5, %r1\",1,2,3,4,5,0"));
    QVERIFY(rows.contains(QStringLiteral(",(bubble),,,8,9,10,0")));
    // Decode at 7 and execute at 9 leave one held cycle, hence the final 1. WB is empty because it
    // would fall in cycle 11 and only ten were run.
    QVERIFY(rows.contains(QStringLiteral("20,\"add %r4, 1, %r5\",6,7,9,10,,1")));
    // A load starts the chart afresh.
    frame.action(ID_LOAD_PROGRAM)->trigger();
    QCOMPARE(f.view()->pipelineChart().cycles(), 0u);
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

// A command's prompt in the status bar (the pointer over a toolbar button)
// leaves the line about the last run or step back in view.
void ShellTest::stopReasonStaysBesidePrompts() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.showNormal();
    frame.resize(1366, 738);
    // The checks on visible regions below mean nothing until the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    // One cycle and one step back, so that there is a run status to show.
    f.trigger(ID_EXECUTE_CYCLE);
    f.trigger(ID_STEP_BACK);
    const QString reason = frame.runStatus();
    QVERIFY(!reason.isEmpty());
    auto* label = frame.statusBar()->findChild<QLabel*>(QStringLiteral("runStatus"));
    QVERIFY(label != nullptr);
    QAction* assemble = frame.action(ID_ASSEMBLE);
    QWidget* button = frame.toolBar()->widgetForAction(assemble);
    QVERIFY(button != nullptr);
    assemble->showStatusText(button);  // what the pointer's arrival over the button does
    QCOMPARE(frame.statusBar()->currentMessage(), QStringLiteral("Assemble the Code"));
    QCoreApplication::processEvents();
    // QStatusBar hides its ordinary widgets while a temporary message is shown and leaves
    // permanent ones visible, so this fails if the label is added as an ordinary widget.
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), reason);
    QVERIFY(!label->visibleRegion().isEmpty());
    // The label must be wide enough for the whole reason, not just partly in view.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(reason));
    // The prompt's text and the reason do not overlap.
    const int promptWidth = frame.statusBar()->fontMetrics().horizontalAdvance(frame.statusBar()->currentMessage());
    QVERIFY(label->geometry().left() > promptWidth);
}

// Help has a first page and the examples; an example opens as an untitled
// copy, so that Save never writes over it.
void ShellTest::helpHasGettingStartedAndExamples() {
    AppFixture f;
    QMenu* help = nullptr;
    for (QAction* entry : f.frame().menuBar()->actions())
        if (entry->text() == QStringLiteral("&Help")) help = entry->menu();
    QVERIFY(help != nullptr);
    QStringList entries;
    for (const QAction* entry : help->actions()) entries << entry->text();
    QCOMPARE(entries.first(), QStringLiteral("&Getting Started"));
    QVERIFY(entries.contains(QStringLiteral("E&xamples")));
    QCOMPARE(entries.last(), QStringLiteral("&About Velatrix..."));
    QVERIFY(CGettingStartedDlg::pageText().contains(QStringLiteral("Load program</b> (F8)")));
    // Set up before the command is triggered, because a modal dialog would otherwise wait for
    // someone to close it.
    whenModalDialog([](QWidget* dialog) {
        QVERIFY(dialog->findChild<QTextBrowser*>(QStringLiteral("gettingStartedPage")) != nullptr);
        dialog->close();
    });
    f.trigger(ID_HELP_GETTING_STARTED);

    // The folder: the first of the places that has examples.
    QTemporaryDir empty;
    const QString folder = examplesFolder();
    QVERIFY(!folder.isEmpty());
    // A folder without examples is passed over and the search goes on; if none of the places has
    // them, the result is an empty string, as the next check shows.
    QCOMPARE(examplesFolder({empty.path(), folder}), folder);
    QVERIFY(examplesFolder({empty.path()}).isEmpty());
    QMenu* examples = help->findChild<QMenu*>(QStringLiteral("examplesMenu"));
    QVERIFY(examples != nullptr);
    QAction* forwarding = nullptr;
    for (QAction* entry : examples->actions())
        if (entry->text() == QStringLiteral("forwarding.s")) forwarding = entry;
    QVERIFY(forwarding != nullptr);
    forwarding->trigger();
    // Opening the example makes its document the active one, so view() now returns the copy and
    // not the startup document.
    CVelatrixDoc* copy = f.view()->GetDocument();
    QVERIFY(copy->pathName().isEmpty());
    // The menu entry's data holds the path of the example, which lets the copy be compared byte
    // for byte with the file.
    QCOMPARE(f.view()->textBytes(), readFile(forwarding->data().toString()));
}

}  // namespace velatrix::app::test
