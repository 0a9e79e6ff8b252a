// The keyboard and the accessibility interface: every command in a menu,
// with a key; letters and keys that are each used once; tool tips that name
// the keys; every control named for a screen reader; Find and Replace in
// the editor; Redo.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QDockWidget>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QWindow>
#include <QShortcut>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <memory>
#include <vector>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/Dialogs.h"
#include "app/FindBar.h"
#include "app/ToolWindows.h"
#include "app/VelatrixDoc.h"
#include "app/WatchDialog.h"

namespace velatrix::app::test {

namespace {

// Roles a user acts on, which a screen reader must be able to name.
bool interactive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ScrollBar:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::HotkeyField:
        return true;
    default:
        return false;
    }
}

// The shown interactive parts of the tree under `node` that have no name,
// each as "role (object name, class)". `screen`: the window's rectangle.
void collectUnnamed(QAccessibleInterface* node, const QRect& screen, QStringList& unnamed, int depth = 0) {
    // What is hidden, or has no room within the window (the main window
    // parks the tab bars it does not use outside it), cannot be reached.
    if (node == nullptr || depth > 40 || node->state().invisible || !node->rect().intersects(screen)) return;
    // A list's lines are its contents (a blank line is blank), not controls.
    const QAccessible::Role role = node->role();
    const bool acts = interactive(role) || (node->state().focusable && role != QAccessible::Window &&
                                            role != QAccessible::Client && role != QAccessible::ListItem);
    if (acts && node->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject* object = node->object();
        unnamed << QStringLiteral("role %1 (%2, %3)")
                       .arg(static_cast<int>(node->role()))
                       .arg(object ? object->objectName() : QStringLiteral("-"),
                            object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("-"));
    }
    for (int i = 0; i < node->childCount(); ++i) collectUnnamed(node->child(i), screen, unnamed, depth + 1);
}

}  // namespace

void KeyboardTest::everyControlHasAnAccessibleName() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.showNormal();
    frame.resize(1366, 738);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&frame);
    QVERIFY(root != nullptr);
    const auto check = [&](const char* state) {
        QCoreApplication::processEvents();
        QStringList unnamed;
        collectUnnamed(root, root->rect(), unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("%1:\n%2").arg(QLatin1String(state),
                                                                          unnamed.join(QLatin1Char('\n')))));
    };
    check("the default layout");
    // A program run, every panel shown (two at a time in the bottom area's
    // tabs), the find bar open with its replace fields.
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    for (int k = 0; k < 6; ++k) f.trigger(ID_EXECUTE_CYCLE);
    f.trigger(ID_EDIT_REPLACE);
    for (int first : {ID_VIEW_PIPELINE_CHART, ID_VIEW_TIMELINE}) {
        for (int id : {first, first == ID_VIEW_TIMELINE ? ID_VIEW_STATISTICS : ID_VIEW_DATAPATH}) f.trigger(id);
        for (QDockWidget* panel : frame.panels()) panel->setFloating(false);
        check(first == ID_VIEW_TIMELINE ? "timeline and statistics shown" : "chart and datapath shown");
    }
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

namespace {

// The letter after a single "&" ("&&" is an ampersand), upper case; a null
// character when there is none.
QChar mnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) continue;
        if (text.at(i + 1) != QLatin1Char('&')) return text.at(i + 1).toUpper();
        ++i;
    }
    return {};
}

// Every menu under the menu bar, with its submenus, and the titles by menu.
void collectMenus(QMenu* menu, QList<QMenu*>& menus) {
    menus.append(menu);
    for (QAction* action : menu->actions())
        if (action->menu() != nullptr) collectMenus(action->menu(), menus);
}

// Letters used twice among these entries, as "letter: text, text".
QStringList repeatedMnemonics(const QList<QAction*>& entries) {
    QMap<QChar, QStringList> byLetter;
    for (const QAction* entry : entries) {
        if (entry->isSeparator() || !entry->isVisible()) continue;
        if (const QChar letter = mnemonicOf(entry->text()); !letter.isNull()) byLetter[letter] << entry->text();
    }
    QStringList repeated;
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it.value().size() > 1) repeated << QStringLiteral("%1: %2").arg(it.key(), it.value().join(QStringLiteral(", ")));
    return repeated;
}

