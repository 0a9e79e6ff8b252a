#include "app/VelatrixView.h"


#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPrinter>
#include <QFontDatabase>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "app/DatapathWindow.h"
#include "app/Dialogs.h"
#include "app/ListAnnotations.h"
#include "app/WatchDialog.h"
#include "app/MessageService.h"
#include "app/PipelineChartWindow.h"
#include "app/StatisticsWindow.h"
#include "app/TimelineWindow.h"
#include "app/TextCodec.h"
#include "app/VelatrixDoc.h"
#include "assembler/Assembler.h"
#include "assembler/Disassembler.h"
#include "components/Memory.h"
#include "assembler/LineSource.h"
#include "display/StateText.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"
#include "trace/Vcd.h"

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
      m_assembler(std::make_unique<velatrix::Assembler>()),
      m_processor(std::make_unique<velatrix::Processor>()),
      m_datapath(*m_processor, m_chart) {
    setObjectName(QStringLiteral("CVelatrixView"));
    // Long lines wrap at the window's right edge: no sideways scrolling.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    m_assembler->setMessageService(
        [this](std::string_view text) { messageService().notice(window(), fromBytes(text)); });
    // While a notice holds the run, the Event Manager shows the events pending
    // after the last nanosecond.
    m_chartPanel = m_toolWindows.pipelineChart;
    m_datapathPanel = m_toolWindows.datapath;
    m_timelinePanel = m_toolWindows.timeline;
    m_statisticsPanel = m_toolWindows.statistics;
    m_processor->setHostServices(velatrix::HostServices{
        [this](std::string_view text) {
            m_delivery.flushEventList();
            showDatapath();  // the nanosecond just settled
            messageService().notice(noticeParent(), fromBytes(text));
        },
        [this](std::string_view text) {
            m_delivery.flushEventList();
            showDatapath();
            messageService().notice(noticeParent(), fromBytes(text));
        },
        [this](std::span<const std::string_view> lines) { m_delivery.setEventList(lines); },
    });

    // The run's observers, in the order they hear of each event; one more is
    // one more line here. They watch from the start: the fresh machine counts
    // as loaded, so that stepping back never goes past it.
    m_observers.add(&m_history);
    m_observers.add(&m_runStops);
    m_observers.add(&m_chart);
    m_observers.add(&m_timeline);
    m_observers.add(&m_statistics);
    m_processor->setObserver(&m_observers);
    m_observers.onLoad(*m_processor);

    if (m_document != nullptr) {
        // Every window of a document edits the document's one text.
        setCodeDocument(m_document->textDocument());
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
}

CVelatrixView::~CVelatrixView() {
    // The run's services and observers point at this view; nothing may call
    // them any more.
    m_processor->setHostServices({});
    m_processor->setObserver(nullptr);
    // The panel goes first when the main window closes; then there is
    // nothing to tell.
    if (m_chartPanel != nullptr && m_chartPanel->chart()->chartShown() == &m_chart)
        m_chartPanel->chart()->setSource(nullptr, nullptr);
    if (m_datapathPanel != nullptr && m_datapathPanel->source() == this) m_datapathPanel->setSource(nullptr);
    if (m_timelinePanel != nullptr && m_timelinePanel->timeline()->recorderShown() == &m_timeline)
        m_timelinePanel->timeline()->setSource(nullptr, m_numberFormat);
    if (m_statisticsPanel != nullptr && m_statisticsPanel->statistics()->statisticsShown() == &m_statistics)
        m_statisticsPanel->statistics()->setSource(nullptr, nullptr);
    m_assembler->setMessageService({});
    detachFromDocument();
}

void CVelatrixView::detachFromDocument() {
    CVelatrixDoc* doc = m_document;
    m_document = nullptr;
    if (doc == nullptr) return;
    // The document (and its text) may go before this widget does.
    if (document() == doc->textDocument()) setCodeDocument(nullptr);
    doc->removeView(this);
}

QByteArray CVelatrixView::textBytes() const { return bytesFromEditorText(document()->toRawText()); }

