/*
 * Drives the processor info, execute and about dialogs through their own widgets: text goes into
 * the line edits, a button gets a simulated click, and the result, the members, the focus and the
 * recorded messages are compared. Input checks are table-driven, with Qt Test running each `_data`
 * function first and then the matching test once per row. A row with an empty message expects
 * acceptance; otherwise the message must match word for word. Tests that can provoke a message
 * hold a ScopedRecorder, whose recorder is then read for what the dialog reported.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "TestClasses.h"
#include "app/DialogUnits.h"
#include "app/Dialogs.h"

namespace velatrix::app::test {

namespace {

// Expected for text that doesn't read as an unsigned number at all: letters, a minus sign,
// nothing, or too many digits. A number that reads but lies outside the limits gets the range text
// instead.
const QString kPositive = QStringLiteral("Please enter a positive integer.");

// The first arg() fills %1 and the second %2, so range(0, 100) gives "Please enter an integer
// between 0 and 100."
QString range(int low, int high) { return QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high); }

}  // namespace

void DialogsTest::processorInfoOk_data() {
    QTest::addColumn<QString>("cycles");
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::addColumn<int>("badField");     // 1001 or 1002 when refused
    // The lower limits differ: cycles may be 0, while ns starts at 1, as the "ns 0" row shows.
    QTest::newRow("0 and 1") << "0" << "1" << QString() << 0;
    QTest::newRow("100 and 100") << "100" << "100" << QString() << 0;
    QTest::newRow("blanks around") << " 7 " << "9" << QString() << 0;
    QTest::newRow("cycles 101") << "101" << "5" << range(0, 100) << 1001;
    QTest::newRow("ns 0") << "5" << "0" << range(1, 100) << 1002;
    QTest::newRow("ns 101") << "5" << "101" << range(1, 100) << 1002;
    QTest::newRow("minus sign") << "-3" << "5" << kPositive << 1001;
    QTest::newRow("letters") << "abc" << "5" << kPositive << 1001;
    QTest::newRow("empty") << "" << "5" << kPositive << 1001;
    QTest::newRow("ns letters") << "5" << "x1" << kPositive << 1002;
    // 4294967296 is 2^32, one more than a 32-bit unsigned can hold, so it counts as unreadable and
    // not as out of range.
    QTest::newRow("too big for 32 bits") << "4294967296" << "5" << kPositive << 1001;
    // Both fields are bad here, yet only the complaint about cycles is expected, which pins the
    // order of the checks.
    QTest::newRow("cycles looked at first") << "101" << "abc" << range(0, 100) << 1001;
}

void DialogsTest::processorInfoOk() {
    QFETCH(QString, cycles);
    QFETCH(QString, ns);
    QFETCH(QString, message);
    QFETCH(int, badField);
    ScopedRecorder scoped;
    CProcessorInfoDlg dlg;
    // The members are set before show() because the fields take their text from them on opening.
    // The 5s also serve as the known values that a refusal must leave in place.
    dlg.m_cyclesPerFF = 5;
    dlg.m_nsPerCycle = 5;
    dlg.show();
    dlg.m_cyclesPerFFEdit->setText(cycles);
    dlg.m_nsPerCycleEdit->setText(ns);
    QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);

    if (message.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        QVERIFY(scoped.recorder.messages.isEmpty());
        // The expected value is trimmed first, so " 7 " must be stored as 7.
        QCOMPARE(dlg.m_cyclesPerFF, cycles.trimmed().toUInt());
        QCOMPARE(dlg.m_nsPerCycle, ns.trimmed().toUInt());
        return;
    }
    // Exactly one message; the dialog stays open with both members as they
    // were, and the offending field has the focus with its text selected.
    QCOMPARE(scoped.recorder.messages.size(), 1);
    // first() needs a non-empty list; the size comparison above leaves the test on failure, so
    // this line isn't reached without a message.
    QCOMPARE(scoped.recorder.messages.first().kind, RecordingMessageService::Kind::Exclamation);
    QCOMPARE(scoped.recorder.messages.first().text, message);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.m_cyclesPerFF, 5u);
    QCOMPARE(dlg.m_nsPerCycle, 5u);
    // Accepted rows carry 0 in badField but have already returned, so only 1001 and 1002 get here.
    QLineEdit* field = badField == 1001 ? dlg.m_cyclesPerFFEdit : dlg.m_nsPerCycleEdit;
    // QDialog's focusWidget() gives the child that last took focus within the dialog, so the check
    // doesn't depend on the window being active.
    QCOMPARE(dlg.focusWidget(), field);
    QCOMPARE(field->selectedText(), field->text());
}

void DialogsTest::processorInfoRunLimit_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::newRow("1") << "1" << QString();
    QTest::newRow("1000000") << "1000000" << QString();
    QTest::newRow("0") << "0" << range(1, 1000000);
    QTest::newRow("1000001") << "1000001" << range(1, 1000000);
    QTest::newRow("letters") << "many" << kPositive;
}

void DialogsTest::processorInfoRunLimit() {
    QFETCH(QString, limit);
    QFETCH(QString, message);
    ScopedRecorder scoped;
    CProcessorInfoDlg dlg;
    dlg.m_cyclesPerFF = 5;
    dlg.m_nsPerCycle = 5;
    // 777 is inside the limits and matches no row, so it can only still be there after a refusal
    // if nothing was stored.
    dlg.m_runLimit = 777;
    dlg.show();
    QCOMPARE(dlg.m_runLimitEdit->text(), QStringLiteral("777"));
    dlg.m_runLimitEdit->setText(limit);
    QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    if (message.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_runLimit, limit.toUInt());
        return;
    }
    // Comparing with a one-element list checks the number of exclamations as well as the text.
    QCOMPARE(scoped.recorder.texts(RecordingMessageService::Kind::Exclamation), QStringList{message});
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.m_runLimit, 777u);
    QCOMPARE(dlg.focusWidget(), dlg.m_runLimitEdit);
    // The field sits inside the dialog's unchanged size, above the buttons.
    QVERIFY(dlg.rect().contains(dlg.m_runLimitEdit->geometry()));
    // y grows downwards, so a field above the button has the smaller bottom value.
    QVERIFY(dlg.m_runLimitEdit->geometry().bottom() < dlg.m_okButton->geometry().top());
}

void DialogsTest::processorInfoOpensWithMembers() {
    CProcessorInfoDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Processor Info"));
    dlg.m_cyclesPerFF = 7;
    dlg.m_nsPerCycle = 9;
    dlg.show();
    QCOMPARE(dlg.m_cyclesPerFFEdit->text(), QStringLiteral("7"));
    QCOMPARE(dlg.m_nsPerCycleEdit->text(), QStringLiteral("9"));
    QStringList labels;
    // findChildren() searches the whole widget tree; the checks use contains(), so the order of
    // the labels doesn't matter.
    for (const QLabel* label : dlg.findChildren<QLabel*>()) labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("Cycles/FF")));
    QVERIFY(labels.contains(QStringLiteral("NS per cycle")));
}

void DialogsTest::processorInfoCancelChangesNothing() {
    ScopedRecorder scoped;
    CProcessorInfoDlg dlg;
    dlg.m_cyclesPerFF = 5;
    dlg.m_nsPerCycle = 5;
    dlg.show();
    // "abc" would be refused by OK and 50 would be accepted, so Cancel has to skip both the
    // checking and the storing.
    dlg.m_cyclesPerFFEdit->setText(QStringLiteral("abc"));
    dlg.m_nsPerCycleEdit->setText(QStringLiteral("50"));
    QTest::mouseClick(dlg.m_cancelButton, Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
    QVERIFY(scoped.recorder.messages.isEmpty());
    QCOMPARE(dlg.m_cyclesPerFF, 5u);
    QCOMPARE(dlg.m_nsPerCycle, 5u);
}

// Where the simulated clock has room for fewer cycles, the dialog says so
// and refuses more, before anything runs.
void DialogsTest::executeDialogRangeFollowsTheClock() {
    ScopedRecorder scoped;
    CExecuteDlg dlg;
    dlg.setMaxCycles(1234);
    QCOMPARE(dlg.m_rangeLabel->text(), QStringLiteral("From 1 to 1234 cycles (the clock's range)."));
    dlg.show();
    dlg.m_cyclesEdit->setText(QStringLiteral("1235"));
    QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    QVERIFY(dlg.isVisible());
    QCOMPARE(scoped.recorder.texts(RecordingMessageService::Kind::Exclamation),
             QStringList{QStringLiteral("Please enter an integer between 1 and 1234.")});
    // The same dialog is used again after its refusal, and 1234 itself must pass because the limit
    // is inclusive.
    dlg.m_cyclesEdit->setText(QStringLiteral("1234"));
    QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void DialogsTest::executeDialogRange_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("1") << "1" << QString();
    QTest::newRow("1000000") << "1000000" << QString();
    QTest::newRow("0") << "0" << range(1, 1000000);
    QTest::newRow("1000001") << "1000001" << range(1, 1000000);
    QTest::newRow("minus") << "-1" << kPositive;
}

void DialogsTest::executeDialogRange() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    ScopedRecorder scoped;
    CExecuteDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Execute"));
    // The range is there to read before a number goes past it.
    QCOMPARE(dlg.m_rangeLabel->text(), QStringLiteral("From 1 to 1000000 cycles."));
    dlg.show();
    dlg.m_cyclesEdit->setText(text);
    QTest::mouseClick(dlg.m_okButton, Qt::LeftButton);
    if (message.isEmpty()) {
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_cycles, text.toUInt());
        QVERIFY(scoped.recorder.messages.isEmpty());
    } else {
        QVERIFY(dlg.isVisible());
        QCOMPARE(scoped.recorder.texts(RecordingMessageService::Kind::Exclamation), QStringList{message});
        // The test never sets m_cycles, so 1 is the value the dialog starts with, and a refusal
        // must keep it.
        QCOMPARE(dlg.m_cycles, 1u);
    }
}

void DialogsTest::aboutBox() {
    CAboutDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("About Velatrix"));
    QStringList labels;
    for (const QLabel* label : dlg.findChildren<QLabel*>()) labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("Velatrix Version 1.0")));
    dlg.show();
    // The button is looked up by object name, so renaming it in the dialog breaks this test.
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("IDOK")), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
}

void DialogsTest::sizesInDialogUnits() {
    // The units must be built from the font the dialogs use, or the sizes below won't agree.
    const DialogUnits units(dialogFont());
    QVERIFY(units.baseWidth() > 0);
    QVERIFY(units.baseHeight() > 0);
    // A horizontal unit is a quarter of the average character width, a
    // vertical one an eighth of the character height.
    QCOMPARE(units.x(4), units.baseWidth());
    QCOMPARE(units.y(8), units.baseHeight());
    CProcessorInfoDlg info;
    // The dialogs aren't shown here, so construction alone must give them their size. With a base
    // width of 6, for example, 226 units are 226 * 6 / 4 = 339 pixels.
    QCOMPARE(info.size(), units.size(226, 83));
    CExecuteDlg execute;
    QCOMPARE(execute.size(), units.size(150, 62));
}

}  // namespace velatrix::app::test