QMenu* menuTitled(CMainFrame& frame, const QString& title) {
    for (QAction* menu : frame.menuBar()->actions())
        if (menu->text() == title) return menu->menu();
    return nullptr;
}

}  // namespace

// In the menu bar and in every menu and submenu, with and without a
// document window, each letter underlined once; and each key sequence is
// the key of one command of the window.
void KeyboardTest::lettersAndKeysAreUsedOnce() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    f.trigger(ID_WINDOW_NEW);  // the Window menu lists two windows
    for (const bool document : {true, false}) {
        if (!document) {
            f.trigger(ID_FILE_CLOSE);
            f.trigger(ID_FILE_CLOSE);
            QTRY_VERIFY(frame.mdiArea()->subWindowList().isEmpty());
        }
        QCOMPARE(frame.documentMenuShown(), document);
        QCOMPARE(repeatedMnemonics(frame.menuBar()->actions()), QStringList());
        QList<QMenu*> menus;
        for (QAction* top : frame.menuBar()->actions()) {
            QVERIFY2(!mnemonicOf(top->text()).isNull(), qPrintable(top->text()));
            collectMenus(top->menu(), menus);
        }
        for (QMenu* menu : menus) {
            Q_EMIT menu->aboutToShow();  // the Window menu makes its list of windows
            QVERIFY2(repeatedMnemonics(menu->actions()).isEmpty(),
                     qPrintable(menu->title() + QStringLiteral(": ") + repeatedMnemonics(menu->actions()).join(QStringLiteral("; "))));
        }
    }
    // Re-open a document: its window's own menu (Close, Ctrl+F4) acts on
    // that window only, and is counted once.
    f.trigger(ID_FILE_NEW);
    f.trigger(ID_WINDOW_NEW);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto documentWindowOf = [](const QObject* action) -> const QObject* {
        for (const QObject* owner = action->parent(); owner != nullptr; owner = owner->parent())
            if (qobject_cast<const QMdiSubWindow*>(owner) != nullptr) return owner;
        return nullptr;
    };
    const QObject* counted = frame.mdiArea()->subWindowList().first();
    QMap<QString, QStringList> byKey;
    for (const QAction* action : frame.findChildren<QAction*>()) {
        if (const QObject* window = documentWindowOf(action); window != nullptr && window != counted) continue;
        for (const QKeySequence& key : action->shortcuts())
            byKey[key.toString()] << QString(action->text()).remove(QLatin1Char('&'));
    }
    for (const QShortcut* shortcut : frame.findChildren<QShortcut*>())
        byKey[shortcut->key().toString()] << shortcut->objectName();
    QStringList repeated;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        if (it.value().size() > 1) repeated << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    QVERIFY2(repeated.isEmpty(), qPrintable(repeated.join(QLatin1Char('\n'))));
    QVERIFY(byKey.size() > 30);
}

