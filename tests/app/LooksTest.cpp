// The program's looks: the colour table's contrast in both themes, the dark
// theme reaching every panel, the zoom of the panels' and editors' text, the
// layouts each kept as left.

#include <QDockWidget>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QMdiArea>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "AppFixture.h"
#include "TestClasses.h"
#include "app/AsmHighlighter.h"
#include "app/DatapathWindow.h"
#include "app/Dialogs.h"
#include "app/Palette.h"
#include "app/PipelineChartWindow.h"
#include "app/StatisticsWindow.h"
#include "app/Strings.h"
#include "app/TimelineWindow.h"
#include "app/VelatrixDoc.h"
#include "app/Zoom.h"
#include "datapath/Schematic.h"

namespace velatrix::app::test {

namespace {

void loadAndRun(AppFixture& f, int cycles) {
    typeLines(f.view(), kForwardingProgram);
    f.trigger(ID_ASSEMBLE);
    f.trigger(ID_LOAD_PROGRAM);
    f.view()->runCycles(cycles);
}

// The colour most of a widget's pixels have.
QColor dominantColour(QWidget* widget) {
    const QImage shot = widget->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) ++counts[shot.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// The painted panels and the editor, with what they show.
QList<QPair<const char*, QWidget*>> paintedWidgets(AppFixture& f) {
    return {{"chart", f.tools().pipelineChart->chart()->viewport()},
            {"timeline", f.tools().timeline->timeline()->viewport()},
            {"datapath", f.tools().datapath->findChild<CDatapathWnd*>()},
            {"editor", f.view()->viewport()},
            {"gutter", f.view()->lineNumberArea()}};
}

void openPanels(AppFixture& f) {
    f.frame().showNormal();
    f.frame().resize(1366, 738);
    f.trigger(ID_VIEW_PIPELINE_CHART);
    f.trigger(ID_VIEW_TIMELINE);
    f.trigger(ID_VIEW_DATAPATH);
    f.tools().timeline->raise();
}

}  // namespace

void LooksTest::cleanup() {
    QSettings(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kAppName)).clear();
    applyTheme(Theme::Desktop);
}

void LooksTest::coloursReadInBothThemes() {
    // Text at least 4.5:1 against what it is drawn on, marks 3:1, in the
    // light and the dark values alike; a fill no text is named for takes
    // the ordinary ink.
    const std::initializer_list<Colour> stages{Colour::StageIF, Colour::StageID, Colour::StageEX,
                                               Colour::StageMEM, Colour::StageWB, Colour::StallHeader};
    QStringList faults;
    const auto check = [&](const ColourEntry& e, Colour on, double least) {
        for (bool dark : {false, true}) {
            const double ratio = contrastRatio(colour(e.colour, dark), colour(on, dark));
            if (ratio < least)
                faults << QStringLiteral("%1 on %2 (%3): %4")
                              .arg(QString::fromLatin1(e.name), QString::fromLatin1(colourEntry(on).name),
                                   dark ? QStringLiteral("dark") : QStringLiteral("light"))
                              .arg(ratio, 0, 'f', 2);
        }
    };
    for (const ColourEntry& e : colourTable()) {
        switch (e.use) {
            case ColourUse::Text: check(e, e.on, 4.5); break;
            case ColourUse::Mark: check(e, e.on, 3.0); break;
            case ColourUse::TextOnStages:
                for (Colour stage : stages) check(e, stage, 4.5);
                break;
            case ColourUse::TextOnBadges:
                for (Colour badge : {Colour::BadgeIF, Colour::BadgeID, Colour::BadgeEX, Colour::BadgeMEM, Colour::BadgeWB})
                    check(e, badge, 4.5);
                break;
            case ColourUse::Fill: {
                bool named = false;
                for (const ColourEntry& text : colourTable()) named = named || (text.use == ColourUse::Text && text.on == e.colour);
                for (const ColourEntry& text : colourTable())
                    named = named || (text.use == ColourUse::TextOnBadges && e.colour >= Colour::BadgeIF && e.colour <= Colour::BadgeWB);
                if (!named && e.colour != Colour::Background && std::find(stages.begin(), stages.end(), e.colour) == stages.end())
                    check(colourEntry(Colour::Ink), e.colour, 4.5);
                break;
            }
            case ColourUse::Decoration: break;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The five stages are told apart by lightness or hue, and none is the
    // background.
    for (bool dark : {false, true}) {
        for (Colour a : stages) {
            QVERIFY(colour(a, dark) != colour(Colour::Background, dark));
            for (Colour b : stages)
                if (a < b && b != Colour::StallHeader) QVERIFY(colour(a, dark) != colour(b, dark));
        }
    }
    // The ratio itself: black on white is the largest, a colour on itself 1.
    QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
    QVERIFY(qAbs(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) - 4.54) < 0.01);
}

void LooksTest::darkThemeReachesEveryPanel() {
    {
        AppFixture f;
        loadAndRun(f, 12);
        openPanels(f);
        QVERIFY(f.frame().action(ID_VIEW_THEME_DESKTOP)->isChecked());
        for (const auto& [name, widget] : paintedWidgets(f)) {
            QVERIFY2(widget->isVisible(), name);
            QVERIFY2(dominantColour(widget).lightness() > 180, name);
        }
        // A theme is no edit: the text keeps its revision and stays saved.
        f.view()->GetDocument()->setModifiedFlag(false);
        const int revision = f.view()->document()->revision();
        const QColor lightMnemonic = colour(Colour::Mnemonic, false);
        f.trigger(ID_VIEW_THEME_DARK);
        QVERIFY(f.frame().action(ID_VIEW_THEME_DARK)->isChecked());
        QCoreApplication::processEvents();  // the new palette reaches the widgets
        QCOMPARE(f.view()->document()->revision(), revision);
        QVERIFY(!f.view()->GetDocument()->isModified());
        for (const auto& [name, widget] : paintedWidgets(f)) {
            QVERIFY2(isDarkPalette(widget->palette()), name);
            QVERIFY2(dominantColour(widget).lightness() < 70, name);
        }
        // The editor's text takes the dark colours.
        const AsmHighlighter* highlighter = AsmHighlighter::forDocument(f.view()->document());
        QVERIFY(highlighter->isDark());
        QCOMPARE(highlighter->format(AsmHighlighter::Role::Mnemonic).foreground().color(),
                 colour(Colour::Mnemonic, true));
        // The lines already coloured take the new colours: "add" on line 2.
        const QTextBlock add = f.view()->document()->findBlockByNumber(1);
        bool recoloured = false;
        for (const QTextLayout::FormatRange& range : add.layout()->formats()) {
            QVERIFY(range.format.foreground().color() != lightMnemonic);
            recoloured = recoloured || range.format.foreground().color() == colour(Colour::Mnemonic, true);
        }
        QVERIFY(recoloured);
    }
    // Kept for the next start; the desktop's colours come back on request.
    AppFixture again;
    QVERIFY(again.frame().action(ID_VIEW_THEME_DARK)->isChecked());
    QVERIFY(isDarkPalette(again.view()->palette()));
    again.trigger(ID_VIEW_THEME_DESKTOP);
    QCoreApplication::processEvents();
    QVERIFY(!isDarkPalette(again.view()->palette()));
    QVERIFY(!AsmHighlighter::forDocument(again.view()->document())->isDark());
}

void LooksTest::zoomScalesPanelsAndEditors() {
    const auto sizes = [](AppFixture& f) {
        QList<QPair<QString, qreal>> found;
        const auto add = [&](const QString& name, const QWidget* w) { found.append({name, w->font().pointSizeF()}); };
        add(QStringLiteral("editor"), f.view());
        for (QDockWidget* panel : f.frame().panels()) add(panel->objectName(), panel->widget());
        add(QStringLiteral("registers list"), f.tools().registers->m_list);
        add(QStringLiteral("chart"), f.tools().pipelineChart->chart());
        add(QStringLiteral("timeline"), f.tools().timeline->timeline());
        add(QStringLiteral("statistics"), f.tools().statistics->statistics());
        return found;
    };
    QList<QPair<QString, qreal>> usual;
    int usualRow = 0;
    {
        AppFixture f;
        QCOMPARE(f.frame().action(ID_VIEW_ZOOM_IN)->shortcuts(),
                 (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}));
        QCOMPARE(f.frame().action(ID_VIEW_ZOOM_OUT)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QCOMPARE(f.frame().action(ID_VIEW_ZOOM_RESET)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
        usual = sizes(f);
        usualRow = f.tools().pipelineChart->chart()->rowHeight();
        QCOMPARE(usualRow, CPipelineChartWnd::kRowHeight);
        f.trigger(ID_VIEW_ZOOM_IN);
        f.trigger(ID_VIEW_ZOOM_IN);
        f.trigger(ID_VIEW_ZOOM_IN);  // 150 %
        const QList<QPair<QString, qreal>> zoomed = sizes(f);
        for (int i = 0; i < usual.size(); ++i)
            QVERIFY2(qAbs(zoomed.at(i).second - usual.at(i).second * 1.5) < 0.01, qPrintable(zoomed.at(i).first));
        // The chart's rows grow with their text.
        QCOMPARE(f.tools().pipelineChart->chart()->rowHeight(), CPipelineChartWnd::kRowHeight * 3 / 2);
        QCOMPARE(f.tools().timeline->timeline()->rowHeight(), CTimelineWnd::kRowHeight * 3 / 2);
        // A window opened now is zoomed too.
        f.trigger(ID_WINDOW_NEW);
        QVERIFY(qAbs(f.view()->font().pointSizeF() - usual.first().second * 1.5) < 0.01);
    }
    {
        // Kept for the next start; Reset gives the usual sizes back.
        AppFixture again;
        QCOMPARE(again.frame().zoomPercent(), 150);
        const QList<QPair<QString, qreal>> kept = sizes(again);
        for (int i = 0; i < usual.size(); ++i)
            QVERIFY2(qAbs(kept.at(i).second - usual.at(i).second * 1.5) < 0.01, qPrintable(kept.at(i).first));
        again.trigger(ID_VIEW_ZOOM_RESET);
        QCOMPARE(sizes(again), usual);
        QCOMPARE(again.tools().pipelineChart->chart()->rowHeight(), usualRow);
        // Out and in stop at their ends.
        for (int i = 0; i < 20; ++i) again.trigger(ID_VIEW_ZOOM_OUT);
        QCOMPARE(again.frame().zoomPercent(), kZoomPercents[0]);
        QVERIFY(!again.frame().action(ID_VIEW_ZOOM_OUT)->isEnabled());
        for (int i = 0; i < 20; ++i) again.trigger(ID_VIEW_ZOOM_IN);
        QCOMPARE(again.frame().zoomPercent(), std::end(kZoomPercents)[-1]);
    }
}

// On a projector everything grows with View > Zoom: the datapath's names,
// values and stage headings, the status bar, the menus, the toolbar's
// buttons, the program's dialogs and a message box.
void LooksTest::zoomReachesTheFrameDialogsAndDatapath() {
    AppFixture f;
    openPanels(f);
    loadAndRun(f, 5);
    CDatapathWnd* datapath = f.tools().datapath->view();
    datapath->setZoom(10.0 / velatrix::schematic::kNameFontSize, QPointF());  // names 10 px high
    const auto largest = [&](CDatapathWnd::DrawnText::Kind kind) {
        datapath->grab();  // paints, and notes what it drew
        double pixels = 0;
        for (const CDatapathWnd::DrawnText& t : datapath->textsDrawn())
            if (t.kind == kind) pixels = std::max(pixels, t.pixels);
        return pixels;
    };
    using Kind = CDatapathWnd::DrawnText::Kind;
    const double heading = largest(Kind::Heading);
    const double name = largest(Kind::Name);
    QVERIFY(heading > 0 && name > 0);
    const qreal status = f.frame().statusBar()->font().pointSizeF();
    const qreal menu = f.frame().findChild<QMenu*>()->font().pointSizeF();
    const QSize icons = f.frame().toolBar()->iconSize();
    const QSize dialog = CProcessorInfoDlg(&f.frame()).size();

    f.frame().setZoomPercent(200);
    QCOMPARE(datapath->textZoom(), 2.0);
    QVERIFY2(largest(Kind::Heading) >= 2 * heading - 1, qPrintable(QString::number(largest(Kind::Heading))));
    QVERIFY2(largest(Kind::Name) >= 2 * name - 1, qPrintable(QString::number(largest(Kind::Name))));
    QCOMPARE(f.frame().statusBar()->font().pointSizeF(), 2 * status);
    QCOMPARE(f.frame().findChild<QMenu*>()->font().pointSizeF(), 2 * menu);
    QCOMPARE(f.frame().toolBar()->iconSize(), icons * 2);
    const QSize bigger = CProcessorInfoDlg(&f.frame()).size();
    QVERIFY2(bigger.width() >= dialog.width() * 18 / 10 && bigger.height() >= dialog.height() * 18 / 10,
             qPrintable(QStringLiteral("%1x%2").arg(bigger.width()).arg(bigger.height())));
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Velatrix"), QStringLiteral("A notice"), QMessageBox::Ok,
                    &f.frame());
    box.show();
    QCOMPARE(box.font().pointSizeF(), 2 * QApplication::font(&box).pointSizeF());
    box.close();

    f.frame().setZoomPercent(100);
    QCOMPARE(largest(Kind::Heading), heading);
    QCOMPARE(f.frame().statusBar()->font().pointSizeF(), status);
    QCOMPARE(CProcessorInfoDlg(&f.frame()).size(), dialog);
}

// "No of Cycles Executed" was cut at 200 % in the Editing layout: the panel
// asked for its 100 % width and its field kept its 100 % width. Zoomed, the
// panel asks for room for the whole label and a field for ten digits, and in
// the window of a 1366 x 768 screen it gets it.
void LooksTest::cyclesLabelFitsWhenZoomed() {
    AppFixture f;
    CMainFrame& frame = f.frame();
    frame.showNormal();
    frame.resize(1366, 738);
    QTRY_COMPARE(frame.size(), QSize(1366, 738));
    QCOMPARE(frame.currentLayout(), CMainFrame::Layout::Editing);
    CCyclesExecutedDlg* cycles = f.tools().cyclesExecuted;
    QLabel* label = nullptr;
    for (QLabel* l : cycles->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("No of Cycles Executed")) label = l;
    QVERIFY(label != nullptr);
    const QSize usual = cycles->widget()->sizeHint();
    for (const int percent : {200, 300, 100}) {
        frame.setZoomPercent(percent);
        const QFontMetrics fm(label->font());
        const int text = fm.horizontalAdvance(label->text());
        const int digits = fm.horizontalAdvance(QStringLiteral("4294967295"));
        QVERIFY2(cycles->widget()->sizeHint().width() >= text + digits,
                 qPrintable(QStringLiteral("%1 %: hint %2, text %3").arg(percent).arg(cycles->widget()->sizeHint().width()).arg(text)));
        QVERIFY(cycles->m_edit->width() >= digits);
        // Laid out: the whole label, the field beside it, both inside the panel.
        QTRY_VERIFY2(label->width() >= text && label->geometry().right() < cycles->m_edit->geometry().left() &&
                         cycles->m_edit->geometry().right() < cycles->widget()->width(),
                     qPrintable(QStringLiteral("%1 %: label %2 of %3 up to %4, field from %5 to %6 in %7")
                                    .arg(percent)
                                    .arg(label->width())
                                    .arg(text)
                                    .arg(label->geometry().right())
                                    .arg(cycles->m_edit->geometry().left())
                                    .arg(cycles->m_edit->geometry().right())
                                    .arg(cycles->widget()->width())));
        QVERIFY(label->isVisible() && !label->visibleRegion().isEmpty());
    }
    // At 100 % it is the window it always was.
    QCOMPARE(cycles->widget()->sizeHint(), usual);
}

// The toolbar's pictures are drawn at the size asked (sharp at 200 %), and
// what stands on the toolbar itself reads in both themes: the clock of
// Execute a cycle was navy on the dark toolbar (1.2:1).
void LooksTest::toolbarIconsReadInBothThemesAtEverySize() {
    AppFixture f;
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        applyTheme(theme);
        QCoreApplication::processEvents();
        const QColor toolbar = f.frame().toolBar()->palette().color(QPalette::Window);
        QCOMPARE(toolbar.lightness() < 128, theme == Theme::Dark);
        for (const QAction* button : f.frame().toolBar()->actions()) {
            if (button->isSeparator()) continue;
            for (const QSize size : {QSize(16, 15), QSize(32, 30), QSize(48, 45)}) {
                const QImage picture = button->icon().pixmap(size).toImage();
                QCOMPARE(picture.size(), size);
                // The stroke that stands out most from the toolbar.
                double best = 1;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x) {
                        const QColor c = picture.pixelColor(x, y);
                        if (c.alpha() > 200) best = std::max(best, contrastRatio(c, toolbar));
                    }
                QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1 at %2 px: %3")
                                                     .arg(button->text())
                                                     .arg(size.width())
                                                     .arg(best)));
            }
        }
        // Zoomed, the bigger picture is drawn anew, not blown up from the
        // small one: its lines are twice as thick, in the stroke's own colour
        // only (no blur between it and the ground).
        const auto strokes = [&](QSize size, QSet<QRgb>* colours) {
            const QImage picture = f.frame().action(ID_EXECUTE_CYCLE)->icon().pixmap(size).toImage();
            int opaque = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (qAlpha(picture.pixel(x, y)) > 0) {
                        ++opaque;
                        colours->insert(picture.pixel(x, y));
                    }
            return opaque;
        };
        QSet<QRgb> smallColours, largeColours;
        const int small = strokes(QSize(16, 15), &smallColours);
        const int large = strokes(QSize(32, 30), &largeColours);
        QVERIFY2(large >= small * 7 / 2, qPrintable(QStringLiteral("%1 %2").arg(small).arg(large)));
        QCOMPARE(largeColours, smallColours);
    }
}

