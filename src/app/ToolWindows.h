#pragma once
// The six tool windows: modeless, owned by the main window, pure output.
// Each is created once when the main window is made and lives as long as it;
// closing one (its close box, Escape or Enter) only hides it, and the
// commands keep writing into it while it is hidden. No list sorts: lines
// appear in the order they are added.

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace velatrix::app {

// The common frame of a tool window: a small-caption tool window of a fixed
// client size given in dialog units.
class CToolWindowDlg : public QDialog {
    Q_OBJECT
public:
    CToolWindowDlg(int resourceId, const QString& caption, int widthUnits, int heightUnits, QWidget* owner);

    int resourceId() const { return m_resourceId; }
    // Shows the window in its normal state (restored if minimised), in front.
    void showNormalWindow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Enter: the dialog's OK, which reads the fields back and hides the window.
    virtual void onOK();

    QListWidget* makeListBox(const QRect& geometry);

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
};

// The six windows, created together by the main window (which owns them).
struct ToolWindowSet {
    CRegistersDlg* registers = nullptr;
    CPipelineRegistersDlg* pipelineRegisters = nullptr;
    CDataMemoryDlg* dataMemory = nullptr;
    CInstructionMemoryDlg* instructionMemory = nullptr;
    CEventManagerDlg* eventManager = nullptr;
    CCyclesExecutedDlg* cyclesExecuted = nullptr;

    static ToolWindowSet create(QWidget* owner);
    // In start-up order: Registers, Pipeline Registers, Data Memory,
    // Instruction Memory, Event Manager, Cycles Executed.
    QList<CToolWindowDlg*> all() const;
};

}  // namespace velatrix::app