// Every command of the simulator is in the Simulator menu with a key, and
// the keys of the Edit menu.
void KeyboardTest::everyCommandHasAMenuItemAndAKey_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<QKeySequence>>("keys");
    const auto row = [](const char* name, const char* menu, int command, QList<QKeySequence> keys) {
        QTest::newRow(name) << QString::fromLatin1(menu) << command << keys;
    };
    row("Assemble", "&Simulator", ID_SIMULATOR_ASSEMBLE, {QKeySequence(Qt::Key_F7)});
    row("Load Program", "&Simulator", ID_SIMULATOR_LOAD, {QKeySequence(Qt::Key_F8)});
    row("Execute...", "&Simulator", ID_SIMULATOR_EXECUTE, {QKeySequence(Qt::CTRL | Qt::Key_E)});
    row("Execute a cycle", "&Simulator", ID_EXECUTE_CYCLE, {QKeySequence(Qt::Key_F10)});
    row("Execute M cycles", "&Simulator", ID_EXECUTE_M_CYCLES, {QKeySequence(Qt::CTRL | Qt::Key_F10)});
    row("Execute a nanosecond", "&Simulator", ID_EXECUTE_NANOSECOND, {QKeySequence(Qt::Key_F11)});
    row("Set parameters", "&Simulator", ID_SET_PARAMETERS, {QKeySequence(Qt::Key_F4)});
    row("Show all dialog boxes", "&Simulator", ID_SHOW_ALL_DIALOGS, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)});
    row("Run to Breakpoint", "&Simulator", ID_RUN_TO_BREAKPOINT, {QKeySequence(Qt::Key_F5)});
    row("Step Back", "&Simulator", ID_STEP_BACK, {QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    row("Step Back a Nanosecond", "&Simulator", ID_STEP_BACK_NANOSECOND, {QKeySequence(Qt::SHIFT | Qt::Key_F11)});
    row("Watch...", "&Simulator", ID_WATCH, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)});
    row("Redo", "&Edit", ID_EDIT_REDO, {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    row("Find", "&Edit", ID_EDIT_FIND, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    row("Find Next", "&Edit", ID_EDIT_FIND_NEXT, {QKeySequence(Qt::Key_F3)});
    row("Find Previous", "&Edit", ID_EDIT_FIND_PREVIOUS, {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    row("Replace", "&Edit", ID_EDIT_REPLACE, {QKeySequence(Qt::CTRL | Qt::Key_H)});
}

void KeyboardTest::everyCommandHasAMenuItemAndAKey() {
    QFETCH(QString, menu);
    QFETCH(int, command);
    QFETCH(QList<QKeySequence>, keys);
    AppFixture f;
    QMenu* shown = menuTitled(f.frame(), menu);
    QVERIFY(shown != nullptr);
    QAction* action = f.frame().action(command);
    QVERIFY(action != nullptr);
    QVERIFY(shown->actions().contains(action));
    QVERIFY2(!mnemonicOf(action->text()).isNull(), qPrintable(action->text()));
    QCOMPARE(action->shortcuts(), keys);
    // The key works wherever the focus is in the main window and its
    // document windows.
    QVERIFY(f.frame().actions().contains(action));
    QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
}

// The keys do what the commands do, typed in the editor.
void KeyboardTest::keysRunTheCommands() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    typeLines(f.view(), kForwardingProgram);
    const QString typed = f.view()->toPlainText();
    QTest::keyClick(f.view(), Qt::Key_F7);
    QVERIFY(f.view()->toPlainText().size() > typed.size());
    QTest::keyClick(f.view(), Qt::Key_F8);
    QCOMPARE(f.tools().instructionMemory->m_list->count(), kForwardingWords);
    QTest::keyClick(f.view(), Qt::Key_F10);
    QCOMPARE(f.cyclesField(), QStringLiteral("1"));
    QTest::keyClick(f.view(), Qt::Key_F10, Qt::ControlModifier);
    QCOMPARE(f.cyclesField(), QStringLiteral("6"));  // Execute M Cycles: 5
    QTest::keyClick(f.view(), Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(f.cyclesField(), QStringLiteral("5"));
    // The editor's text is as the commands left it: no key typed into it.
    QCOMPARE(f.view()->toPlainText().left(typed.size()), typed);
}

// Every toolbar button's tool tip names its command and the command's key.
void KeyboardTest::toolbarToolTipsNameTheKeys() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.showNormal();
    frame.resize(1366, 738);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QSet<QString> keys;
    for (const QAction* action : frame.actions())
        for (const QKeySequence& key : action->shortcuts()) keys.insert(key.toString(QKeySequence::NativeText));
    const QMap<int, QString> expected{
        {ID_FILE_NEW, "New (Ctrl+N)"},         {ID_EDIT_PASTE, "Paste (Ctrl+V)"},
        {ID_APP_ABOUT, "About (F1)"},          {ID_ASSEMBLE, "Assemble (F7)"},
        {ID_LOAD_PROGRAM, "Load program (F8)"}, {ID_EXECUTE_CYCLE, "Execute a Cycle (F10)"},
        {ID_SET_PARAMETERS, "Set Parameters (F4)"},
        {ID_RUN_TO_BREAKPOINT, "Run to Breakpoint (F5)"}, {ID_STEP_BACK, "Step Back (Shift+F10)"},
    };
    int buttons = 0;
    for (QAction* action : frame.toolBar()->actions()) {
        if (action->isSeparator()) continue;
        QWidget* button = frame.toolBar()->widgetForAction(action);
        QVERIFY(button != nullptr);
        const QPoint centre = button->rect().center();
        QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
        QApplication::sendEvent(button, &help);
        const QString tip = QToolTip::text();
        QToolTip::hideText();
        const qsizetype open = tip.lastIndexOf(QStringLiteral(" ("));
        QVERIFY2(open > 0 && tip.endsWith(QLatin1Char(')')), qPrintable(tip));
        QVERIFY2(keys.contains(tip.mid(open + 2, tip.size() - open - 3)), qPrintable(tip));
        if (expected.contains(action->data().toInt())) QCOMPARE(tip, expected.value(action->data().toInt()));
        ++buttons;
    }
    QCOMPARE(buttons, 18);
}

// F6 goes from the editor through every panel shown and back to the editor;
// Shift+F6 the other way.
void KeyboardTest::f6MovesTheFocusThroughTheEditorAndPanels() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.showNormal();
    frame.resize(1366, 738);
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    f.trigger(ID_VIEW_PIPELINE_CHART);
    f.view()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.view()));
    QList<QDockWidget*> shown;
    for (QDockWidget* panel : frame.panels())
        if (panel->isVisible()) shown.append(panel);
    QVERIFY(shown.size() >= 6);
    QList<QDockWidget*> visited;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        QDockWidget* panel = nullptr;
        for (QDockWidget* p : shown)
            if (p->isAncestorOf(focus)) panel = p;
        QVERIFY2(panel != nullptr, focus->metaObject()->className());
        QVERIFY(!visited.contains(panel));
        visited.append(panel);
    }
    QCOMPARE(visited, shown);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.view()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    QVERIFY(shown.last()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    QVERIFY(shown.at(shown.size() - 2)->isAncestorOf(QApplication::focusWidget()));
}

