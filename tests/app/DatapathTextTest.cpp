// The schematic's texts at every zoom: none smaller than the smallest the
// view draws, stage headings and due tags clear of each other, long binary
// values in hex where they have no room.

#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "AppFixture.h"
#include "datapath/Machines.h"
#include "TestClasses.h"
#include "app/DatapathWindow.h"
#include "kernel/Processor.h"
#include "trace/DatapathFrame.h"
#include "trace/PipelineChart.h"

namespace velatrix::app::test {

namespace {

using Kind = CDatapathWnd::DrawnText::Kind;

// The forwarding program part-way through its seventh cycle (events
// pending: due tags), drawn in a window of its own.
struct Schematic {
    explicit Schematic(int nanoseconds = 2) : watcher(processor, chart) {
        observers.add(&chart);
        observers.add(&watcher);
        processor.setObserver(&observers);
        ok = loadForwardingProgram(processor) == 0;
        processor.run(6, 0);
        processor.runNanoseconds(nanoseconds, 0);
        drawing = std::make_unique<velatrix::schematic::Schematic>(velatrix::schematic::buildSchematic(processor));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    // Shown at w x h, fitted, then zoomed by `zoom`; painted whole.
    void show(int w, int h, double zoom, velatrix::NumberFormat format) {
        window.resize(w, h);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setSchematic(drawing.get());
        view->setFrame(watcher.frame(processor), format);
        view->fitToWindow();
        if (zoom != 1.0) view->zoomBy(zoom);
        view->grab();
    }
    std::vector<CDatapathWnd::DrawnText> texts(Kind kind) const {
        std::vector<CDatapathWnd::DrawnText> found;
        for (const auto& t : view->textsDrawn())
            if (t.kind == kind) found.push_back(t);
        return found;
    }

    bool ok = false;
    velatrix::Processor processor{velatrix::standardNetlist()};
    velatrix::PipelineChart chart;
    velatrix::trace::DatapathWatcher watcher;
    velatrix::ObserverList observers;
    std::unique_ptr<velatrix::schematic::Schematic> drawing;
    QWidget window;
    CDatapathWnd* view = new CDatapathWnd;
};

}  // namespace

void DatapathTextTest::noTextBelowTheMinimum_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("zoom");
    // The panel floating over a 1366 x 768 screen, docked under the
    // documents there, and zoomed in.
    QTest::newRow("floating, fit") << 1250 << 580 << 1.0;
    QTest::newRow("docked, fit") << 700 << 150 << 1.0;
    QTest::newRow("floating, zoomed 2x") << 1250 << 580 << 2.0;
    QTest::newRow("floating, zoomed 4x") << 1250 << 580 << 4.0;
    QTest::newRow("docked, zoomed 8x") << 700 << 150 << 8.0;
}

// Whatever the zoom: no text smaller than the minimum; a heading per stage,
// starting with its name, none over another; the due tags clear of each
// other. Zoomed in far enough, the names come back.
void DatapathTextTest::noTextBelowTheMinimum() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, zoom);
    Schematic s;
    QVERIFY(s.ok);
    s.show(width, height, zoom, velatrix::NumberFormat::Binary);
    QVERIFY(!s.view->textsDrawn().empty());
    for (const auto& t : s.view->textsDrawn())
        QVERIFY2(t.pixels >= CDatapathWnd::kMinTextPixels - 1e-9,
                 qPrintable(QStringLiteral("%1 at %2 px").arg(t.text).arg(t.pixels)));

    // In the stages' order, each starting with its stage's name (those of
    // bands out of view are not drawn).
    const auto headings = s.texts(Kind::Heading);
    if (zoom == 1.0) QCOMPARE(static_cast<int>(headings.size()), velatrix::schematic::kStageCount);
    QVERIFY(!headings.empty());
    std::size_t stage = 0;
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const auto nameOf = [&](std::size_t k) {
            return QString::fromLatin1(velatrix::schematic::stageName(s.drawing->stages[k].stage)) + QLatin1Char(' ');
        };
        while (stage < s.drawing->stages.size() && !(headings[i].text + QLatin1Char(' ')).startsWith(nameOf(stage)))
            ++stage;
        QVERIFY2(stage < s.drawing->stages.size(), qPrintable(headings[i].text));
        ++stage;
        QVERIFY2(headings[i].rect.right() <= s.view->width() + 0.5, qPrintable(headings[i].text));
        if (i > 0)
            QVERIFY2(headings[i - 1].rect.right() <= headings[i].rect.left() + 0.5,
                     qPrintable(headings[i - 1].text + QStringLiteral(" / ") + headings[i].text));
    }

    const auto tags = s.view->dueTags();
    QVERIFY(!tags.empty());
    for (std::size_t i = 0; i < tags.size(); ++i)
        for (std::size_t j = i + 1; j < tags.size(); ++j)
            QVERIFY2(!tags[i].rect.intersects(tags[j].rect),
                     qPrintable(QStringLiteral("%1 / %2").arg(QString::fromStdString(tags[i].text),
                                                               QString::fromStdString(tags[j].text))));
    for (const auto& t : s.texts(Kind::Due)) QVERIFY(t.text.startsWith(QStringLiteral("due ")));

    if (velatrix::schematic::kNameFontSize * s.view->zoom() >= CDatapathWnd::kMinTextPixels)
        QVERIFY(!s.texts(Kind::Name).empty());
    else
        QVERIFY(s.texts(Kind::Name).empty());
}

// Zoomed in so that values are written: in binary, a value beside a wire
// never runs past the room its wire has; where the binary would, it is in
// hex there, and still binary in the tooltip's text.
void DatapathTextTest::longBinaryValuesGiveWayToHex() {
    Schematic s;
    QVERIFY(s.ok);
    s.show(1250, 580, 3.0, velatrix::NumberFormat::Binary);
    const double scale = s.view->zoom();
    QVERIFY(velatrix::schematic::kValueFontSize * scale >= CDatapathWnd::kMinTextPixels);
    int hex = 0;
    const auto& nets = s.drawing->nets;
    for (int n = 0; n < static_cast<int>(nets.size()); ++n) {
        if (!s.view->netLabelShown(n)) continue;
        const QString shown = s.view->netLabelText(n);
        QVERIFY(velatrix::schematic::textWidth(shown.toStdString(), velatrix::schematic::kValueFontSize) <=
                nets[static_cast<std::size_t>(n)].label->width);
        QVERIFY(s.view->netValueText(n).startsWith(QStringLiteral("0b")));
        if (shown.startsWith(QStringLiteral("0x"))) ++hex;
    }
    QVERIFY(hex > 0);
    int drawnHex = 0;
    for (const auto& t : s.texts(Kind::WireValue)) drawnHex += t.text.startsWith(QStringLiteral("0x")) ? 1 : 0;
    QVERIFY(drawnHex > 0);
    // In hex everywhere, nothing changes format.
    s.view->setFrame(s.watcher.frame(s.processor), velatrix::NumberFormat::Hexadecimal);
    for (int n = 0; n < static_cast<int>(nets.size()); ++n)
        QCOMPARE(s.view->netLabelText(n), s.view->netValueText(n));
}

}  // namespace velatrix::app::test
