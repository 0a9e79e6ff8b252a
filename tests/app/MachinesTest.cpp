// The machine on the desktop: Simulator > Machine (taken up by the next
// Load, named in the title and the status bar), Simulator > Component
// Delays... and Simulator > Compare Machines... (the table of velatrix-cli
// compare for the document's program).

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <set>
#include <string>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/ChildFrame.h"
#include "app/DatapathWindow.h"
#include "app/TimelineWindow.h"
#include "app/MachineDialogs.h"
#include "session/MachineCompare.h"

namespace velatrix::app::test {

namespace {

void loadForwarding(AppFixture& f) {
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
}

QString machineStatus(AppFixture& f) {
    return f.frame().statusBar()->findChild<QLabel*>(QStringLiteral("machineStatus"))->text();
}

QAction* machineChoice(AppFixture& f, const QString& name) {
    auto* menu = f.frame().findChild<QMenu*>(QStringLiteral("MachineMenu"));
    if (menu == nullptr) return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == name) return a;
    return nullptr;
}

}  // namespace

void MachinesTest::machineMenuChoosesAndTheLoadTakesItUp() {
    AppFixture f;
    QVERIFY(f.started);
    f.frame().show();
    loadForwarding(f);
    auto* frame = qobject_cast<CChildFrame*>(f.view()->parentWidget());
    QVERIFY(frame != nullptr);
    const QString title = frame->windowTitle();
    QVERIFY(!title.contains(QLatin1Char('[')) || title.endsWith(QStringLiteral("[*]")));
    QCOMPARE(machineStatus(f), QStringLiteral("standard"));

    // Every machine of the registry, in its order.
    auto* menu = f.frame().findChild<QMenu*>(QStringLiteral("MachineMenu"));
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), static_cast<qsizetype>(velatrix::machineRegistry().size()));
    QAction* bare = machineChoice(f, QStringLiteral("bare"));
    QVERIFY(bare != nullptr);
    bare->trigger();
    // Chosen, not yet running.
    QCOMPARE(f.view()->session().machine().name, std::string("standard"));
    QCOMPARE(machineStatus(f), QStringLiteral("standard (next Load: bare)"));
    QCOMPARE(frame->windowTitle(), title);
    f.trigger(ID_LOAD_PROGRAM);
    QCOMPARE(f.view()->session().machine().name, std::string("bare"));
    QCOMPARE(machineStatus(f), QStringLiteral("bare"));
    QCOMPARE(frame->windowTitle(), title.chopped(3) + QStringLiteral(" [bare][*]"));
    QVERIFY(f.frame().windowTitle().endsWith(QStringLiteral(" [bare]")));
    // The menu checks the document's choice.
    Q_EMIT menu->aboutToShow();
    QVERIFY(bare->isChecked());
    QVERIFY(!machineChoice(f, QStringLiteral("standard"))->isChecked());
}

void MachinesTest::componentDelaysDialogChecksAndTheLoadTakesThemUp() {
    const velatrix::MachineDesign& standard = velatrix::standardMachine();
    CComponentDelaysDialog dialog(standard, {{"ALU", 4}});
    auto* alu = dialog.findChild<QSpinBox*>(QStringLiteral("ALU"));
    QVERIFY(alu != nullptr);
    QCOMPARE(alu->value(), 4);
    QCOMPARE(alu->maximum(), velatrix::kMaxDelayNs);
    QCOMPARE(alu->minimum(), 0);
    // One field per component, by the Event Manager's names.
    QCOMPARE(dialog.findChildren<QSpinBox*>().size(), static_cast<qsizetype>(standard.parts.size()));
    QCOMPARE(dialog.delays(), (velatrix::DelayChanges{{"ALU", 4}}));
    auto* problem = dialog.findChild<QLabel*>(QStringLiteral("DelayProblem"));
    QVERIFY(problem != nullptr && problem->text().isEmpty());
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Reset)->click();
    QVERIFY(dialog.delays().empty());

    // Through the menu: the dialog accepted with the ALU at 6 ns, the next
    // Load runs with it and the status bar says so.
    AppFixture f;
    QVERIFY(f.started);
    f.frame().show();
    loadForwarding(f);
    QTimer::singleShot(0, [] {
        auto* shown = qobject_cast<CComponentDelaysDialog*>(QApplication::activeModalWidget());
        if (shown == nullptr) return;
        shown->findChild<QSpinBox*>(QStringLiteral("ALU"))->setValue(6);
        shown->accept();
    });
    f.trigger(ID_SIMULATOR_COMPONENT_DELAYS);
    QCOMPARE(f.view()->session().chosenDelays(), (velatrix::DelayChanges{{"ALU", 6}}));
    QCOMPARE(machineStatus(f), QStringLiteral("standard (next Load: other delays)"));
    f.trigger(ID_LOAD_PROGRAM);
    QCOMPARE(f.view()->session().delays(), (velatrix::DelayChanges{{"ALU", 6}}));
    QCOMPARE(machineStatus(f), QStringLiteral("standard, 1 delay changed"));
}