// View > Panels: every entry has its letter and shows or hides its panel;
// the panels' caption buttons have tool tips.
void KeyboardTest::panelEntriesAndCaptionButtons() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.show();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QMenu* view = menuTitled(frame, QStringLiteral("&View"));
    QVERIFY(view != nullptr);
    QMenu* panels = nullptr;
    for (QAction* entry : view->actions())
        if (entry->menu() != nullptr && entry->text() == QStringLiteral("&Panels")) panels = entry->menu();
    QVERIFY(panels != nullptr);
    QList<QAction*> entries;
    for (QAction* entry : panels->actions())
        if (entry->isCheckable()) entries.append(entry);
    QCOMPARE(entries.size(), frame.panels().size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QAction* entry = entries.at(i);
        QDockWidget* panel = frame.panels().at(i);
        const QString name = panel->toggleViewAction()->text();
        QVERIFY2(!mnemonicOf(entry->text()).isNull(), qPrintable(entry->text()));
        QCOMPARE(QString(entry->text()).remove(QLatin1Char('&')), name);
        const bool shown = panel->isVisible();
        QCOMPARE(entry->isChecked(), shown);
        entry->trigger();
        QTRY_COMPARE(panel->isVisible(), !shown);
        QCOMPARE(entry->isChecked(), !shown);
        entry->trigger();
        QTRY_COMPARE(panel->isVisible(), shown);
        // Closed from its caption, its entry follows; opened from the menu,
        // it has the focus.
        if (shown) {
            panel->close();
            QVERIFY(!entry->isChecked());
            entry->trigger();
            QTRY_VERIFY(panel->isVisible());
        }
        if (!shown) {
            entry->trigger();  // shown again from the menu
            QTRY_VERIFY(panel->isVisible());
        }
        QTRY_VERIFY2(QApplication::focusWidget() != nullptr &&
                         (QApplication::focusWidget() == panel || panel->isAncestorOf(QApplication::focusWidget())),
                     qPrintable(name));
        if (!shown) panel->close();
        for (const char* button : {"qt_dockwidget_floatbutton", "qt_dockwidget_closebutton"}) {
            const auto* part = panel->findChild<QAbstractButton*>(QString::fromLatin1(button));
            QVERIFY(part != nullptr);
            QVERIFY2(part->toolTip().contains(name), qPrintable(name + QLatin1Char(' ') + part->toolTip()));
        }
    }
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

