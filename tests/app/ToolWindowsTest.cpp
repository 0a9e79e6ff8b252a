#include <QAction>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "TestClasses.h"
#include "app/DialogUnits.h"
#include "app/ToolWindowDelivery.h"
#include "app/ToolWindows.h"

namespace velatrix::app::test {

using velatrix::ToolList;

void ToolWindowsTest::captionsOrderAndStyle() {
    QWidget owner;
    const ToolWindowSet tools = ToolWindowSet::create(&owner);
    const QList<CToolWindowDlg*> all = tools.all();
    QStringList captions;
    QList<int> ids;
    for (const CToolWindowDlg* tool : all) {
        captions << tool->windowTitle();
        ids << tool->resourceId();
        // A panel that can be closed (hidden), moved, and made to float.
        QVERIFY(tool->features().testFlags(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                           QDockWidget::DockWidgetFloatable));
        QCOMPARE(tool->parentWidget(), &owner);
        QVERIFY(!tool->isVisible());
    }
    QCOMPARE(captions, (QStringList{"Registers", "Pipeline Registers", "Data Memory", "Instruction Memory",
                                    "Event Manager", ""}));
    QCOMPARE(ids, (QList<int>{130, 133, 134, 135, 136, 139}));
    // Each panel's contents ask for the window's size in dialog units.
    const DialogUnits units(dialogFont());
    QCOMPARE(tools.registers->widget()->sizeHint(), units.size(169, 61));
    QCOMPARE(tools.pipelineRegisters->widget()->sizeHint(), units.size(195, 154));
    QCOMPARE(tools.dataMemory->widget()->sizeHint(), units.size(168, 153));
    QCOMPARE(tools.instructionMemory->widget()->sizeHint(), units.size(167, 58));
    QCOMPARE(tools.eventManager->widget()->sizeHint(), units.size(149, 63));
    QCOMPARE(tools.cyclesExecuted->widget()->sizeHint(), units.size(161, 31));
    // The caption-less window still has a name in the panel menus.
    QCOMPARE(tools.cyclesExecuted->toggleViewAction()->text(), QStringLiteral("Cycles Executed"));
}

void ToolWindowsTest::closingOnlyHides() {
    QWidget owner;
    const ToolWindowSet tools = ToolWindowSet::create(&owner);
    owner.show();  // a panel is visible when its owner is
    for (CToolWindowDlg* tool : tools.all()) {
        QPointer<CToolWindowDlg> alive(tool);
        tool->showNormalWindow();
        QVERIFY(tool->isVisible());
        tool->close();
        QVERIFY(alive);
        QVERIFY(!tool->isVisible());
        tool->showNormalWindow();
        QTest::keyClick(tool, Qt::Key_Escape);
        QVERIFY(alive);
        QVERIFY(!tool->isVisible());
        tool->showNormalWindow();
        QTest::keyClick(tool, Qt::Key_Return);
        QVERIFY(alive);
        QVERIFY(!tool->isVisible());
    }
}

void ToolWindowsTest::hiddenWindowKeepsReceivingLines() {
    QWidget owner;
    const ToolWindowSet tools = ToolWindowSet::create(&owner);
    owner.show();  // a panel is visible when its owner is
    ToolWindowDelivery delivery(tools);
    tools.registers->showNormalWindow();
    delivery.addLine(ToolList::Registers, "before");
    tools.registers->close();
    delivery.resetList(ToolList::Registers);
    delivery.addLine(ToolList::Registers, "after closing");
    tools.registers->showNormalWindow();
    QVERIFY(tools.registers->isVisible());
    QCOMPARE(listLines(tools.registers->m_list), QStringList{"after closing"});
}

void ToolWindowsTest::listsKeepTheOrderAdded() {
    QWidget owner;
    const ToolWindowSet tools = ToolWindowSet::create(&owner);
    ToolWindowDelivery delivery(tools);
    const QStringList lines{"b", "a", "c", "  ", "a"};
    const QList<QPair<ToolList, QListWidget*>> lists{
        {ToolList::Registers, tools.registers->m_list},
        {ToolList::PipelineRegisters, tools.pipelineRegisters->m_list},
        {ToolList::DataMemoryWords, tools.dataMemory->m_wordList},
        {ToolList::EventManager, tools.eventManager->m_list},
        {ToolList::InstructionMemory, tools.instructionMemory->m_list},
    };
    for (const auto& [list, widget] : lists) {
        for (const QString& line : lines) delivery.addLine(list, line.toStdString());
        QCOMPARE(listLines(widget), lines);
    }
    // Resetting one list leaves the others alone.
    delivery.resetList(ToolList::EventManager);
    QVERIFY(listLines(tools.eventManager->m_list).isEmpty());
    QCOMPARE(listLines(tools.instructionMemory->m_list), lines);
    // The run's event list replaces the whole list, in the order given, once
    // it is flushed to the window; the latest list wins, and a reset drops a
    // list not yet shown.
    const std::string_view events[] = {"Instruction Memory ,2", "IFID ,1"};
    const std::string_view older[] = {"ALU ,7"};
    delivery.setEventList(older);
    delivery.setEventList(events);
    QVERIFY(listLines(tools.eventManager->m_list).isEmpty());
    delivery.flushEventList();
    QCOMPARE(listLines(tools.eventManager->m_list), (QStringList{"Instruction Memory ,2", "IFID ,1"}));
    delivery.setEventList({});
    delivery.flushEventList();
    QVERIFY(listLines(tools.eventManager->m_list).isEmpty());
    delivery.setEventList(events);
    delivery.resetList(ToolList::EventManager);
    delivery.flushEventList();
    QVERIFY(listLines(tools.eventManager->m_list).isEmpty());
}

void ToolWindowsTest::charFormatShowsBytes() {
    QWidget owner;
    const ToolWindowSet tools = ToolWindowSet::create(&owner);
    ToolWindowDelivery delivery(tools);
    delivery.appendCharFormat(std::string_view("AB\0C\r", 5));
    delivery.appendCharFormat("\nD\xe9");
    // Zero bytes add nothing; a CR LF pair is a line break, even split.
    QCOMPARE(tools.dataMemory->charFormatBytes(), QByteArray("ABC\r\nD\xe9"));
    // Shown as the page and velatrix-cli show it: a byte past ASCII as a dot.
    QCOMPARE(tools.dataMemory->m_charFormat->toPlainText(), QStringLiteral("ABC\nD."));
    delivery.clearCharFormat();
    QVERIFY(tools.dataMemory->charFormatBytes().isEmpty());
    QVERIFY(tools.dataMemory->m_charFormat->toPlainText().isEmpty());
}

void ToolWindowsTest::cyclesField() {
    QWidget owner;
    const ToolWindowSet tools = ToolWindowSet::create(&owner);
    owner.show();  // a panel is visible when its owner is
    ToolWindowDelivery delivery(tools);
    QCOMPARE(tools.cyclesExecuted->m_edit->text(), QStringLiteral("0"));
    QVERIFY(tools.cyclesExecuted->m_edit->isReadOnly());
    delivery.setCyclesExecuted(4294967295u);
    QCOMPARE(tools.cyclesExecuted->m_edit->text(), QStringLiteral("4294967295"));
    QCOMPARE(tools.cyclesExecuted->m_cyclesExecuted, 4294967295u);
    // Enter reads the field back, which always succeeds on its digits.
    tools.cyclesExecuted->showNormalWindow();
    tools.cyclesExecuted->m_cyclesExecuted = 0;
    QTest::keyClick(tools.cyclesExecuted, Qt::Key_Enter);
    QCOMPARE(tools.cyclesExecuted->m_cyclesExecuted, 4294967295u);
    QVERIFY(!tools.cyclesExecuted->isVisible());
}

}  // namespace velatrix::app::test
