#include "app/VelatrixView.h"


#include <QMessageBox>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPrinter>
#include <QFontDatabase>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "app/DatapathWindow.h"
#include "app/ExportFile.h"
#include "app/Dialogs.h"
#include "app/ListAnnotations.h"
#include "app/WatchDialog.h"
#include "app/MessageService.h"
#include "app/PipelineChartWindow.h"
#include "app/SessionController.h"
#include "app/CacheWindow.h"
#include "app/MachineDialogs.h"
#include "app/StatisticsWindow.h"
#include "app/TimelineWindow.h"
#include "app/TextCodec.h"
#include "app/VelatrixDoc.h"
#include "assembler/Assembler.h"
#include "assembler/Listing.h"
#include "components/Memory.h"
#include "display/StateText.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"
#include "session/Exports.h"

#include "Version.h"

namespace velatrix::app {

namespace {

QString fromBytes(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CVelatrixView::CVelatrixView(CVelatrixDoc* document, const ToolWindowSet& toolWindows, QWidget* parent)
    : CodeEditor(parent),
      m_document(document),
      m_toolWindows(toolWindows),
      m_delivery(toolWindows),
      m_controller(new SessionController(this)),
      m_session(m_controller->session()) {
    setObjectName(QStringLiteral("CVelatrixView"));
    // Long lines wrap at the window's right edge: no sideways scrolling.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    m_session.setAssemblerMessages(
        [this](std::string_view text) { messageService().notice(window(), fromBytes(text)); });
    connect(m_controller, &SessionController::narration, this, &CVelatrixView::narration);
    m_chartPanel = m_toolWindows.pipelineChart;
    m_datapathPanel = m_toolWindows.datapath;
    m_timelinePanel = m_toolWindows.timeline;
    m_statisticsPanel = m_toolWindows.statistics;
    m_cachePanel = m_toolWindows.caches;
    // While a notice holds the run, the Event Manager shows the events
    // pending after the last nanosecond: the table is read when a notice
    // shows, not formatted after every nanosecond nobody sees.
    m_session.setHostServices(velatrix::HostServices{
        [this](std::string_view text) {
            showEventsAtNotice();
            showDatapath();  // the nanosecond just settled
            messageService().notice(noticeParent(), fromBytes(text));
        },
        [this](std::string_view text) {
            showEventsAtNotice();
            showDatapath();
            messageService().notice(noticeParent(), fromBytes(text));
        },
        nullptr,
    });

    if (m_document != nullptr) {
        // Every window of a document edits the document's one text.
        setCodeDocument(m_document->textDocument());
        m_controller->setText(m_document->textDocument());
        m_document->textDocument()->setDefaultFont(font());
        // Wrapping at word boundaries costs time that grows with the square of
        // a line's length when the line has few of them: a file of one 1 MB
        // line took over a minute to lay out, and as long again for every key.
        // Wrapping anywhere costs time in proportion to the length.
        const auto wrapAnywhere = [this] { setWordWrapMode(QTextOption::WrapAnywhere); };
        if (m_document->hasLongLine()) wrapAnywhere();
        connect(m_document, &CVelatrixDoc::longLineFound, this, wrapAnywhere);
        m_document->addView(this);
    }
    if (m_document == nullptr) m_controller->setText(QPlainTextEdit::document());
    // The marks move with the lines, and say when the text changed.
    connect(QPlainTextEdit::document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_session.loadedWords() >= 0) showStageMarks();
    });
}

CVelatrixView::~CVelatrixView() {
    // The run's services point at this view; nothing may call them any more.
    m_session.setHostServices({});
    // The panel goes first when the main window closes; then there is
    // nothing to tell.
    if (m_chartPanel != nullptr && m_chartPanel->chart()->chartShown() == m_session.chart())
        m_chartPanel->chart()->setSource(nullptr, nullptr);
    if (m_datapathPanel != nullptr && m_datapathPanel->source() == this) m_datapathPanel->setSource(nullptr);
    if (m_timelinePanel != nullptr && m_timelinePanel->timeline()->recorderShown() == m_session.timeline())
        m_timelinePanel->timeline()->setSource(nullptr, {}, m_numberFormat);
    if (m_statisticsPanel != nullptr && m_statisticsPanel->statistics()->statisticsShown() == m_session.statistics())
        m_statisticsPanel->statistics()->setSource(nullptr, nullptr);
    if (m_cachePanel != nullptr && m_cachePanel->caches()->source() == &m_session.processor())
        m_cachePanel->caches()->setSource(nullptr);
    m_session.setAssemblerMessages({});
    detachFromDocument();
    // The session and the cursors on the text go while the text is still there.
    delete m_controller;
}