void LooksTest::layoutsAreKeptAsLeft() {
    {
        AppFixture f;
        loadAndRun(f, 12);
        CMainFrame& frame = f.frame();
        frame.showNormal();
        frame.resize(1366, 738);  // a 1366 x 768 screen, less the window's caption
        QTRY_COMPARE(frame.size(), QSize(1366, 738));
        QCOMPARE(frame.currentLayout(), CMainFrame::Layout::Editing);
        QVERIFY(frame.action(ID_LAYOUT_EDITING)->isChecked());
        const ToolWindowSet& t = f.tools();
        QVERIFY(!t.datapath->isVisible());

        f.trigger(ID_LAYOUT_PIPELINE);
        QCOMPARE(frame.currentLayout(), CMainFrame::Layout::Pipeline);
        QVERIFY(frame.action(ID_LAYOUT_PIPELINE)->isChecked());
        QTRY_VERIFY(t.datapath->isVisible());
        QVERIFY(t.pipelineChart->isVisible() && t.registers->isVisible());
        QVERIFY(!t.dataMemory->isVisible());
        // The datapath has the main area: more room than the documents, two
        // fifths of the window, and its component names 8 pixels high.
        const auto area = [](const QWidget* w) { return w->width() * w->height(); };
        QTRY_VERIFY2(area(t.datapath) > area(frame.mdiArea()),
                     qPrintable(QStringLiteral("%1x%2").arg(t.datapath->width()).arg(t.datapath->height())));
        QVERIFY(area(t.datapath) * 2 > area(&frame) * 4 / 5);
        QVERIFY(t.pipelineChart->x() > t.datapath->x() + t.datapath->width() - 1);  // beside it
        auto* schematic = t.datapath->findChild<CDatapathWnd*>();
        QTRY_VERIFY2(schematic->zoom() * velatrix::schematic::kNameFontSize >= 8.0 - 1e-9,
                     qPrintable(QString::number(schematic->zoom())));
        // Rearranged: the registers closed, the chart made narrower.
        t.registers->hide();
        QVERIFY(t.pipelineChart->width() > 360);
        frame.resizeDocks({t.pipelineChart}, {340}, Qt::Horizontal);
        QTRY_COMPARE(t.pipelineChart->width(), 340);

        f.trigger(ID_LAYOUT_EDITING);
        QTRY_VERIFY(!t.datapath->isVisible());
        QVERIFY(t.registers->isVisible() && t.dataMemory->isVisible());
        t.dataMemory->hide();  // rearranged too

        f.trigger(ID_LAYOUT_PIPELINE);
        QTRY_VERIFY(t.datapath->isVisible());
        QVERIFY(!t.registers->isVisible());
        QTRY_COMPARE(t.pipelineChart->width(), 340);
        f.trigger(ID_LAYOUT_EDITING);
        QTRY_VERIFY(!t.dataMemory->isVisible());
        QVERIFY(t.registers->isVisible());
        f.trigger(ID_LAYOUT_PIPELINE);
        frame.close();  // quitting keeps the layout in use
    }
    AppFixture again;
    QCOMPARE(again.frame().currentLayout(), CMainFrame::Layout::Pipeline);
    QVERIFY(!again.tools().registers->isVisible());
    // Started in it, the schematic is zoomed to be read again.
    QTRY_VERIFY(again.tools().datapath->view()->zoom() * velatrix::schematic::kNameFontSize >= 8.0 - 1e-9);
    again.trigger(ID_LAYOUT_EDITING);
    QVERIFY(!again.tools().dataMemory->isVisible());
    // Reset Layout puts the layout in use back in its first arrangement.
    again.trigger(ID_WINDOW_RESET_LAYOUT);
    QVERIFY(again.tools().dataMemory->isVisible());
}

}  // namespace velatrix::app::test
