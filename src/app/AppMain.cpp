#include "app/AppMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <cstdio>

#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "app/MessageService.h"
#include "app/ExportFile.h"
#include "app/Screenshot.h"
#include "app/VelatrixApp.h"
#include "app/VelatrixDoc.h"
#include "app/VelatrixView.h"
#include "Version.h"

namespace velatrix::app {

namespace {

// Answers every message box with OK and echoes it, so an unattended run
// never waits.
class EchoMessageService final : public MessageService {
public:
    void notice(QWidget*, const QString& text) override { echo(text); }
    void exclamation(QWidget*, const QString& text) override { echo(text); }
    bool confirm(QWidget*, const QString& text) override {
        echo(text);
        return false;
    }
    QMessageBox::StandardButton askSaveChanges(QWidget*, const QString& text) override {
        echo(text);
        return QMessageBox::No;
    }
    QString openFileName(QWidget*) override { return {}; }
    QString saveFileName(QWidget*, const QString&) override { return {}; }

private:
    static void echo(const QString& text) { std::fprintf(stderr, "velatrix: %s\n", qPrintable(text)); }
};

// The main window at the size of a common laptop screen, its panels in the
// default layout.
void arrangeForPicture(CMainFrame& frame) {
    frame.showNormal();
    frame.setGeometry(0, 0, 1366, 740);
    frame.resetLayout();
}

// Whether Qt can open a window: a platform of its own choosing (-platform or
// QT_QPA_PLATFORM, such as offscreen) or an X11 or Wayland display. Without
// one Qt aborts with a message of its own, which says nothing of what to do.
bool hasDisplay(const QStringList& arguments) {
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const qsizetype named = arguments.indexOf(QStringLiteral("-platform"));
    if (named >= 0 && named + 1 < arguments.size()) platform = arguments.at(named + 1);
    const bool windowSystem = platform.isEmpty() || platform.startsWith(QStringLiteral("xcb")) ||
                              platform.startsWith(QStringLiteral("wayland"));
    if (!windowSystem) return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int runVelatrix(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Velatrix"));
    QApplication::setApplicationVersion(QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size())));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velatrix: a five-stage pipelined processor simulator"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Assembly source to open."),
                                 QStringLiteral("[file]"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the windows to <png> and quit."),
                                        QStringLiteral("png"));
    const QCommandLineOption demoCycles(QStringLiteral("demo-cycles"),
                                        QStringLiteral("Assemble, load and run <n> cycles first (a demonstration)."),
                                        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption copy(QStringLiteral("copy"),
                                  QStringLiteral("Open the file as an untitled copy: Save asks where to write it."));
    parser.addOption(screenshot);
    parser.addOption(demoCycles);
    parser.addOption(copy);
    // --version and --help need no window system: answered before
    // QApplication looks for a display, so that they work in a plain
    // terminal too (the help text wants an application object: one without
    // a window system). Command lines that this parser does not understand
    // (Qt's own options) go on to process() below.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    if (parser.parse(arguments)) {
        if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
        if (parser.isSet(QStringLiteral("help")) || arguments.contains(QStringLiteral("--help-all"))) {
            const QCoreApplication core(argc, argv);
            parser.process(arguments);  // prints the help and ends the program
        }
    }

    if (!hasDisplay(arguments)) {
        std::fprintf(stderr,
                     "velatrix: the desktop program needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set.\n"
                     "Without one, use velatrix-cli, which needs none: for example\n"
                     "  velatrix-cli run FILE --cycles 12 --format dec\n"
                     "(velatrix-cli --help lists its commands).\n");
        return 1;
    }

    QApplication application(argc, argv);
    parser.process(application);
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "velatrix: give at most one file to open\n");
        return 2;
    }
    bool cyclesOk = false;
    const uint cycles = parser.value(demoCycles).toUInt(&cyclesOk);
    if (!cyclesOk || cycles > 1000000) {
        std::fprintf(stderr, "velatrix: --demo-cycles wants a number from 0 to 1000000\n");
        return 2;
    }

    EchoMessageService echo;
    const QString picture = parser.value(screenshot);
    if (!picture.isEmpty()) setMessageService(&echo);

    CVelatrixApp app;
    if (!app.InitInstance(parser.positionalArguments(), parser.isSet(copy))) return 1;

    // The demonstration: with --screenshot, or alone with a number of cycles.
    if (!picture.isEmpty() || cycles > 0) {
        if (CVelatrixView* view = app.mainFrame()->activeView()) {
            view->OnAssemble();
            view->OnLoadProgram();
            view->runCycles(cycles);
            view->moveCursor(QTextCursor::Start);
        }
    }
    if (!picture.isEmpty()) {
        CMainFrame& frame = *app.mainFrame();
        arrangeForPicture(frame);
        QTimer::singleShot(800, &application, [&] {
            QList<QWidget*> windows{&frame};
            for (QDockWidget* panel : frame.panels()) {
                if (panel->isFloating()) windows.append(panel);
            }
            const QImage image = composeWindowsImage(windows);
            QString error;
            const bool saved = writeExportImage(picture, image, &error);
            if (!saved) std::fprintf(stderr, "velatrix: %s\n", qPrintable(error));
            // The listing made for the picture is not worth a question.
            for (CVelatrixDoc* doc : app.documents()) doc->setModifiedFlag(false);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    const int status = QApplication::exec();
    setMessageService(nullptr);
    return status;
}

}  // namespace velatrix::app
