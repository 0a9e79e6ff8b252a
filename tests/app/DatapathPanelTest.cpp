// The Datapath panel: opened from the View menu, it follows the document's
// machine nanosecond by nanosecond with the facts the core's watcher and the
// Event Manager give; play runs nanoseconds on a timer; the exports write.

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <QXmlStreamReader>
#include <map>
#include <string>

#include "AppFixture.h"
#include "datapath/Machines.h"
#include "TestClasses.h"
#include "app/DatapathWindow.h"
#include "app/ToolWindows.h"
#include "kernel/Processor.h"
#include "trace/PipelineChart.h"

namespace velatrix::app::test {

namespace {

// The application with the forwarding program loaded, its window at the
// size of a 1366 x 768 screen.
struct LoadedApp {
    LoadedApp() {
        QSettings settings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Velatrix"));
        settings.remove(QStringLiteral("Settings/Layout"));
        f.frame().showNormal();
        f.frame().resize(1366, 738);
        typeLines(f.view(), kForwardingProgram);
        f.trigger(ID_ASSEMBLE);
        f.trigger(ID_LOAD_PROGRAM);
    }
    CDatapathPanel* open() {
        f.trigger(ID_VIEW_DATAPATH);
        return f.tools().datapath;
    }
    AppFixture f;
};

// (component, due time) pairs, from the Event Manager's lines "NAME ,t".
std::multimap<std::string, int> eventManagerEntries(const ToolWindowSet& tools) {
    std::multimap<std::string, int> entries;
    for (const QString& line : listLines(tools.eventManager->m_list)) {
        const qsizetype comma = line.lastIndexOf(QStringLiteral(" ,"));
        entries.emplace(line.left(comma).toStdString(), line.mid(comma + 2).toInt());
    }
    return entries;
}

}  // namespace

void DatapathPanelTest::opensFittedAndCostsNothingHidden() {
    LoadedApp app;
    CMainFrame& frame = app.f.frame();
    QAction* open = frame.action(ID_VIEW_DATAPATH);
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    QMenu* view = nullptr;
    for (QAction* menu : frame.menuBar()->actions())
        if (menu->text() == QStringLiteral("&View")) view = menu->menu();
    QVERIFY(view != nullptr && view->actions().contains(open));
    CDatapathPanel* panel = app.f.tools().datapath;
    QVERIFY(!panel->isVisible());  // hidden by default
    QVERIFY(!app.f.view()->datapathWatched());

    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QTest::keyClick(&frame, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->source(), app.f.view());
    QVERIFY(app.f.view()->datapathWatched());
    // The whole schematic fits in the view, at a readable size on this screen.
    CDatapathWnd* wnd = panel->view();
    QTRY_VERIFY(wnd->width() > 900);
    const QPointF topLeft = wnd->toWidget(QPointF(0, 0));
    const QPointF bottomRight =
        wnd->toWidget(QPointF(wnd->schematic()->width, wnd->schematic()->height));
    QVERIFY(topLeft.x() >= 0 && topLeft.y() >= 0);
    QVERIFY(bottomRight.x() <= wnd->width() && bottomRight.y() <= wnd->height());
    QVERIFY(bottomRight.x() - topLeft.x() > wnd->width() * 0.9 || bottomRight.y() - topLeft.y() > wnd->height() * 0.9);

    // Closed, the run no longer tells it anything; opened again, it follows.
    panel->close();
    QTRY_VERIFY(!app.f.view()->datapathWatched());
    app.f.trigger(ID_EXECUTE_CYCLE);
    open->trigger();
    QVERIFY(app.f.view()->datapathWatched());
    QCOMPARE(wnd->frame()->cycle, 1u);
}

void DatapathPanelTest::nanosecondStepShowsTheWatchersFacts() {
    LoadedApp app;
    CDatapathPanel* panel = app.open();
    for (int k = 0; k < 4; ++k) app.f.trigger(ID_EXECUTE_CYCLE);
    const QRegion whole(panel->view()->rect());
    panel->stepAction()->trigger();

    // The same moment in a machine of its own: 4 cycles and a nanosecond, in
    // which the forwarding unit switches the ALU's operands.
    velatrix::Processor reference{velatrix::standardNetlist()};
    velatrix::PipelineChart chart;
    velatrix::trace::DatapathWatcher watcher(reference, chart);
    velatrix::ObserverList observers;
    observers.add(&chart);
    observers.add(&watcher);
    reference.setObserver(&observers);
    QCOMPARE(loadForwardingProgram(reference), 0);
    reference.run(4, 0);
    reference.runNanoseconds(1, 0);
    const velatrix::trace::DatapathFrame expected = watcher.frame(reference);

    const velatrix::trace::DatapathFrame* shown = panel->view()->frame();
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->timeNs, 21);
    QCOMPARE(shown->nanosecond, 1);
    QVERIFY(shown->outputs == expected.outputs);
    QVERIFY(shown->changed == expected.changed);
    QVERIFY(shown->due == expected.due);
    QCOMPARE(shown->stages[2].text, expected.stages[2].text);
    bool anyChanged = false;
    for (const std::uint32_t bits : shown->changed) anyChanged |= bits != 0;
    QVERIFY(anyChanged);
    // Only the wires and symbols that differ are repainted.
    QVERIFY(!panel->view()->lastDirtyRegion().isEmpty());
    QVERIFY(panel->view()->lastDirtyRegion() != whole);