void CVelatrixView::detachFromDocument() {
    CVelatrixDoc* doc = m_document;
    m_document = nullptr;
    if (doc == nullptr) return;
    // The document (and its text) may go before this widget does.
    if (document() == doc->textDocument()) {
        setCodeDocument(nullptr);
        m_controller->setText(nullptr);
    }
    doc->removeView(this);
}

QByteArray CVelatrixView::textBytes() const {
    if (m_document != nullptr) return m_document->textBytes();
    return bytesFromEditorText(document()->toRawText(), m_lineEnds);
}

void CVelatrixView::setTextBytes(const QByteArray& bytes) {
    if (m_document != nullptr) {
        m_document->setTextBytes(bytes);
    } else {
        m_lineEnds = detectLineEnds(bytes);
        setPlainText(editorTextFromBytes(bytes, m_lineEnds));
    }
}

QWidget* CVelatrixView::noticeParent() {
    if (m_runDialog == nullptr) return window();
    // A notice during Execute... belongs to its progress dialog: an
    // application-modal dialog blocks every window but its own children, and
    // one shown while the notice waits (its minimum duration passing) would
    // otherwise block the notice and take Enter and Escape for its Cancel. So
    // the progress dialog is up before the notice, and the notice is its child.
    if (!m_runDialog->isVisible()) m_runDialog->show();
    return m_runDialog;
}

void CVelatrixView::refreshStateWindows(ToolWindowDelivery::Highlight highlight) {
    m_delivery.setHighlight(highlight);
    m_session.refreshWindows(m_delivery, m_numberFormat);
    m_delivery.setHighlight(ToolWindowDelivery::Highlight::Changes);
    annotatePipelineRegisters();
    showStageMarks();
    showPipelineChart();
    showDatapath();
    showTimeline();
    showStatistics();
    showCaches();
    if (lineCountsShown()) showLineStatistics();
}

velatrix::trace::DatapathFrame CVelatrixView::datapathFrame() const {
    velatrix::trace::DatapathFrame f = m_session.datapathFrame();
    m_session.nameStagesByLabels(f);
    return f;
}

void CVelatrixView::annotateInstructionMemory() {
    QListWidget* list = m_toolWindows.instructionMemory->m_list;
    for (int row = 0; row < list->count(); ++row)
        setListAnnotation(list, row, QString::fromStdString(m_session.instructionText(4 * row)));
}

void CVelatrixView::annotatePipelineRegisters() {
    // The instruction each register holds is the one in the stage it feeds:
    // the PC's is being fetched, IFID's decoded, and so on. The moment, as
    // the badges and the chart's now column name it, is said once, by the
    // first caption (the PC's, unless it fetches nothing), so that a narrow
    // window still shows each instruction; every line's tool tip holds its
    // whole caption, the moment first.
    QListWidget* list = m_toolWindows.pipelineRegisters->m_list;
    const bool loaded = m_session.loadedWords() >= 0;
    const QString moment = QString::fromStdString(m_session.stagesMoment()) + QStringLiteral(": ");
    std::size_t stage = 0;
    bool named = false;
    for (const velatrix::PipelineRegisterLayout& reg : velatrix::pipelineRegisterLayout()) {
        const QString text = QString::fromUtf8(reg.heading.empty() ? std::string_view("PC : ") : reg.heading);
        const QString caption =
            loaded ? QString::fromStdString(m_session.stageCaption(stage)) : QStringLiteral("(nothing loaded)");
        const QString shown = named && caption.startsWith(moment) ? caption.mid(moment.size()) : caption;
        named = named || !caption.isEmpty();
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->text().startsWith(text)) continue;
            // On the blank line after the heading, or after the PC's line
            // (whose binary word leaves no room beside it in a narrow window).
            const bool blankNext = row + 1 < list->count() && list->item(row + 1)->text().trimmed().isEmpty();
            setListAnnotation(list, blankNext ? row + 1 : row, shown, caption);
            break;
        }
        ++stage;
    }
}