void CVelatrixView::setTextBytes(const QByteArray& bytes) {
    if (m_document != nullptr) {
        m_document->setTextBytes(bytes);
    } else {
        setPlainText(editorTextFromBytes(bytes));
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
    velatrix::refreshStateWindows(*m_processor, m_delivery, m_numberFormat);
    m_delivery.setHighlight(ToolWindowDelivery::Highlight::Changes);
    annotatePipelineRegisters();
    showPipelineChart();
    showDatapath();
    showTimeline();
    showStatistics();
    if (lineCountsShown()) showLineStatistics();
}

void CVelatrixView::annotateInstructionMemory() {
    QListWidget* list = m_toolWindows.instructionMemory->m_list;
    const velatrix::Memory& memory = velatrix::instructionMemory(*m_processor);
    for (int row = 0; row < list->count(); ++row) {
        const std::uint32_t word = static_cast<std::uint32_t>(memory.readWord(4 * row));
        setListAnnotation(list, row, QString::fromStdString(velatrix::disassemble(word, 4 * row)));
    }
}

void CVelatrixView::annotatePipelineRegisters() {
    // The instruction each register holds is the one in the stage it feeds:
    // the PC's is being fetched, IFID's decoded, and so on.
    QListWidget* list = m_toolWindows.pipelineRegisters->m_list;
    const velatrix::Memory& memory = velatrix::instructionMemory(*m_processor);
    const auto& stages = m_chart.current();
    const auto note = [&](std::uint16_t address) {
        if (address == velatrix::PipelineChart::kBubble) return QStringLiteral("(bubble)");
        if (address == velatrix::PipelineChart::kEmpty) return QString();
        const std::uint32_t word = static_cast<std::uint32_t>(memory.readWord(address));
        return QStringLiteral("%1: %2").arg(address).arg(QString::fromStdString(velatrix::disassemble(word, address)));
    };
    std::size_t stage = 0;
    for (const velatrix::PipelineRegisterLayout& reg : velatrix::pipelineRegisterLayout()) {
        const QString text = QString::fromUtf8(reg.heading.empty() ? std::string_view("PC : ") : reg.heading);
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->text().startsWith(text)) continue;
            // Beside the PC's line; under a heading, on the blank line after it.
            setListAnnotation(list, reg.heading.empty() ? row : row + 1, note(stages[stage]));
            break;
        }
        ++stage;
    }
}

void CVelatrixView::showPipelineChart() {
    if (m_chartPanel != nullptr) m_chartPanel->chart()->setSource(&m_chart, m_processor.get());
}

void CVelatrixView::showDatapath() {
    if (m_datapathPanel == nullptr || !m_datapathPanel->isVisible()) return;
    watchDatapath(true);
    m_datapathPanel->setSource(this);
}

void CVelatrixView::watchDatapath(bool on) {
    if (on == m_datapathWatched) return;
    m_datapathWatched = on;
    if (on) {
        m_observers.add(&m_datapath);
        m_datapath.sync(*m_processor, m_processor->phase());
    } else {
        m_observers.remove(&m_datapath);
    }
}

void CVelatrixView::showTimeline() {
    if (m_timelinePanel != nullptr) m_timelinePanel->timeline()->setSource(&m_timeline, m_numberFormat);
}

void CVelatrixView::showStatistics() {
    if (m_statisticsPanel != nullptr) m_statisticsPanel->statistics()->setSource(&m_statistics, m_processor.get());
}

void CVelatrixView::setLineStatisticsShown(bool on) {
    if (on) showLineStatistics();
    setLineCountsShown(on);
}

void CVelatrixView::showLineStatistics() { setLineCounts(lineCountsOf(m_statistics, m_loadedLines)); }

bool CVelatrixView::canExportVcd() const {
    return m_timeline.started() && m_timeline.cycleCount() > 0;
}