    // The due marks are the Event Manager's entries.
    std::multimap<std::string, int> marks;
    for (const auto& box : panel->view()->schematic()->boxes)
        for (const std::int32_t t : shown->due[static_cast<std::size_t>(box.id)]) marks.emplace(box.name, t);
    QVERIFY(!marks.empty());
    QVERIFY(marks == eventManagerEntries(app.f.tools()));

    // A step on, then back: the panel shows that moment, nothing marked.
    panel->stepAction()->trigger();
    QCOMPARE(panel->view()->frame()->timeNs, 22);
    app.f.trigger(ID_STEP_BACK_NANOSECOND);
    QCOMPARE(panel->view()->frame()->timeNs, 21);
    QCOMPARE(panel->view()->frame()->nanosecond, 1);
    for (const std::uint32_t bits : panel->view()->frame()->changed) QCOMPARE(bits, 0u);
}

void DatapathPanelTest::stageHeadingsNameTheSourcesLabels() {
    // The branch at 24 is "ba end" in the source: its stage heading says so
    // in every stage it passes, as the chart's rows do, never "ba L24".
    LoadedApp app;
    CDatapathPanel* panel = app.open();
    int seen = 0;
    for (int k = 0; k < 12; ++k) {
        app.f.trigger(ID_EXECUTE_CYCLE);
        const velatrix::trace::DatapathFrame* shown = panel->view()->frame();
        QVERIFY(shown != nullptr);
        for (const velatrix::trace::StageInstruction& s : shown->stages) {
            if (s.kind != velatrix::trace::StageInstruction::Kind::Instruction || s.address != 24) continue;
            QCOMPARE(QString::fromStdString(s.text), QStringLiteral("ba end"));
            ++seen;
        }
    }
    QVERIFY(seen >= 5);
}

void DatapathPanelTest::playRunsNanosecondsUntilPaused() {
    LoadedApp app;
    CDatapathPanel* panel = app.open();
    CVelatrixView* view = app.f.view();
    panel->setRate(20);
    const std::int32_t start = view->processor().timeNs;
    panel->play();
    QVERIFY(panel->playing());
    QTRY_VERIFY(view->processor().timeNs >= start + 3);
    panel->pause();
    const std::int32_t paused = view->processor().timeNs;
    QTest::qWait(200);
    QCOMPARE(view->processor().timeNs, paused);
    QCOMPARE(panel->view()->frame()->timeNs, paused);

    // Another command ends the play.
    panel->play();
    app.f.trigger(ID_EXECUTE_CYCLE);
    QVERIFY(!panel->playing());
}

