#pragma once
// The modal dialogs: "Processor Info" (the run parameters), "Execute" (a
// number of cycles to run) and the About box.
//
// Data exchange follows the classic rule: when a dialog opens, its members
// are written into its fields; OK reads the fields back step by step, and the
// first step that fails shows one message, puts the focus back into its field
// with the text selected and leaves the dialog open. Cancel, Escape and the
// close box end the dialog without any check, the members unchanged.

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velatrix::app {

class CModalDlg : public QDialog {
    Q_OBJECT
public:
    CModalDlg(int resourceId, const QString& caption, int widthUnits, int heightUnits, QWidget* parent);

    // false: members to fields; true: fields to members with validation.
    bool updateData(bool saveAndValidate);
    void accept() override;

protected:
    virtual bool doDataExchange(bool saveAndValidate) = 0;
    // One unsigned decimal field: "Please enter a positive integer." when the
    // text is not one.
    bool exchangeUInt(bool saveAndValidate, QLineEdit* field, std::uint32_t& member);
    // The range check: "Please enter an integer between %1 and %2."
    bool checkRange(bool saveAndValidate, QLineEdit* field, std::uint32_t value, std::uint32_t low,
                    std::uint32_t high);

    void showEvent(QShowEvent* event) override;

    QLineEdit* makeEdit(int id, const QRect& geometry);
    QPushButton* makeButton(int id, const QString& text, const QRect& geometry, bool isDefault);

private:
    void fail(QLineEdit* field, const QString& message);

    bool m_initialized = false;
};

class CProcessorInfoDlg : public CModalDlg {
    Q_OBJECT
public:
    explicit CProcessorInfoDlg(QWidget* parent = nullptr);

    std::uint32_t m_cyclesPerFF = 0;  // "Cycles/FF", 0..100: the cycles of Execute M Cycles
    std::uint32_t m_nsPerCycle = 0;   // "NS per cycle", 1..100
    std::uint32_t m_runLimit = 100000;  // "Run limit": Run to Breakpoint's cap, 1..1000000 cycles

    QLineEdit* m_cyclesPerFFEdit;  // edit 1001
    QLineEdit* m_nsPerCycleEdit;   // edit 1002
    QLineEdit* m_runLimitEdit;     // edit 1003
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;

protected:
    bool doDataExchange(bool saveAndValidate) override;
};

class CExecuteDlg : public CModalDlg {
    Q_OBJECT
public:
    static constexpr std::uint32_t kMinCycles = 1;
    static constexpr std::uint32_t kMaxCycles = 1000000;

    explicit CExecuteDlg(QWidget* parent = nullptr);

    std::uint32_t m_cycles = 1;  // "Enter cycles to execute", 1..maxCycles()
    // The most it admits: kMaxCycles, or fewer when the simulated clock has
    // room for fewer. The dialog says its range under the field.
    void setMaxCycles(std::uint32_t cycles);
    std::uint32_t maxCycles() const { return m_maxCycles; }
    QLabel* m_rangeLabel;

    QLineEdit* m_cyclesEdit;  // edit 1001
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;

protected:
    bool doDataExchange(bool saveAndValidate) override;

private:
    std::uint32_t m_maxCycles = kMaxCycles;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace velatrix::app