namespace {

// Steps of a search: 'n' Find Next, 'p' Find Previous.
bool runSearch(FindBar* bar, QChar step) { return step == QLatin1Char('n') ? bar->findNext() : bar->findPrevious(); }

}  // namespace

// Find Next and Find Previous from the cursor, round the text's ends, with
// and without Match case and Whole words.
void KeyboardTest::findSteps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("starts");  // where each step's match starts; -1: none
    QTest::newRow("next, round the end") << "ab ab ab" << "ab" << false << false << "nnnn" << QList<int>{0, 3, 6, 0};
    QTest::newRow("previous, round the start") << "ab ab ab" << "ab" << false << false << "ppp" << QList<int>{6, 3, 0};
    QTest::newRow("next then previous") << "ab ab ab" << "ab" << false << false << "nnp" << QList<int>{0, 3, 0};
    QTest::newRow("any case") << "Add add ADD" << "add" << false << false << "nnn" << QList<int>{0, 4, 8};
    QTest::newRow("match case") << "Add add ADD" << "add" << true << false << "nn" << QList<int>{4, 4};
    QTest::newRow("whole words") << "badd add added" << "add" << false << true << "nn" << QList<int>{5, 5};
    QTest::newRow("across lines") << "ld\nst\nld" << "ld" << false << false << "nnn" << QList<int>{0, 6, 0};
    QTest::newRow("no match") << "add" << "sub" << false << false << "np" << QList<int>{-1, -1};
}

void KeyboardTest::findSteps() {
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWords);
    QFETCH(QString, steps);
    QFETCH(QList<int>, starts);
    AppFixture f;
    f.view()->setPlainText(text);
    f.view()->moveCursor(QTextCursor::Start);
    f.trigger(ID_EDIT_FIND);
    FindBar* bar = f.frame().findBar();
    QVERIFY(bar->isVisible());
    QVERIFY(!bar->replaceShown());
    bar->setFindText(find);
    bar->setMatchCase(matchCase);
    bar->setWholeWords(wholeWords);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QTextCursor before = f.view()->textCursor();
        const bool found = runSearch(bar, steps.at(i));
        const QTextCursor after = f.view()->textCursor();
        QCOMPARE(found, starts.at(i) >= 0);
        if (found) {
            QCOMPARE(after.selectionStart(), starts.at(i));
            QCOMPARE(after.selectedText().compare(find, Qt::CaseInsensitive), 0);
        } else {
            QCOMPARE(after.position(), before.position());
            QCOMPARE(bar->statusText(), QStringLiteral("No match"));
        }
    }
}