void DatapathPanelTest::exportsAndNumberFormat() {
    LoadedApp app;
    CDatapathPanel* panel = app.open();
    for (int k = 0; k < 4; ++k) app.f.trigger(ID_EXECUTE_CYCLE);
    CDatapathWnd* wnd = panel->view();
    const auto& nets = wnd->schematic()->nets;
    // A labelled wire with a value above 9, so that every format writes it apart.
    int net = -1;
    for (int n = 0; n < static_cast<int>(nets.size()) && net < 0; ++n) {
        const auto& x = nets[static_cast<std::size_t>(n)];
        if (wnd->netLabelShown(n) && wnd->frame()->value(x.from, x.slot) > 9) net = n;
    }
    QVERIFY(net >= 0);
    const std::int32_t value = wnd->frame()->value(nets[static_cast<std::size_t>(net)].from,
                                                   nets[static_cast<std::size_t>(net)].slot);
    const struct {
        int command;
        QString text;
    } formats[] = {
        {ID_FORMAT_HEXADECIMAL, QStringLiteral("0x") + QString::number(value, 16).toUpper()},
        {ID_FORMAT_UNSIGNED, QString::number(value)},
        {ID_FORMAT_BINARY, QStringLiteral("0b") + QString::number(value, 2)},
    };
    for (const auto& format : formats) {
        app.f.trigger(format.command);
        QCOMPARE(wnd->netValueText(net), format.text);
        QCOMPARE(wnd->lastDirtyRegion(), QRegion(wnd->rect()));
    }

    QTemporaryDir dir;
    QString error;
    const QString svg = dir.filePath(QStringLiteral("datapath.svg"));
    QVERIFY2(wnd->exportSvg(svg, &error), qPrintable(error));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int paths = 0;
    bool valueFound = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QStringLiteral("path")) continue;
        ++paths;
        const auto attributes = xml.attributes();
        if (attributes.value(QStringLiteral("data-from")).toString().toStdString() ==
                wnd->schematic()->boxes[static_cast<std::size_t>(nets[static_cast<std::size_t>(net)].from)].name &&
            attributes.value(QStringLiteral("data-slot")).toInt() == nets[static_cast<std::size_t>(net)].slot)
            valueFound = attributes.value(QStringLiteral("data-value")) == formats[2].text;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(paths >= static_cast<int>(nets.size()));
    QVERIFY(valueFound);

    const QString png = dir.filePath(QStringLiteral("datapath.png"));
    QVERIFY2(wnd->exportPng(png, &error), qPrintable(error));
    QCOMPARE(QImage(png).size(), wnd->size() * wnd->devicePixelRatio());

    // A folder that does not exist: both fail and say which file.
    for (const QString& name : {QStringLiteral("none/datapath.svg"), QStringLiteral("none/datapath.png")}) {
        error.clear();
        const QString bad = dir.filePath(name);
        QVERIFY(!(name.endsWith(QStringLiteral(".svg")) ? wnd->exportSvg(bad, &error) : wnd->exportPng(bad, &error)));
        QVERIFY2(error.contains(bad), qPrintable(error));
    }
    // A picture, like every other file, is written whole or not at all: in a
    // folder that takes no new file, the old picture stays as it was.
    {
        QTemporaryDir full;
        const QString old = full.filePath(QStringLiteral("datapath.png"));
        QVERIFY(writeFile(old, "an older picture"));
        QVERIFY(QFile::setPermissions(full.path(), QFile::ReadOwner | QFile::ExeOwner));
        {
            const ScopedOwnerPermissionsOnly ordinaryUser;
            error.clear();
            QVERIFY(!wnd->exportPng(old, &error));
            QVERIFY2(error.contains(QStringLiteral("Permission denied")), qPrintable(error));
        }
        QVERIFY(QFile::setPermissions(full.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(readFile(old), QByteArray("an older picture"));
    }

    // The panel's own buttons ask for the file through the message service,
    // suggesting a name, and say what went wrong there too.
    RecordingMessageService& service = app.f.scoped.recorder;
    auto button = [&](const QString& text) {
        for (QAction* action : panel->findChild<QToolBar*>(QStringLiteral("DatapathToolBar"))->actions()) {
            if (action->text() == text) return action;
        }
        return static_cast<QAction*>(nullptr);
    };
    QAction* exportSvg = button(QStringLiteral("Export SVG..."));
    QVERIFY(exportSvg != nullptr);
    service.exportFile = dir.filePath(QStringLiteral("from-panel.svg"));
    exportSvg->trigger();
    QCOMPARE(service.exportRequests.size(), 1);
    QCOMPARE(service.exportRequests.last().second, QStringLiteral("datapath.svg"));
    QVERIFY(QFileInfo(service.exportFile).size() > 0);
    service.exportFile = dir.filePath(QStringLiteral("none/from-panel.svg"));
    exportSvg->trigger();
    QCOMPARE(service.texts(RecordingMessageService::Kind::Exclamation).size(), 1);
    QVERIFY(service.texts(RecordingMessageService::Kind::Exclamation).first().contains(service.exportFile));
    service.exportFile.clear();  // cancelled
    exportSvg->trigger();
    QCOMPARE(service.exportRequests.size(), 3);
    QCOMPARE(service.texts(RecordingMessageService::Kind::Exclamation).size(), 1);
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

// Play becoming Pause moves none of the panel's buttons.
void DatapathPanelTest::buttonsStayPutWhilePlaying() {
    LoadedApp app;
    CDatapathPanel* panel = app.open();
    QTRY_VERIFY(panel->isVisible());
    auto* bar = panel->findChild<QToolBar*>(QStringLiteral("DatapathToolBar"));
    QVERIFY(bar != nullptr);
    const auto places = [bar] {
        QList<QRect> rects;
        for (QAction* action : bar->actions())
            if (QWidget* widget = bar->widgetForAction(action); widget != nullptr && widget->isVisible())
                rects.append(widget->geometry());
        return rects;
    };
    QCoreApplication::processEvents();
    const QList<QRect> paused = places();
    QVERIFY(paused.size() >= 7);
    panel->play();
    QCOMPARE(panel->playAction()->text(), QStringLiteral("Pause"));
    QCoreApplication::processEvents();
    QCOMPARE(places(), paused);
    panel->pause();
    QCOMPARE(panel->playAction()->text(), QStringLiteral("Play"));
    QCoreApplication::processEvents();
    QCOMPARE(places(), paused);
    // The width fits the wider text in the panel's font.
    const QWidget* button = bar->widgetForAction(panel->playAction());
    QVERIFY(button->width() > button->fontMetrics().horizontalAdvance(QStringLiteral("Pause")));
}

}  // namespace velatrix::app::test

namespace velatrix::app::test {

// Taken up, the Pipeline layout zooms the schematic in far enough to read
// the run: a nanosecond into a cycle the values on the wires and in the
// pipeline registers in sight are written, not only the component names.
void DatapathPanelTest::pipelineLayoutWritesTheValuesInSight() {
    LoadedApp app;
    for (int k = 0; k < 4; ++k) app.f.trigger(ID_EXECUTE_CYCLE);
    app.f.trigger(ID_LAYOUT_PIPELINE);
    CDatapathPanel* panel = app.f.tools().datapath;
    QTRY_VERIFY(panel->isVisible());
    CDatapathWnd* wnd = panel->view();
    QTRY_VERIFY(wnd->zoom() * velatrix::schematic::kNameFontSize >= CDatapathWnd::kMinTextPixels);
    QTest::qWait(50);  // the layout's zoom is set once it is laid out
    panel->stepAction()->trigger();
    QCOMPARE(wnd->frame()->nanosecond, 1);
    wnd->grab();

    using Kind = CDatapathWnd::DrawnText::Kind;
    const auto drawn = [&](Kind kind, const QString& text, QPointF near) {
        for (const auto& t : wnd->textsDrawn())
            if (t.kind == kind && t.text == text && t.rect.adjusted(-2, -2, 2, 2).contains(near)) return true;
        return false;
    };
    const QRectF inside = QRectF(wnd->rect()).adjusted(40, 40, -40, -40);
    const auto& s = *wnd->schematic();
    int wires = 0;
    for (int n = 0; n < static_cast<int>(s.nets.size()); ++n) {
        const auto& net = s.nets[static_cast<std::size_t>(n)];
        if (!wnd->netLabelShown(n)) continue;
        const QPointF at = wnd->toWidget(QPointF(net.label->at.x, net.label->at.y));
        if (!inside.contains(at)) continue;
        ++wires;
        QVERIFY2(drawn(Kind::WireValue, wnd->netLabelText(n), at + QPointF(1, -1)),
                 qPrintable(QStringLiteral("%1 output %2 = %3")
                                .arg(QString::fromStdString(s.boxes[static_cast<std::size_t>(net.from)].name))
                                .arg(net.slot)
                                .arg(wnd->netLabelText(n))));
    }
    QVERIFY2(wires >= 3, qPrintable(QString::number(wires)));  // the ALU's operands and its result
    int registerValues = 0;
    for (const auto& t : wnd->textsDrawn()) registerValues += t.kind == Kind::Value;
    QVERIFY(registerValues > 0);
    for (const auto& t : wnd->textsDrawn()) QVERIFY(t.pixels >= CDatapathWnd::kMinTextPixels - 1e-9);
    app.f.trigger(ID_LAYOUT_EDITING);
}

}  // namespace velatrix::app::test