void MachinesTest::compareMachinesShowsTheTableOfCompare() {
    const std::string source = kForwardingProgram.join(QStringLiteral("\n")).toStdString();
    CCompareMachinesDialog dialog(source, {});
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("CompareTable"));
    auto* verdict = dialog.findChild<QLabel*>(QStringLiteral("CompareVerdict"));
    QVERIFY(table != nullptr && verdict != nullptr);
    // The same cells as velatrix-cli compare's rows.
    velatrix::ComparePlan plan;
    const velatrix::Comparison expected = velatrix::compareMachines(source, plan);
    QCOMPARE(table->rowCount(), static_cast<int>(velatrix::machineRegistry().size()));
    QCOMPARE(table->columnCount(), velatrix::kCompareColumns);
    for (int c = 0; c < velatrix::kCompareColumns; ++c) {
        QCOMPARE(table->horizontalHeaderItem(c)->text(), QString::fromStdString(expected.table[0][static_cast<std::size_t>(c)]));
        for (int r = 0; r < table->rowCount(); ++r)
            QCOMPARE(table->item(r, c)->text(),
                     QString::fromStdString(expected.table[static_cast<std::size_t>(r) + 1][static_cast<std::size_t>(c)]));
    }
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("standard"));
    QVERIFY(!verdict->text().isEmpty());

    dialog.findChild<QLineEdit*>(QStringLiteral("CompareUntil"))->setText(QStringLiteral("nowhere"));
    dialog.compare();
    QVERIFY2(verdict->text().startsWith(QStringLiteral("Nothing was compared: until nowhere: ")), qPrintable(verdict->text()));
    QCOMPARE(table->rowCount(), 0);
    dialog.findChild<QLineEdit*>(QStringLiteral("CompareUntil"))->setText(QStringLiteral("end"));
    dialog.compare();
    QCOMPARE(table->rowCount(), static_cast<int>(velatrix::machineRegistry().size()));
}

// The Datapath and Timeline panels draw the machine that runs now, by its
// layout table: a Load that takes up another machine redraws them, and
// until that Load they keep the old one.
void MachinesTest::datapathAndTimelineFollowTheMachineAtLoad() {
    AppFixture f;
    QVERIFY(f.started);
    f.frame().showNormal();
    f.frame().resize(1366, 738);
    loadForwarding(f);
    f.trigger(ID_VIEW_DATAPATH);
    f.trigger(ID_VIEW_TIMELINE);
    CDatapathPanel* datapath = f.tools().datapath;
    CTimelineWnd* timeline = f.tools().timeline->timeline();
    QTRY_VERIFY(datapath->isVisible());
    QTRY_VERIFY(f.tools().timeline->isVisible());

    // The component names the panel draws, and the timeline's rows as
    // (component, stage), against what the running machine's tables say.
    const auto drawnNames = [&] {
        std::set<std::string> names;
        if (datapath->view()->schematic() != nullptr)
            for (const auto& box : datapath->view()->schematic()->boxes) names.insert(box.name);
        return names;
    };
    const auto machineNames = [&] {
        std::set<std::string> names;
        for (const velatrix::Part& part : f.view()->session().machine().parts) names.insert(part.name);
        return names;
    };
    const auto rowsFollowLayout = [&] {
        const velatrix::MachineDesign& m = f.view()->session().machine();
        if (timeline->rows().size() != m.parts.size()) return false;
        for (const velatrix::schematic::Placement& place : m.placements) {
            bool found = false;
            for (const CTimelineWnd::Row& row : timeline->rows())
                found = found || (row.component == place.id && row.stage == static_cast<int>(place.stage));
            if (!found) return false;
        }
        return true;
    };
    QVERIFY(drawnNames().contains("IFID"));
    QCOMPARE(drawnNames(), machineNames());
    QVERIFY(rowsFollowLayout());

    QAction* single = machineChoice(f, QStringLiteral("single-cycle"));
    QVERIFY(single != nullptr);
    single->trigger();
    // Chosen, not loaded: still the standard machine's drawing.
    QVERIFY(drawnNames().contains("IFID"));
    f.trigger(ID_LOAD_PROGRAM);
    QCOMPARE(f.view()->session().machine().name, std::string("single-cycle"));
    QVERIFY(!drawnNames().contains("IFID"));
    QVERIFY(!drawnNames().contains("MEMWB"));
    QCOMPARE(drawnNames(), machineNames());
    QVERIFY(datapath->view()->frame() != nullptr);
    QCOMPARE(datapath->view()->frame()->outputs.size(), f.view()->session().machine().parts.size());
    QVERIFY(rowsFollowLayout());
    // A cycle on the new machine draws without fault, and back to standard.
    f.trigger(ID_EXECUTE_CYCLE);
    QCOMPARE(drawnNames(), machineNames());
    machineChoice(f, QStringLiteral("standard"))->trigger();
    f.trigger(ID_LOAD_PROGRAM);
    QVERIFY(drawnNames().contains("IFID"));
    QCOMPARE(drawnNames(), machineNames());
    QVERIFY(rowsFollowLayout());
}

}  // namespace velatrix::app::test