// Replace replaces the match that is selected and finds the next; Replace
// All replaces every match as one step of Undo, also where the new text
// holds the old.
void KeyboardTest::replaceOneAndAll() {
    AppFixture f;
    f.view()->setPlainText(QStringLiteral("ld add ld"));
    f.view()->moveCursor(QTextCursor::Start);
    f.trigger(ID_EDIT_REPLACE);
    FindBar* bar = f.frame().findBar();
    QVERIFY(bar->isVisible() && bar->replaceShown());
    bar->setFindText(QStringLiteral("ld"));
    bar->setReplaceText(QStringLiteral("st"));
    QVERIFY(!bar->replaceOne());  // nothing selected: selects the first match
    QCOMPARE(f.view()->textCursor().selectionStart(), 0);
    QCOMPARE(f.view()->toPlainText(), QStringLiteral("ld add ld"));
    QVERIFY(bar->replaceOne());
    QCOMPARE(f.view()->toPlainText(), QStringLiteral("st add ld"));
    QCOMPARE(f.view()->textCursor().selectionStart(), 7);  // the next one
    QVERIFY(bar->replaceOne());
    QCOMPARE(f.view()->toPlainText(), QStringLiteral("st add st"));
    QVERIFY(!bar->replaceOne());
    QCOMPARE(bar->statusText(), QStringLiteral("No match"));

    f.view()->setPlainText(QStringLiteral("a ba a\nA"));
    bar->setFindText(QStringLiteral("a"));
    bar->setReplaceText(QStringLiteral("aa"));
    bar->setWholeWords(true);
    QCOMPARE(bar->replaceAll(), 3);
    QCOMPARE(f.view()->toPlainText(), QStringLiteral("aa ba aa\naa"));
    QCOMPARE(bar->statusText(), QStringLiteral("Replaced 3"));
    f.trigger(ID_EDIT_UNDO);
    QCOMPARE(f.view()->toPlainText(), QStringLiteral("a ba a\nA"));
    // The document's other windows show the same text.
    f.trigger(ID_WINDOW_NEW);
    QCOMPARE(bar->replaceAll(), 3);
    QCOMPARE(f.view()->GetDocument()->firstView()->toPlainText(), QStringLiteral("aa ba aa\naa"));
}

// By the keys: Ctrl+F takes the selection into the bar, Enter and
// Shift+Enter step, Escape gives the editor the keyboard back, F3 and
// Shift+F3 step with the bar closed, Ctrl+H shows the replace fields. The
// bar takes room from the documents' height only.
void KeyboardTest::findAndReplaceByKeys() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.showNormal();
    frame.resize(1366, 738);
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const auto panelPlaces = [&frame] {
        QList<QRect> places;
        for (const QDockWidget* panel : frame.panels()) places.append(panel->isVisible() ? panel->geometry() : QRect());
        return places;
    };
    QCoreApplication::processEvents();
    const QList<QRect> panelsBefore = panelPlaces();
    const int documentsWidth = frame.mdiArea()->width();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    CVelatrixView* view = f.view();
    view->setPlainText(QStringLiteral("loop: add\nbne loop\nba loop"));
    QTextCursor selection(view->document());
    selection.setPosition(0);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = frame.findBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->findText(), QStringLiteral("loop"));
    auto* field = bar->findChild<QLineEdit*>(QStringLiteral("FindText"));
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(view->textCursor().selectionStart(), 14);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(view->textCursor().selectionStart(), 22);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(view->textCursor().selectionStart(), 14);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QTRY_VERIFY(view->hasFocus());
    // After a click on one of its buttons, Escape closes the bar too.
    const QTextCursor before = view->textCursor();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(field->hasFocus());
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        button->setFocus();  // as a click gives it
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    QVERIFY(bar->isVisible());
    QVERIFY(QApplication::focusWidget() != nullptr && bar->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QTRY_VERIFY(view->hasFocus());
    view->setTextCursor(before);
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(view->textCursor().selectionStart(), 22);
    QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(view->textCursor().selectionStart(), 14);
    QVERIFY(!bar->isVisible());
    // Ctrl+H from the find field too brings the replace fields.
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!bar->replaceShown());
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bar->isVisible() && bar->replaceShown());
    QCOMPARE(bar->findText(), QStringLiteral("loop"));
    QCoreApplication::processEvents();
    QCOMPARE(panelPlaces(), panelsBefore);
    QCOMPARE(frame.mdiArea()->width(), documentsWidth);
    QCOMPARE(bar->width(), documentsWidth);
    // The editor's text is untouched by the keys.
    QCOMPARE(view->toPlainText(), QStringLiteral("loop: add\nbne loop\nba loop"));
}