bool CVelatrixView::exportVcd(const QString& path, QString* error) const {
    std::ostringstream text;
    if (!velatrix::trace::writeVcd(m_timeline, text, m_timeline.firstTime(), m_timeline.lastTime(),
                                   "Velatrix " + std::string(velatrix::kVersion))) {
        if (error != nullptr) *error = QStringLiteral("Nothing has been recorded to export yet.");
        return false;
    }
    const std::string bytes = text.str();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        if (error != nullptr)
            *error = QStringLiteral("%1 could not be written: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

void CVelatrixView::OnExportVcd() {
    if (!canExportVcd()) return;
    const QString path = messageService().exportFileName(window(), QStringLiteral("Export VCD"),
                                                         QStringLiteral("Value change dumps (*.vcd)"));
    if (path.isEmpty()) return;
    QString error;
    if (!exportVcd(path, &error)) messageService().exclamation(window(), error);
}

void CVelatrixView::setNumberFormat(velatrix::NumberFormat format, bool redisplay) {
    m_numberFormat = format;
    if (!redisplay) return;
    if (m_listedWords >= 0) {
        // The Instruction Memory list again, in the new format.
        m_delivery.resetList(velatrix::ToolList::InstructionMemory);
        for (const std::string& line : velatrix::instructionMemoryLines(*m_processor, m_listedWords, format))
            m_delivery.addLine(velatrix::ToolList::InstructionMemory, line);
        annotateInstructionMemory();
    }
    refreshStateWindows(ToolWindowDelivery::Highlight::Same);
}

void CVelatrixView::OnAssemble() {
    m_assembler->Clear();
    const QByteArray source = textBytes();
    const velatrix::TextLineSource lines(std::string_view(source.constData(), static_cast<std::size_t>(source.size())));
    // Reports its own error ("Error !!"); the listing follows all the same.
    const std::int32_t failedLine = m_assembler->Assemble(lines);
    const std::string listing =
        velatrix::assemblyListing(m_assembler->m_code.data(), m_assembler->m_instructionCount);
    // Appended as one edit at the end of the text (one Undo takes it back).
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(editorTextFromBytes(QByteArray(listing.data(), static_cast<qsizetype>(listing.size()))));
    if (failedLine > 0) {
        // The failing line: the cursor at its start, the line marked until
        // the text next changes.
        const auto [first, last] = editorSpanOfLine(source, failedLine - 1);
        markError(static_cast<int>(first), static_cast<int>(last));
        cursor.setPosition(static_cast<int>(first));
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

void CVelatrixView::OnLoadProgram() {
    const velatrix::LoadResult result =
        loadProgram(*m_processor, m_assembler->m_code.data(), m_assembler->m_instructionCount,
                                 m_assembler->m_data.data(), m_assembler->m_dataSize);
    m_listedWords = m_assembler->m_instructionCount;
    m_loadedLines.assign(m_assembler->m_instructionLines.begin(),
                         m_assembler->m_instructionLines.begin() + result.wordsLoaded);
    velatrix::listLoadedProgram(*m_processor, m_assembler->m_instructionCount, m_delivery, m_numberFormat);
    annotateInstructionMemory();
    refreshStateWindows(ToolWindowDelivery::Highlight::None);
    Q_EMIT statusMessage(QString());
    Q_EMIT simulatorStateChanged();
    if (result.truncated) {
        messageService().exclamation(
            window(), QStringLiteral("The program does not fit the memories: only %1 of %2 instruction words "
                                     "and %3 of %4 data bytes were loaded.")
                          .arg(result.wordsLoaded)
                          .arg(m_assembler->m_instructionCount)
                          .arg(result.bytesLoaded)
                          .arg(m_assembler->m_dataSize));
    }
}

bool CVelatrixView::clockHasRoomFor(std::uint32_t cycles) {
    // The simulated time counts nanoseconds in a signed 32-bit number, and
    // runs add up from one command to the next until Load program.
    constexpr std::int64_t kClockRange = std::numeric_limits<std::int32_t>::max();
    const std::int64_t now = m_processor->timeNs;
    const std::int64_t period = m_processor->nsPerCycle;
    if (now + static_cast<std::int64_t>(cycles) * period <= kClockRange) return true;
    messageService().exclamation(
        window(), QStringLiteral("%1 cycles of %2 ns would run the simulated clock past its range of %3 ns: it "
                                 "stands at %4 ns. Load program starts it again from 0.")
                      .arg(cycles)
                      .arg(period)
                      .arg(kClockRange)
                      .arg(now));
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
    armRunStops();
    const std::int32_t ran = m_processor->run(1, 0);
    refreshStateWindows();
    reportRun(static_cast<std::uint32_t>(ran), 1, false, false);
}

void CVelatrixView::OnExecuteMCycles() {
    // m_mCycles is at most 100 (the parameters dialog admits 0 to 100).
    const std::uint32_t cycles = qMin<std::uint32_t>(m_mCycles, 100);
    if (!clockHasRoomFor(cycles)) return;
    armRunStops();
    const std::int32_t ran = m_processor->run(static_cast<std::int32_t>(cycles), 0);
    refreshStateWindows();
    reportRun(static_cast<std::uint32_t>(ran), cycles, false, false);
}

void CVelatrixView::OnExecuteNanosecond() {
    if (!clockHasRoomFor(1)) return;
    armRunStops();
    const std::int32_t ran = m_processor->run(1, 1);
    refreshStateWindows();
    reportRun(static_cast<std::uint32_t>(ran), 1, false, false);
}

bool CVelatrixView::stepNanosecond() {
    if (!clockHasRoomFor(1)) return false;
    armRunStops();
    const std::int32_t ran = m_processor->runNanoseconds(1, 0);
    refreshStateWindows();
    showPendingEvents();
    reportRun(1, 1, false, false);
    return ran == 1 && m_runStops.stopReason() == velatrix::RunStops::Reason::None;
}

void CVelatrixView::OnShowAllDialogs() {
    for (CToolWindowDlg* tool : m_toolWindows.all()) tool->showNormalWindow();
}

void CVelatrixView::OnSetParameters() {
    CProcessorInfoDlg dlg(window());
    dlg.m_cyclesPerFF = m_mCycles;
    dlg.m_nsPerCycle = static_cast<std::uint32_t>(m_processor->nsPerCycle);
    dlg.m_runLimit = m_runLimit;
    if (dlg.exec() != QDialog::Accepted) return;
    m_mCycles = dlg.m_cyclesPerFF;
    m_processor->nsPerCycle = static_cast<std::int32_t>(dlg.m_nsPerCycle);
    m_runLimit = dlg.m_runLimit;
}

void CVelatrixView::OnExecute() {
    CExecuteDlg dlg(window());
    dlg.m_cycles = m_executeCycles;
    if (dlg.exec() != QDialog::Accepted) return;
    m_executeCycles = dlg.m_cycles;
    runCycles(dlg.m_cycles);
}

void CVelatrixView::showPendingEvents() {
    std::array<std::string_view, velatrix::EventManager::kCapacity> lines;
    const int n = m_processor->eventLines(lines);
    m_delivery.setEventList(std::span<const std::string_view>(lines.data(), static_cast<std::size_t>(n)));
    m_delivery.flushEventList();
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
    const velatrix::HostServices services = m_processor->hostServices();
    velatrix::HostServices onceWarned = services;
    bool warned = false;
    onceWarned.warningNotice = [this, &services, &warned](std::string_view text) {
        if (warned) return;
        warned = true;
        showPendingEvents();
        if (services.warningNotice) services.warningNotice(text);
    };
    // Nobody sees the Event Manager list between the window's repaints: the
    // run reads the table when it repaints instead of copying the list after
    // every nanosecond (a third of the run's time).
    onceWarned.eventList = nullptr;
    m_processor->setHostServices(onceWarned);
    m_runDialog = &progress;
    armRunStops();
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    int done = 0;
    while (done < total && !progress.wasCanceled()) {
        m_processor->run(1, 0);
        ++done;
        if (m_runStops.stopReason() != velatrix::RunStops::Reason::None) break;
        // Processing events after every cycle would cost more than the cycle
        // itself: the dialog is updated (and Cancel looked at) every 25 ms.
        if (sinceUpdate.elapsed() >= 25) {
            showPendingEvents();
            progress.setLabelText(toBreakpoint
                                      ? QStringLiteral("Running to a breakpoint: cycle %1 of at most %2...")
                                            .arg(done)
                                            .arg(total)
                                      : QStringLiteral("Executing cycle %1 of %2...").arg(done).arg(total));
            progress.setValue(done);
            // The timeline follows the run; it reads only what is in view.
            if (m_timelinePanel != nullptr && m_timelinePanel->isVisible()) showTimeline();
            sinceUpdate.restart();
        }
    }
    const bool cancelled = progress.wasCanceled() && done < total;
    m_processor->setHostServices(services);
    m_runDialog = nullptr;
    progress.setValue(done);
    refreshStateWindows();
    reportRun(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total), cancelled, toBreakpoint);
    return static_cast<std::uint32_t>(done);
}

std::vector<std::int32_t> CVelatrixView::breakpointAddresses() const {
    // The editor counts lines as the assembler does.
    const QList<int> lines = breakpointLines();
    std::vector<std::int32_t> addresses;
    for (std::size_t k = 0; k < m_loadedLines.size() && !lines.isEmpty(); ++k) {
        if (std::binary_search(lines.cbegin(), lines.cend(), m_loadedLines[k]))
            addresses.push_back(static_cast<std::int32_t>(4 * k));
    }
    return addresses;
}

void CVelatrixView::armRunStops() {
    const std::vector<velatrix::RunStops::Watch> watches = m_runStops.watches();
    m_runStops.clear();
    for (const std::int32_t address : breakpointAddresses()) m_runStops.addBreakpoint(address);
    for (const velatrix::RunStops::Watch& watch : watches) m_runStops.addWatch(watch);
    m_runStops.resetReason();
}

void CVelatrixView::setWatches(const std::vector<velatrix::RunStops::Watch>& watches) {
    m_runStops.clear();
    for (const velatrix::RunStops::Watch& watch : watches) m_runStops.addWatch(watch);
    m_runStops.sync(*m_processor);
}

void CVelatrixView::reportRun(std::uint32_t ran, std::uint32_t asked, bool cancelled, bool toBreakpoint) {
    const QString cycles = ran == 1 ? QStringLiteral("1 cycle") : QStringLiteral("%1 cycles").arg(ran);
    QString text;
    switch (m_runStops.stopReason()) {
    case velatrix::RunStops::Reason::Breakpoint: {
        const std::int32_t pc = m_processor->component(m_processor->pcId).out(0);
        const std::size_t word = static_cast<std::size_t>(pc) / 4;
        const int line = word < m_loadedLines.size() ? m_loadedLines[word] : -1;
        text = line >= 0 ? QStringLiteral("Stopped after %1: breakpoint on line %2 (address %3).")
                               .arg(cycles)
                               .arg(line + 1)
                               .arg(pc)
                         : QStringLiteral("Stopped after %1: breakpoint at address %2.").arg(cycles).arg(pc);
        break;
    }
    case velatrix::RunStops::Reason::Watch:
        text = QStringLiteral("Stopped after %1: %2.")
                   .arg(cycles, QString::fromStdString(m_runStops.stopDescription()));
        break;
    case velatrix::RunStops::Reason::None:
        if (cancelled) {
            text = QStringLiteral("Stopped by Cancel after %1 of %2 cycles.").arg(ran).arg(asked);
        } else if (toBreakpoint) {
            text = QStringLiteral("No breakpoint reached in %1 (the run limit of Set parameters).").arg(cycles);
            if (!breakpointLines().isEmpty() && m_runStops.breakpoints().empty())
                text += QStringLiteral(" No breakpoint is on an instruction of the program loaded.");
        }
        break;
    }
    Q_EMIT statusMessage(text);
    Q_EMIT simulatorStateChanged();
}

bool CVelatrixView::canStepBack() const { return m_history.canStepBack(*m_processor); }

void CVelatrixView::OnStepBack() {
    if (m_history.stepBackCycles(*m_processor, 1)) afterStepBack();
}

void CVelatrixView::OnStepBackNanosecond() {
    if (m_history.stepBackNanosecond(*m_processor)) afterStepBack();
}

void CVelatrixView::afterStepBack() {
    // The watchpoints compare with the values the machine holds now, and
    // the pipeline chart forgets the cycles undone. A further recorder of the
    // run attached to m_observers is told here too.
    m_runStops.sync(*m_processor);
    m_chart.rewindTo(m_history.cycle(), *m_processor);
    if (m_datapathWatched) m_datapath.sync(*m_processor, m_processor->phase());
    m_timeline.rewindTo(*m_processor);
    m_statistics.onRestore(*m_processor);
    refreshStateWindows();
    const std::int32_t phase = m_processor->phase();
    Q_EMIT statusMessage(phase == 0 ? QStringLiteral("Stepped back to the end of cycle %1 (%2 ns).")
                                          .arg(m_history.cycle())
                                          .arg(m_processor->timeNs)
                                    : QStringLiteral("Stepped back to %1 ns, %2 ns into cycle %3.")
                                          .arg(m_processor->timeNs)
                                          .arg(phase)
                                          .arg(m_history.cycle() + 1));
    Q_EMIT simulatorStateChanged();
}

void CVelatrixView::OnWatch() {
    CWatchDlg dlg(m_runStops.watches(), window());
    if (dlg.exec() != QDialog::Accepted) return;
    setWatches(dlg.watches());
}

}  // namespace velatrix::app
