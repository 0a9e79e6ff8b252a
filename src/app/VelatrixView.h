#pragma once
// CVelatrixView: the client of a document window. A plain-text editor that
// wraps long lines at the window's edge, and that owns the simulator working
// on its text: one Session (session/Session.h), built with the view and
// destroyed with it. Its commands hand the text and the run to the session
// and draw what it gives into the tool windows and panels.
//
// The debugger's side lives in the session too: stepping back, breakpoints
// and watchpoints. Every run command stops after a clock edge that leaves the
// PC at a breakpointed line's instruction, or after a cycle that trips a
// watchpoint; the view then says why in the status bar (statusMessage). The
// breakpoints are the editor's lines, mapped to the lines of the program
// loaded even when the text was edited since the load.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/CodeEditor.h"
#include "app/TextCodec.h"
#include "app/ToolWindowDelivery.h"
#include "app/CacheWindow.h"
#include "app/ToolWindows.h"
#include "display/NumberText.h"
#include "session/Session.h"

class QPrinter;
class QProgressDialog;

namespace velatrix {
class Assembler;
class Processor;
}  // namespace velatrix

namespace velatrix::app {

class CVelatrixDoc;
class SessionController;

class CVelatrixView : public CodeEditor {
    Q_OBJECT
public:
    CVelatrixView(CVelatrixDoc* document, const ToolWindowSet& toolWindows, QWidget* parent = nullptr);
    ~CVelatrixView() override;

    CVelatrixDoc* GetDocument() const { return m_document; }
    // Leaves the document when the window closes (the widget itself may be
    // deleted later).
    void detachFromDocument();

    // The text as document bytes (in the line ends it was set with, CR LF
    // for a new text), and replacing it whole (as loading a file does: the
    // document's modified flag is left alone). With a document, the text is
    // the document's, shared by its windows.
    QByteArray textBytes() const;
    void setTextBytes(const QByteArray& bytes);

    velatrix::Session& session() { return m_session; }
    SessionController& controller() { return *m_controller; }
    const velatrix::Assembler& assembler() const { return m_session.assembler(); }
    const velatrix::Processor& processor() const { return m_session.processor(); }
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
    const std::vector<velatrix::RunStops::Watch>& watches() const { return m_session.watches(); }
    void setWatches(const std::vector<velatrix::RunStops::Watch>& watches);

    // The instruction addresses of the breakpointed lines, in the program
    // last loaded: each line's instruction words (a line holds at most one,
    // a label's line the instruction after its colon). A line edited since
    // the load keeps its instruction; a line typed since has none.
    std::vector<std::int32_t> breakpointAddresses();

    bool canStepBack() const;
    const velatrix::History& history() const { return *m_session.history(); }
    // Whether the text's lines were edited since Load program (the program
    // loaded still runs; breakpoints and marks follow the edited lines).
    bool editedSinceLoad() const;
    // Whether the text differs from the one the program loaded was
    // assembled from (an edit after Assemble counts even before the load).
    // The gutter's stage marks say so.
    bool programTextChanged() const;
    // The pipeline's stages in the editor's gutter, from the session's
    // chart, at the lines where the loaded program's lines stand now.
    void showStageMarks();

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
    // Simulator > Caches...: the caches the next load gives the machine.
    void OnCaches();
    // Simulator > Machine: the machine the next load builds, with the delay
    // changes it has components for (the others are dropped, and the status
    // bar says so).
    void chooseMachine(const QString& name);
    // Simulator > Component Delays...: the delays the next load gives the
    // machine chosen.
    void OnComponentDelays();
    // Simulator > Compare Machines...: the document's program on every machine.
    void OnCompareMachines();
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
    // A run's description in words, for a screen reader (SessionController).
    void narration(const QString& text);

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
    const velatrix::PipelineChart& pipelineChart() const { return *m_session.chart(); }

    // The Datapath panel: shows this view's machine in it when the panel is
    // shown (else nothing: a hidden panel costs the run nothing).
    void showDatapath();
    // Whether the run tells the datapath watcher what changes; attaching it
    // part-way starts with nothing marked as changed.
    void watchDatapath(bool on) { m_session.watchDatapath(on); }
    bool datapathWatched() const { return m_session.datapathWatched(); }
    // The session's frame, its stage headings naming branch targets by the
    // source's labels ("ba end"), as the chart and the windows' notes do.
    velatrix::trace::DatapathFrame datapathFrame() const;
    // One nanosecond of clock (the cycle may be left part-way, as Execute a
    // nanosecond of clock leaves it at each notice); the Event Manager then
    // lists the evaluations pending. False when it did not run or a
    // breakpoint or watchpoint stopped the run at the clock edge.
    bool stepNanosecond();
    // Puts this view's nanosecond timeline into the Timeline panel.
    void showTimeline();
    const velatrix::trace::TimelineRecorder& timeline() const { return *m_session.timeline(); }
    // Puts this view's run statistics into the Statistics panel.
    void showStatistics();
    void showCaches();
    const velatrix::Statistics& statistics() const { return *m_session.statistics(); }
    // Each line's completions and stall cycles in the editor's margin.
    void setLineStatisticsShown(bool on);
    // Shows this view's machine in every tool window and panel (another
    // document window became the active one).
    void showInToolWindows();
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
    // After a run: says in the status bar why it ended early, if it did.
    void reportRun(const velatrix::Session::RunResult& run, std::uint32_t asked, bool toBreakpoint);
    // Shows where a step back left the machine (the session rewound its
    // observers).
    void afterStepBack();
    // Before a notice: the Event Manager list as the table stands, once a
    // nanosecond of this command has run (before that, the list the last
    // refresh left: empty).
    void showEventsAtNotice();
    // Puts the events pending now into the Event Manager window.
    void showPendingEvents();
    // The window a run's notice belongs to: the progress dialog of Execute...
    // while one runs, else the main window.
    QWidget* noticeParent();

    CVelatrixDoc* m_document;
    LineEnds m_lineEnds = LineEnds::CrLf;  // of a text without a document
    ToolWindowSet m_toolWindows;
    ToolWindowDelivery m_delivery;
    // The program and its machine, with the chart, the timeline, the history
    // and the stops of its run, and the lines it came from (a child).
    SessionController* m_controller;
    velatrix::Session& m_session;  // the controller's
    QPointer<CPipelineChartPanel> m_chartPanel;
    QPointer<CDatapathPanel> m_datapathPanel;
    QPointer<CTimelinePanel> m_timelinePanel;
    QPointer<CStatisticsPanel> m_statisticsPanel;
    QPointer<CCachePanel> m_cachePanel;
    // The margin's counts, by the lines of the program loaded as they stand.
    void showLineStatistics();
    QProgressDialog* m_runDialog = nullptr;  // while runCycles runs

    velatrix::NumberFormat m_numberFormat = velatrix::NumberFormat::Binary;
};

}  // namespace velatrix::app
