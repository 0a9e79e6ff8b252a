// The desktop program's tests: one Qt Test class per area, each run as its
// own CTest test (`test_app ClassName`). The settings go to a scratch folder,
// never to the user's own.

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "TestClasses.h"

// Runs the one class named as the first argument or, if that is missing or not in the table, the
// whole table. Test mode is set before the application object exists, so standard locations
// already point away from the user's own while it starts.
int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) return 1;
    // Both formats are redirected before a test object is made, because setPath has no effect on
    // QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    // Factories rather than objects, so a test is built only when its turn comes. A class left out
    // here runs neither by name nor in the full run.
    const std::map<std::string, std::function<std::unique_ptr<QObject>()>> classes{
        {"TextCodecTest", [] { return std::make_unique<velatrix::app::test::TextCodecTest>(); }},
        {"DialogsTest", [] { return std::make_unique<velatrix::app::test::DialogsTest>(); }},
        {"ToolWindowsTest", [] { return std::make_unique<velatrix::app::test::ToolWindowsTest>(); }},
        {"SimulatorCommandsTest", [] { return std::make_unique<velatrix::app::test::SimulatorCommandsTest>(); }},
        {"ShellTest", [] { return std::make_unique<velatrix::app::test::ShellTest>(); }},
        {"DocumentsTest", [] { return std::make_unique<velatrix::app::test::DocumentsTest>(); }},
        {"EditorTest", [] { return std::make_unique<velatrix::app::test::EditorTest>(); }},
        {"DatapathPanelTest", [] { return std::make_unique<velatrix::app::test::DatapathPanelTest>(); }},
        {"DebuggerTest", [] { return std::make_unique<velatrix::app::test::DebuggerTest>(); }},
        {"TimelineTest", [] { return std::make_unique<velatrix::app::test::TimelineTest>(); }},
        {"StatisticsPanelTest", [] { return std::make_unique<velatrix::app::test::StatisticsPanelTest>(); }},
        {"StageBadgesTest", [] { return std::make_unique<velatrix::app::test::StageBadgesTest>(); }},
        {"LooksTest", [] { return std::make_unique<velatrix::app::test::LooksTest>(); }},
        {"KeyboardTest", [] { return std::make_unique<velatrix::app::test::KeyboardTest>(); }},
        {"ChartPanelTest", [] { return std::make_unique<velatrix::app::test::ChartPanelTest>(); }},
        {"DatapathTextTest", [] { return std::make_unique<velatrix::app::test::DatapathTextTest>(); }},
        {"MachinesTest", [] { return std::make_unique<velatrix::app::test::MachinesTest>(); }},
    };
    // test_app [ClassName] [Qt Test options...]: without a class name, all.
    int status = 0;
    if (argc > 1 && classes.count(argv[1]) != 0) {
        const std::unique_ptr<QObject> test = classes.at(argv[1])();
        // Shifts the program name over the class name, which Qt Test would take for a test
        // function: "test_app EditorTest -v2" becomes "test_app -v2". The lookup above needs the
        // name, so it comes first.
        argv[1] = argv[0];
        return QTest::qExec(test.get(), argc - 1, argv + 1);
    }
    for (const auto& [name, make] : classes) {
        const std::unique_ptr<QObject> test = make();
        // Each result is a failure count. OR keeps the status nonzero after a failure, but the sum
        // is lost: 2 and 3 give 3.
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return status;
}
