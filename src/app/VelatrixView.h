#pragma once
// CVelatrixView: the client of a document window. A plain-text editor that
// wraps long lines at the window's edge, and that owns the simulator working
// on its text: one Assembler and one Processor, built with the view and
// destroyed with it. Its commands take the text to the assembler, the image
// to the processor, and have the state display write into the tool windows.
//
// The debugger's side: the processor's run is watched, from the view's start,
// by a list of observers (see the constructor): a History for stepping back
// and a RunStops for breakpoints and watchpoints. Every run command stops
// after a clock edge that leaves the PC at a breakpointed line's instruction,
// or after a cycle that trips a watchpoint; the view then says why in the
// status bar (statusMessage).

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/CodeEditor.h"
#include "app/ToolWindowDelivery.h"
#include "app/ToolWindows.h"
#include "display/NumberText.h"
#include "kernel/Observer.h"
#include "trace/DatapathFrame.h"
#include "trace/History.h"
#include "trace/PipelineChart.h"
#include "trace/RunStops.h"
#include "trace/Statistics.h"
#include "trace/TimelineRecorder.h"

class QPrinter;
class QProgressDialog;

namespace velatrix {
class Assembler;
class Processor;
}  // namespace velatrix

namespace velatrix::app {

class CVelatrixDoc;

class CVelatrixView : public CodeEditor {
    Q_OBJECT
public:
    CVelatrixView(CVelatrixDoc* document, const ToolWindowSet& toolWindows, QWidget* parent = nullptr);
    ~CVelatrixView() override;

    CVelatrixDoc* GetDocument() const { return m_document; }
    // Leaves the document when the window closes (the widget itself may be
    // deleted later).
    void detachFromDocument();

    // The text as document bytes (CR LF line ends), and replacing it whole
    // (as loading a file does: the document's modified flag is left alone).
    // With a document, the text is the document's, shared by its windows.
    QByteArray textBytes() const;
    void setTextBytes(const QByteArray& bytes);

    velatrix::Assembler& assembler() { return *m_assembler; }
    velatrix::Processor& processor() { return *m_processor; }
    std::uint32_t m_mCycles = 5;      // cycles of Execute M Cycles, 0..100
    std::uint32_t m_executeCycles = 1;  // last count entered in "Execute"
    std::uint32_t m_runLimit = 100000;  // Run to Breakpoint's cap, in cycles

    // How the value lines read. With redisplay, the windows show this view's
    // state again in the new format (the highlighted changes stay as they
    // were).
    velatrix::NumberFormat numberFormat() const { return m_numberFormat; }
    void setNumberFormat(velatrix::NumberFormat format, bool redisplay);

    // The watchpoints of this view's processor (the breakpoints belong to
    // the text: CodeEditor).
    const std::vector<velatrix::RunStops::Watch>& watches() const { return m_runStops.watches(); }
    void setWatches(const std::vector<velatrix::RunStops::Watch>& watches);

    // The instruction addresses of the breakpointed lines, in the program
    // last loaded: each line's instruction words (a line holds at most one,
    // a label's line the instruction after its colon).
    std::vector<std::int32_t> breakpointAddresses() const;

    bool canStepBack() const;
    const velatrix::History& history() const { return m_history; }

public Q_SLOTS:
    // The simulator's commands.
    void OnAssemble();
    void OnLoadProgram();
    void OnExecuteCycle();
    void OnExecuteMCycles();
    void OnExecuteNanosecond();
    void OnShowAllDialogs();
    void OnSetParameters();
    // The Simulator menu's "&Execute...": asks for a number of cycles and
    // runs them, with a progress dialog that can stop at a cycle boundary.
    void OnExecute();
    // Runs until a breakpoint or a watchpoint stops the run, at most
    // m_runLimit cycles, with Execute...'s progress dialog.
    void OnRunToBreakpoint();
    // Edits the watchpoints.
    void OnWatch();
    // Undo one clock cycle (back to the cycle's start when part-way through
    // one), or one nanosecond.
    void OnStepBack();
    void OnStepBackNanosecond();

Q_SIGNALS:
    // A line for the status bar: why a run stopped, where a step back went;
    // empty after a command with nothing to say.
    void statusMessage(const QString& text);
    // The machine's state changed (what Step Back can do may have too).
    void simulatorStateChanged();

public:
    // Runs cycles one at a time; a progress dialog with Cancel shows when it
    // takes longer than a moment. Returns the number of cycles run. Refreshes.
    // Every run command first makes sure that the simulated clock can count
    // the whole run, and otherwise refuses it with a message.
    std::uint32_t runCycles(std::uint32_t cycles);

