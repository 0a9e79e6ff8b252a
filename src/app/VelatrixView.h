#pragma once
// CVelatrixView: the client of a document window. A plain-text editor that
// wraps long lines at the window's edge, and that owns the simulator working
// on its text: one Assembler and one Processor, built with the view and
// destroyed with it. Its commands take the text to the assembler, the image
// to the processor, and have the state display write into the tool windows.

#include <QByteArray>
#include <QPlainTextEdit>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "app/ToolWindowDelivery.h"
#include "app/ToolWindows.h"
#include "trace/PipelineChart.h"

class QPrinter;
class QProgressDialog;

namespace velatrix {
class Assembler;
class Processor;
}  // namespace velatrix

namespace velatrix::app {

class CVelatrixDoc;

class CVelatrixView : public QPlainTextEdit {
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
    const velatrix::PipelineChart& pipelineChart() const { return m_chart; }

private:
    bool clockHasRoomFor(std::uint32_t cycles);
    void refreshStateWindows();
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
    QProgressDialog* m_runDialog = nullptr;  // while runCycles runs
};

}  // namespace velatrix::app