void CVelatrixView::showPipelineChart() {
    if (m_chartPanel == nullptr) return;
    m_chartPanel->chart()->setSource(m_session.chart(), &processor(), &m_session.loadedLabels());
    m_chartPanel->chart()->setMoment(QString::fromStdString(m_session.stagesMoment()));
}

void CVelatrixView::showDatapath() {
    if (m_datapathPanel == nullptr) return;
    // Hidden, the panel watches nothing but keeps to the document shown, so
    // that shown again it shows this one.
    if (m_datapathPanel->isVisible()) watchDatapath(true);
    m_datapathPanel->setSource(this);
}


void CVelatrixView::showTimeline() {
    if (m_timelinePanel != nullptr) m_timelinePanel->timeline()->setSource(m_session.timeline(), m_session.layout(),
                                                  m_numberFormat);
}

void CVelatrixView::showStatistics() {
    if (m_statisticsPanel != nullptr)
        m_statisticsPanel->statistics()->setSource(m_session.statistics(), &m_session.processor());
}

void CVelatrixView::showCaches() {
    if (m_cachePanel != nullptr) m_cachePanel->caches()->setSource(&m_session.processor());
}

void CVelatrixView::OnCaches() {
    CCacheDialog dialog(m_session.chosenCaches(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    std::string reason;
    if (!m_session.chooseCaches(dialog.choice(), reason))
        QMessageBox::warning(this, QStringLiteral("Caches"), QString::fromStdString(reason));
}

void CVelatrixView::chooseMachine(const QString& name) {
    const velatrix::MachineDesign* machine = velatrix::findMachine(name.toStdString());
    if (machine == nullptr) return;
    velatrix::DelayChanges kept;
    for (const velatrix::DelayChange& d : m_session.chosenDelays())
        if (machine->find(d.component) >= 0) kept.push_back(d);
    std::string reason;
    if (!m_session.chooseMachine(machine->name, kept, reason) && !m_session.chooseMachine(machine->name, {}, reason)) {
        QMessageBox::warning(this, QStringLiteral("Machine"), QString::fromStdString(reason));
        return;
    }
    Q_EMIT statusMessage(QStringLiteral("The next Load takes up the machine %1.").arg(name));
    Q_EMIT simulatorStateChanged();
}

void CVelatrixView::OnComponentDelays() {
    CComponentDelaysDialog dialog(m_session.chosenMachine(), m_session.chosenDelays(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    std::string reason;
    if (!m_session.chooseMachine(m_session.chosenMachine().name, dialog.delays(), reason)) {
        QMessageBox::warning(this, QStringLiteral("Component Delays"), QString::fromStdString(reason));
        return;
    }
    Q_EMIT statusMessage(QStringLiteral("The next Load takes up the delays."));
    Q_EMIT simulatorStateChanged();
}

void CVelatrixView::OnCompareMachines() {
    const QByteArray source = textBytes();
    CCompareMachinesDialog dialog(std::string(source.constData(), static_cast<std::size_t>(source.size())),
                                  m_session.chosenDelays(), this);
    dialog.exec();
}

void CVelatrixView::setLineStatisticsShown(bool on) {
    if (on) showLineStatistics();
    setLineCountsShown(on);
}

void CVelatrixView::showLineStatistics() {
    setLineCounts(lineCountsOf(*m_session.statistics(), m_controller->wordLinesNow()));
}

void CVelatrixView::showInToolWindows() {
    m_delivery.resetList(velatrix::ToolList::InstructionMemory);
    if (m_session.loadedWords() >= 0) {
        m_session.listProgram(m_delivery, m_numberFormat);
        annotateInstructionMemory();
    }
    refreshStateWindows(ToolWindowDelivery::Highlight::None);
}

bool CVelatrixView::canExportVcd() const {
    return timeline().started() && timeline().cycleCount() > 0;
}

bool CVelatrixView::exportVcd(const QString& path, QString* error) const {
    std::ostringstream text;
    if (!velatrix::writeVcd(m_session, text, "Velatrix " + std::string(velatrix::kVersion))) {
        if (error != nullptr) *error = QStringLiteral("Nothing has been recorded to export yet.");
        return false;
    }
    const std::string bytes = text.str();
    return writeExportFile(path, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), error);
}

void CVelatrixView::OnExportVcd() {
    if (!canExportVcd()) return;
    // Beside the document, under its name: forwarding.s gives forwarding.vcd.
    QString suggested = QStringLiteral("run.vcd");
    if (m_document != nullptr) {
        const QFileInfo file(m_document->pathName().isEmpty() ? m_document->title() : m_document->pathName());
        suggested = file.dir().filePath(file.completeBaseName() + QStringLiteral(".vcd"));
        if (m_document->pathName().isEmpty()) suggested = file.completeBaseName() + QStringLiteral(".vcd");
    }
    const QString path = messageService().exportFileName(window(), QStringLiteral("Export VCD"),
                                                         QStringLiteral("Value change dumps (*.vcd)"), suggested);
    if (path.isEmpty()) return;
    QString error;
    if (!exportVcd(path, &error)) {
        messageService().exclamation(window(), error);
        return;
    }
    Q_EMIT statusMessage(QStringLiteral("Exported the value change dump to %1.").arg(QDir::toNativeSeparators(path)));
}

void CVelatrixView::setNumberFormat(velatrix::NumberFormat format, bool redisplay) {
    m_numberFormat = format;
    if (!redisplay) return;
    if (m_session.loadedWords() >= 0) {
        // The Instruction Memory list again, in the new format.
        m_delivery.resetList(velatrix::ToolList::InstructionMemory);
        m_session.listProgram(m_delivery, format);
        annotateInstructionMemory();
    }
    refreshStateWindows(ToolWindowDelivery::Highlight::Same);
}

void CVelatrixView::OnAssemble() {
    const QByteArray source = textBytes();
    const std::string_view text(source.constData(), static_cast<std::size_t>(source.size()));
    // Reports its own error ("Error !!"); the listing follows all the same.
    const std::int32_t failedLine = m_controller->assemble(text);
    const std::string listing = m_session.listing();
    // Appended as one edit at the end of the text (one Undo takes it back),
    // in place of the listing an earlier Assemble appended there.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (const std::optional<velatrix::AppendedListing> earlier = velatrix::FindAppendedListing(text)) {
        const auto [first, last] = editorSpanOfLine(source, earlier->line);
        static_cast<void>(first);
        cursor.setPosition(static_cast<int>(last));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.insertText(editorTextFromBytes(QByteArray(listing.data(), static_cast<qsizetype>(listing.size()))));
    const velatrix::Assembler& image = m_session.assembler();
    if (failedLine > 0) {
        // The failing line: the cursor at its start, the line marked until
        // the text next changes, its reason in the gutter's tooltip.
        const auto [first, last] = editorSpanOfLine(source, failedLine - 1);
        markError(static_cast<int>(first), static_cast<int>(last), QString::fromStdString(image.report().reason));
        cursor.setPosition(static_cast<int>(first));
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    m_controller->assembled();
    Q_EMIT statusMessage(QString::fromStdString(velatrix::AssemblyStatus(image)));
}

void CVelatrixView::showStageMarks() {
    if (m_session.loadedWords() < 0 || m_session.chart() == nullptr) {
        clearStageMarks();
        return;
    }
    StageMarks marks;
    const auto stages = m_session.stagesNow();
    for (std::size_t s = 0; s < stages.size(); ++s) {
        StageMark& mark = marks.stages[s];
        switch (stages[s].kind) {
        case velatrix::Session::StageNow::Kind::Empty: mark.kind = StageKind::Empty; break;
        case velatrix::Session::StageNow::Kind::Bubble: mark.kind = StageKind::Bubble; break;
        case velatrix::Session::StageNow::Kind::Instruction:
            mark.kind = StageKind::Instruction;
            mark.line = m_controller->lineNow(stages[s].line);
            mark.description = QStringLiteral("%1: %2").arg(stages[s].address).arg(
                QString::fromStdString(m_session.instructionText(stages[s].address)));
            break;
        }
    }
    marks.changed = m_controller->programTextChanged();
    marks.moment = QString::fromStdString(m_session.stagesMoment());
    setStageMarks(marks);
}

void CVelatrixView::OnLoadProgram() {
    const velatrix::LoadResult result = m_controller->load();
    m_session.listProgram(m_delivery, m_numberFormat);
    annotateInstructionMemory();
    refreshStateWindows(ToolWindowDelivery::Highlight::None);
    Q_EMIT statusMessage(QString());
    Q_EMIT simulatorStateChanged();
    if (result.truncated) {
        messageService().exclamation(
            window(), QStringLiteral("The program does not fit the memories: only %1 of %2 instruction words "
                                     "and %3 of %4 data bytes were loaded.")
                          .arg(result.wordsLoaded)
                          .arg(assembler().m_instructionCount)
                          .arg(result.bytesLoaded)
                          .arg(assembler().m_dataSize));
    }
}

bool CVelatrixView::clockHasRoomFor(std::uint32_t cycles) {
    // The simulated time counts nanoseconds in a signed 32-bit number, and
    // runs add up from one command to the next until Load program.
    std::string reason;
    if (m_session.clockHasRoomFor(cycles, &reason)) return true;
    messageService().exclamation(window(), QString::fromStdString(reason) +
                                               QStringLiteral(". Load program starts it again from 0."));
    return false;
}

bool CVelatrixView::printText(QPrinter* printer) {
    print(printer);
    if (printer->printerState() != QPrinter::Error) return true;
    const QString file = printer->outputFileName();
    messageService().exclamation(window(), file.isEmpty() ? QStringLiteral("The document could not be printed.")
                                                          : QStringLiteral("The document could not be printed to %1.")
                                                                .arg(QDir::toNativeSeparators(file)));
    return false;
}

void CVelatrixView::OnExecuteCycle() {
    if (!clockHasRoomFor(1)) return;
    const velatrix::Session::RunResult run = m_controller->runCycles(breakpointLines(), 1);
    refreshStateWindows();
    reportRun(run, 1, false);
}

void CVelatrixView::OnExecuteMCycles() {
    // m_mCycles is at most 100 (the parameters dialog admits 0 to 100).
    const std::uint32_t cycles = qMin<std::uint32_t>(m_mCycles, 100);
    if (!clockHasRoomFor(cycles)) return;
    const velatrix::Session::RunResult run =
        m_controller->runCycles(breakpointLines(), static_cast<std::int32_t>(cycles));
    refreshStateWindows();
    reportRun(run, cycles, false);
}

void CVelatrixView::OnExecuteNanosecond() {
    if (!clockHasRoomFor(1)) return;
    const velatrix::Session::RunResult run = m_controller->runCycles(breakpointLines(), 1, true);
    refreshStateWindows();
    reportRun(run, 1, false);
}

bool CVelatrixView::stepNanosecond() {
    if (!clockHasRoomFor(1)) return false;
    const velatrix::Session::RunResult run = m_controller->runNanoseconds(breakpointLines(), 1);
    refreshStateWindows();
    showPendingEvents();
    reportRun(run, 1, false);
    return run.ran == 1 && run.cause == velatrix::Session::StopCause::None;
}

void CVelatrixView::OnShowAllDialogs() {
    for (CToolWindowDlg* tool : m_toolWindows.all()) tool->showNormalWindow();
}

void CVelatrixView::OnSetParameters() {
    CProcessorInfoDlg dlg(window());
    dlg.m_cyclesPerFF = m_mCycles;
    dlg.m_nsPerCycle = static_cast<std::uint32_t>(m_session.nextClockPeriod());
    dlg.m_runLimit = m_runLimit;
    if (dlg.exec() != QDialog::Accepted) return;
    m_mCycles = dlg.m_cyclesPerFF;
    m_session.setClockPeriod(static_cast<std::int32_t>(dlg.m_nsPerCycle));
    m_runLimit = dlg.m_runLimit;
}

void CVelatrixView::OnExecute() {
    CExecuteDlg dlg(window());
    dlg.setMaxCycles(m_controller->roomForCycles(CExecuteDlg::kMaxCycles));
    dlg.m_cycles = std::min(m_executeCycles, dlg.maxCycles());
    if (dlg.exec() != QDialog::Accepted) return;
    m_executeCycles = dlg.m_cycles;
    runCycles(dlg.m_cycles);
}

void CVelatrixView::showPendingEvents() {
    const std::vector<std::string> lines = m_session.pendingEventLines();
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    m_delivery.setEventList(views);
    m_delivery.flushEventList();
}

void CVelatrixView::showEventsAtNotice() {
    if (processor().timeNs != m_controller->commandStart()) showPendingEvents();
    else m_delivery.flushEventList();
}

std::uint32_t CVelatrixView::runCycles(std::uint32_t cycles) {
    const int total = static_cast<int>(qMin<std::uint32_t>(cycles, CExecuteDlg::kMaxCycles));
    if (!clockHasRoomFor(static_cast<std::uint32_t>(total))) return 0;
    return runWithProgress(total, false);
}

void CVelatrixView::OnRunToBreakpoint() {
    const int total = static_cast<int>(qBound<std::uint32_t>(1, m_runLimit, CExecuteDlg::kMaxCycles));
    if (!clockHasRoomFor(static_cast<std::uint32_t>(total))) return;
    runWithProgress(total, true);
}

std::uint32_t CVelatrixView::runWithProgress(int total, bool toBreakpoint) {
    const QString first = toBreakpoint
                              ? QStringLiteral("Running to a breakpoint (at most %1 cycles)...").arg(total)
                              : QStringLiteral("Executing %1 cycles...").arg(total);
    QProgressDialog progress(first, QStringLiteral("Cancel"), 0, total, window());
    progress.setWindowTitle(QStringLiteral("Velatrix"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // A clock period too short for the program warns at the end of nearly
    // every cycle: in a run of up to a million cycles, one box per cycle would
    // hold the user (and the Cancel button) hostage. The warning is shown for
    // the first cycle that leaves events pending and not repeated in this run.
    const velatrix::HostServices services = m_session.hostServices();
    velatrix::HostServices onceWarned = services;
    bool warned = false;
    onceWarned.warningNotice = [&services, &warned](std::string_view text) {
        if (warned) return;
        warned = true;
        if (services.warningNotice) services.warningNotice(text);
    };
    m_session.setHostServices(onceWarned);
    m_runDialog = &progress;
    // A visible timeline follows the run, so its recorder watches it; hidden,
    // a long run goes at kernel speed and its recent past is recorded after.
    m_session.followTimelineInRuns(m_timelinePanel != nullptr && m_timelinePanel->isVisible());
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    // Processing events after every cycle would cost more than the cycle
    // itself: the dialog is updated (and Cancel looked at) every 25 ms.
    const velatrix::Session::RunResult run = m_controller->runCycles(breakpointLines(), total, false, [&](std::int32_t done) {
        if (progress.wasCanceled()) return false;  // by a notice's owner, say
        if (sinceUpdate.elapsed() < 25) return true;
        showPendingEvents();
        progress.setLabelText(toBreakpoint ? QStringLiteral("Running to a breakpoint: cycle %1 of at most %2...")
                                                 .arg(done)
                                                 .arg(total)
                                           : QStringLiteral("Executing cycle %1 of %2...").arg(done).arg(total));
        progress.setValue(done);
        // The timeline follows the run; it reads only what is in view.
        if (m_timelinePanel != nullptr && m_timelinePanel->isVisible()) showTimeline();
        sinceUpdate.restart();
        return !progress.wasCanceled();
    });
    m_session.setHostServices(services);
    m_runDialog = nullptr;
    progress.setValue(run.ran);
    refreshStateWindows();
    reportRun(run, static_cast<std::uint32_t>(total), toBreakpoint);
    return static_cast<std::uint32_t>(run.ran);
}

std::vector<std::int32_t> CVelatrixView::breakpointAddresses() {
    m_controller->armRunStops(breakpointLines());
    return m_session.breakpointAddresses();
}

bool CVelatrixView::editedSinceLoad() const { return m_controller->editedSinceLoad(); }

bool CVelatrixView::programTextChanged() const { return m_controller->programTextChanged(); }

void CVelatrixView::setWatches(const std::vector<velatrix::RunStops::Watch>& watches) {
    m_session.setWatches(watches);
}

void CVelatrixView::reportRun(const velatrix::Session::RunResult& run, std::uint32_t asked, bool toBreakpoint) {
    Q_EMIT statusMessage(m_controller->runReport(run, asked, toBreakpoint, !breakpointLines().isEmpty()));
    Q_EMIT simulatorStateChanged();
}

bool CVelatrixView::canStepBack() const { return m_session.canStepBack(); }

void CVelatrixView::OnStepBack() {
    if (m_session.stepBackCycles(1)) afterStepBack();
}

void CVelatrixView::OnStepBackNanosecond() {
    if (m_session.stepBackNanosecond()) afterStepBack();
}

void CVelatrixView::afterStepBack() {
    refreshStateWindows();
    Q_EMIT statusMessage(m_controller->stepBackReport());
    Q_EMIT simulatorStateChanged();
}

void CVelatrixView::OnWatch() {
    CWatchDlg dlg(m_session.watches(), window());
    if (dlg.exec() != QDialog::Accepted) return;
    setWatches(dlg.watches());
}

}  // namespace velatrix::app