    // Prints the text; a printer left in its error state (a file that cannot
    // be written, say) is reported. False when it failed.
    bool printText(QPrinter* printer);

    // Puts this view's pipeline chart into the Pipeline Chart panel.
    void showPipelineChart();
    // The disassembly notes of the Instruction Memory and Pipeline Registers
    // windows (their lines stay as the commands wrote them).
    void annotateInstructionMemory();
    void annotatePipelineRegisters();
    const velatrix::PipelineChart& pipelineChart() const { return m_chart; }

    // The Datapath panel: shows this view's machine in it when the panel is
    // shown (else nothing: a hidden panel costs the run nothing).
    void showDatapath();
    // Whether the run tells the datapath watcher what changes; attaching it
    // part-way starts with nothing marked as changed.
    void watchDatapath(bool on);
    bool datapathWatched() const { return m_datapathWatched; }
    velatrix::trace::DatapathFrame datapathFrame() const { return m_datapath.frame(*m_processor); }
    // One nanosecond of clock (the cycle may be left part-way, as Execute a
    // nanosecond of clock leaves it at each notice); the Event Manager then
    // lists the evaluations pending. False when it did not run or a
    // breakpoint or watchpoint stopped the run at the clock edge.
    bool stepNanosecond();
    // Puts this view's nanosecond timeline into the Timeline panel.
    void showTimeline();
    // Puts this view's run statistics into the Statistics panel.
    void showStatistics();
    const velatrix::Statistics& statistics() const { return m_statistics; }
    // Each line's completions and stall cycles in the editor's margin.
    void setLineStatisticsShown(bool on);
    const velatrix::trace::TimelineRecorder& timeline() const { return m_timeline; }
    // File > Export VCD...: the recorded window of time as a value change
    // dump. canExportVcd() is false while no nanosecond is recorded.
    bool canExportVcd() const;
    void OnExportVcd();
    bool exportVcd(const QString& path, QString* error) const;

private:
    bool clockHasRoomFor(std::uint32_t cycles);
    // The state windows in this view's number format; `highlight` says what
    // the value lines mark.
    void refreshStateWindows(ToolWindowDelivery::Highlight highlight = ToolWindowDelivery::Highlight::Changes);
    // The loop of Execute... and Run to Breakpoint: one cycle at a time,
    // until done, cancelled or stopped by RunStops.
    std::uint32_t runWithProgress(int total, bool toBreakpoint);
    // Before a run: the breakpoints as addresses, the stop reason cleared.
    void armRunStops();
    // After a run: says in the status bar why it ended early, if it did.
    void reportRun(std::uint32_t ran, std::uint32_t asked, bool cancelled, bool toBreakpoint);
    // Tells the run's observers where a step back left the machine, and
    // shows it. Every observer that keeps a record of the run is told here.
    void afterStepBack();
    // Puts the events pending now into the Event Manager window.
    void showPendingEvents();
    // The window a run's notice belongs to: the progress dialog of Execute...
    // while one runs, else the main window.
    QWidget* noticeParent();

    CVelatrixDoc* m_document;
    ToolWindowSet m_toolWindows;
    ToolWindowDelivery m_delivery;
    std::unique_ptr<velatrix::Assembler> m_assembler;
    std::unique_ptr<velatrix::Processor> m_processor;
    // Recorded from the processor's own signals; the panel draws it.
    velatrix::PipelineChart m_chart;
    QPointer<CPipelineChartPanel> m_chartPanel;
    QPointer<CDatapathPanel> m_datapathPanel;
    // Every nanosecond of the last cycles, for the Timeline panel and VCD.
    velatrix::trace::TimelineRecorder m_timeline;
    QPointer<CTimelinePanel> m_timelinePanel;
    // Counted since the load, from the processor's own signals.
    velatrix::Statistics m_statistics;
    QPointer<CStatisticsPanel> m_statisticsPanel;
    // The margin's counts: the statistics by source line.
    void showLineStatistics();
    QProgressDialog* m_runDialog = nullptr;  // while runCycles runs

    velatrix::NumberFormat m_numberFormat = velatrix::NumberFormat::Binary;
    // The observers of m_processor's run, from the view's start on.
    velatrix::History m_history;
    velatrix::RunStops m_runStops;
    velatrix::ObserverList m_observers;
    // Attached to m_observers only while the Datapath panel shows this view.
    velatrix::trace::DatapathWatcher m_datapath;
    bool m_datapathWatched = false;
    // The program last loaded: how many words were listed, and the source
    // line of each word (entry k: the word at byte address 4k).
    std::int32_t m_listedWords = -1;  // -1: nothing loaded by this view
    std::vector<std::int32_t> m_loadedLines;
};

}  // namespace velatrix::app
