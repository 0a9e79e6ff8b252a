#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/ChildFrame.h"
#include "app/VelatrixDoc.h"

namespace velatrix::app::test {

namespace {

QStringList menuTitles(QMainWindow& window) {
    QStringList titles;
    for (const QAction* menu : window.menuBar()->actions()) titles << menu->text();
    return titles;
}

QString frameTitle(const QMdiSubWindow* window) { return window->windowTitle().remove(QStringLiteral("[*]")); }

const QList<int> kSimulatorCommands{ID_ASSEMBLE,         ID_LOAD_PROGRAM,       ID_EXECUTE_CYCLE,
                                    ID_EXECUTE_M_CYCLES, ID_EXECUTE_NANOSECOND, ID_SHOW_ALL_DIALOGS,
                                    ID_SET_PARAMETERS,   ID_SIMULATOR_ASSEMBLE, ID_SIMULATOR_LOAD,
                                    ID_SIMULATOR_EXECUTE};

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
    for (int id : kSimulatorCommands) QVERIFY(f.frame().action(id)->isEnabled());
    f.trigger(ID_FILE_CLOSE);
    QTRY_VERIFY(f.frame().mdiArea()->subWindowList().isEmpty());
    QCOMPARE(f.frame().activeView(), nullptr);
    for (int id : kSimulatorCommands) QVERIFY2(!f.frame().action(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {ID_FILE_SAVE, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_FILE_PRINT, ID_FILE_CLOSE})
        QVERIFY2(!f.frame().action(id)->isEnabled(), qPrintable(QString::number(id)));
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
    for (const QAction* button : f.frame().toolBar()->actions()) ids << (button->isSeparator() ? 0 : button->data().toInt());
    QCOMPARE(ids, (QList<int>{57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 57664, 32771, 32772, 0, 32773,
                              32781, 32782, 0, 32780, 32783}));
    QCOMPARE(f.frame().toolBar()->iconSize(), QSize(16, 15));
    for (const QAction* button : f.frame().toolBar()->actions()) {
        if (!button->isSeparator()) QVERIFY(!button->icon().isNull());
    }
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
    f.frame().action(ID_VIEW_STATUS_BAR)->trigger();
    QVERIFY(!f.frame().statusBar()->isVisible());
    f.frame().action(ID_VIEW_TOOLBAR)->trigger();
    QVERIFY(!f.frame().toolBar()->isVisible());
    f.frame().action(ID_VIEW_TOOLBAR)->trigger();
    QVERIFY(f.frame().toolBar()->isVisible());
}

void ShellTest::showAllDialogsBringsWindowsBack() {
    AppFixture f;
    f.tools().registers->close();
    f.tools().eventManager->showMinimized();
    f.trigger(ID_SHOW_ALL_DIALOGS);
    for (const CToolWindowDlg* tool : f.tools().all()) {
        QVERIFY2(tool->isVisible(), qPrintable(tool->windowTitle()));
        QVERIFY(!tool->isMinimized());
    }
}

void ShellTest::recentFileListKeepsFour() {
    clearRecentFiles();
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        paths << dir.filePath(QStringLiteral("prog%1.s").arg(i));
        QVERIFY(writeFile(paths.last(), "add %r0, 1, %r1\r\n"));
    }
    {
        AppFixture f;
        QVERIFY(f.app.recentFiles().isEmpty());
        for (const QString& path : paths) QVERIFY(f.app.OpenDocumentFile(path) != nullptr);
        const QStringList expected{paths[4], paths[3], paths[2], paths[1]};
        QCOMPARE(f.app.recentFiles(), expected);
        // Opening one of them again moves it to the front.
        f.app.AddToRecentFileList(paths[2]);
        QCOMPARE(f.app.recentFiles(), (QStringList{paths[2], paths[4], paths[3], paths[1]}));
    }
    QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Velatrix"));
    settings.beginGroup(QStringLiteral("Recent File List"));
    QCOMPARE(settings.value(QStringLiteral("File1")).toString(), paths[2]);
    QCOMPARE(settings.value(QStringLiteral("File4")).toString(), paths[1]);
    QVERIFY(!settings.contains(QStringLiteral("File5")));
    settings.endGroup();
    // The next start finds the same list.
    CVelatrixApp next;
    next.LoadStdProfileSettings();
    QCOMPARE(next.recentFiles(), (QStringList{paths[2], paths[4], paths[3], paths[1]}));
    clearRecentFiles();
}

void ShellTest::commandLineOpensFile() {
    clearRecentFiles();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hello.s"));
    QVERIFY(writeFile(path, "line one\r\nline two"));
    ScopedRecorder scoped;
    CVelatrixApp app;
    QVERIFY(app.InitInstance({path}));
    const QList<QMdiSubWindow*> windows = app.mainFrame()->mdiArea()->subWindowList();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(frameTitle(windows.first()), QStringLiteral("hello.s"));
    QCOMPARE(app.mainFrame()->activeView()->textBytes(), QByteArray("line one\r\nline two"));
    QCOMPARE(app.recentFiles(), QStringList{path});
    clearRecentFiles();
}

void ShellTest::commandLineWithMissingFileFails() {
    QTemporaryDir dir;
    ScopedRecorder scoped;
    CVelatrixApp app;
    QVERIFY(!app.InitInstance({dir.filePath(QStringLiteral("missing.s"))}));
    QCOMPARE(scoped.recorder.texts(RecordingMessageService::Kind::Exclamation).size(), 1);
}

}  // namespace velatrix::app::test