// Redo: the Edit menu's item and both keys, greyed when there is nothing to
// redo.
void KeyboardTest::redoByMenuAndBothKeys() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    CVelatrixView* view = f.view();
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("add"));
    QAction* redo = frame.action(ID_EDIT_REDO);
    QVERIFY(!redo->isEnabled());
    for (const QKeyCombination key : {QKeyCombination(Qt::ControlModifier, Qt::Key_Y),
                                      QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)}) {
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(view->toPlainText(), QString());
        QVERIFY(redo->isEnabled());
        QTest::keyClick(view, key.key(), key.keyboardModifiers());
        QCOMPARE(view->toPlainText(), QStringLiteral("add"));
        QVERIFY(!redo->isEnabled());
    }
    f.trigger(ID_EDIT_UNDO);
    f.trigger(ID_EDIT_REDO);
    QCOMPARE(view->toPlainText(), QStringLiteral("add"));
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

// The dialogs: every control named, and each letter underlined once.
void KeyboardTest::dialogsNameTheirControls_data() {
    QTest::addColumn<int>("dialog");
    QTest::newRow("Processor Info") << 0;
    QTest::newRow("Execute") << 1;
    QTest::newRow("About") << 2;
    QTest::newRow("Watch") << 3;
}

void KeyboardTest::dialogsNameTheirControls() {
    QFETCH(int, dialog);
    std::unique_ptr<QDialog> shown;
    switch (dialog) {
    case 0: shown = std::make_unique<CProcessorInfoDlg>(); break;
    case 1: shown = std::make_unique<CExecuteDlg>(); break;
    case 2: shown = std::make_unique<CAboutDlg>(); break;
    default: shown = std::make_unique<CWatchDlg>(std::vector<velatrix::RunStops::Watch>{}); break;
    }
    shown->setModal(false);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(shown.get());
    QStringList unnamed;
    collectUnnamed(root, root->rect(), unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
    QMap<QChar, QStringList> byLetter;
    for (const QLabel* label : shown->findChildren<QLabel*>()) byLetter[mnemonicOf(label->text())] << label->text();
    for (const QAbstractButton* button : shown->findChildren<QAbstractButton*>())
        byLetter[mnemonicOf(button->text())] << button->text();
    byLetter.remove(QChar());
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        QVERIFY2(it.value().size() == 1, qPrintable(it.value().join(QStringLiteral(", "))));
}

// CAP and NUM show the lock state only where the window system sends it
// with the keys (X11); elsewhere (Wayland, the tests' offscreen platform)
// they are not shown, since they could only guess it from the lock keys,
// wrongly when a lock was on before the program started. SCRL follows its
// key everywhere.
void KeyboardTest::lockIndicatorsShowTheRealStateOrGo() {
    QVERIFY(CMainFrame::lockStateReadable(QStringLiteral("xcb")));
    for (const char* platform : {"wayland", "offscreen", "windows", "cocoa", ""})
        QVERIFY2(!CMainFrame::lockStateReadable(QString::fromLatin1(platform)), platform);

    AppFixture f;
    f.frame().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.frame()));
    QVERIFY(!CMainFrame::lockStateReadable(QGuiApplication::platformName()));
    QMap<QString, QLabel*> indicators;
    for (QLabel* label : f.frame().statusBar()->findChildren<QLabel*>())
        if (QStringList{"CAP", "NUM", "SCRL"}.contains(label->text())) indicators.insert(label->text(), label);
    QCOMPARE(indicators.size(), 3);
    QWindow* window = f.frame().windowHandle();
    for (const Qt::Key key : {Qt::Key_CapsLock, Qt::Key_NumLock, Qt::Key_ScrollLock}) QTest::keyClick(window, key);
    QVERIFY(!indicators.value(QStringLiteral("CAP"))->isVisible());
    QVERIFY(!indicators.value(QStringLiteral("NUM"))->isVisible());
    QVERIFY(indicators.value(QStringLiteral("SCRL"))->isVisible());
    QVERIFY(indicators.value(QStringLiteral("SCRL"))->isEnabled());
    QTest::keyClick(window, Qt::Key_ScrollLock);
    QVERIFY(!indicators.value(QStringLiteral("SCRL"))->isEnabled());
}

}  // namespace velatrix::app::test
