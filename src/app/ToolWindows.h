#pragma once
// The six tool windows: dock panels of the main window, pure output. Each is
// created once when the main window is made and lives as long as it; it can
// be docked beside the documents, stacked with others as tabs, or float.
// Closing one (its close button, Escape or Enter) only hides it, and the
// commands keep writing into it while it is hidden. No list sorts: lines
// appear in the order they are added.

#include <QByteArray>
#include <QDockWidget>
#include <QString>
#include <QStringList>
#include <cstdint>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpacerItem;

namespace velatrix::app {

class CListAnnotationDelegate;
class CPipelineChartPanel;
class CDatapathPanel;
class CTimelinePanel;
class CStatisticsPanel;
class CCachePanel;

// The common frame of a tool window: a dock panel with the window's caption,
// whose contents (widget()) ask for the window's size in dialog units and
// follow the panel's size when it is resized.
class CToolWindowDlg : public QDockWidget {
    Q_OBJECT
public:
    CToolWindowDlg(int resourceId, const QString& caption, int widthUnits, int heightUnits, QWidget* owner);

    int resourceId() const { return m_resourceId; }
    // Shows the panel, in front of the panels it is stacked with.
    void showNormalWindow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Enter: the dialog's OK, which reads the fields back and hides the window.
    virtual void onOK();

    QListWidget* makeListBox();

private:
    int m_resourceId;
};

// Lines of a list box, for the commands' readers and the tests.
QStringList listLines(const QListWidget* list);

class CRegistersDlg : public CToolWindowDlg {
    Q_OBJECT
public:
    explicit CRegistersDlg(QWidget* owner);
    QListWidget* m_list;
};

class CPipelineRegistersDlg : public CToolWindowDlg {
    Q_OBJECT
public:
    explicit CPipelineRegistersDlg(QWidget* owner);
    QListWidget* m_list;
    // Each register's instruction, as disassembly under its heading (and
    // the one being fetched beside the PC).
    CListAnnotationDelegate* m_disassembly;
};

class CDataMemoryDlg : public CToolWindowDlg {
    Q_OBJECT
public:
    explicit CDataMemoryDlg(QWidget* owner);

    // The Char Format edit: emptied, then filled with data memory bytes.
    void clearCharFormat();
    void appendCharFormat(const QByteArray& bytes);
    const QByteArray& charFormatBytes() const { return m_charBytes; }

    QPlainTextEdit* m_charFormat;
    QListWidget* m_wordList;

private:
    QByteArray m_charBytes;  // what the edit shows, as bytes
};

class CInstructionMemoryDlg : public CToolWindowDlg {
    Q_OBJECT
public:
    explicit CInstructionMemoryDlg(QWidget* owner);
    QListWidget* m_list;
    // The disassembly beside each word.
    CListAnnotationDelegate* m_disassembly;
};

class CEventManagerDlg : public CToolWindowDlg {
    Q_OBJECT
public:
    explicit CEventManagerDlg(QWidget* owner);
    // Replaces the whole list with these lines, in order.
    void setLines(const QStringList& lines);
    QListWidget* m_list;
};

class CCyclesExecutedDlg : public CToolWindowDlg {
    Q_OBJECT
public:
    explicit CCyclesExecutedDlg(QWidget* owner);

    // false: member to field; true: field to member (always succeeds on the
    // digits the field holds).
    void updateData(bool saveAndValidate);

    std::uint32_t m_cyclesExecuted = 0;
    QLineEdit* m_edit;

protected:
    void onOK() override;
    void changeEvent(QEvent* event) override;

private:
    void fitToFont();
    QHBoxLayout* m_row;
    QLabel* m_label;
    QSpacerItem* m_gap;
};

// The six windows, created together by the main window (which owns them and
// docks them).
struct ToolWindowSet {
    CRegistersDlg* registers = nullptr;
    CPipelineRegistersDlg* pipelineRegisters = nullptr;
    CDataMemoryDlg* dataMemory = nullptr;
    CInstructionMemoryDlg* instructionMemory = nullptr;
    CEventManagerDlg* eventManager = nullptr;
    CCyclesExecutedDlg* cyclesExecuted = nullptr;
    // Beyond the six: the pipeline chart of the last document that ran.
    CPipelineChartPanel* pipelineChart = nullptr;
    // The datapath schematic of the last document that ran.
    CDatapathPanel* datapath = nullptr;
    // The nanosecond timeline of the last document that ran.
    CTimelinePanel* timeline = nullptr;
    // The run statistics of the last document that ran.
    CStatisticsPanel* statistics = nullptr;
    // The caches of the last document that ran.
    CCachePanel* caches = nullptr;

    static ToolWindowSet create(QWidget* owner);
    // In start-up order: Registers, Pipeline Registers, Data Memory,
    // Instruction Memory, Event Manager, Cycles Executed.
    QList<CToolWindowDlg*> all() const;
};

}  // namespace velatrix::app
