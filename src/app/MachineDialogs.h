#pragma once
// The machine of a document (Simulator menu):
//   CComponentDelaysDialog (Simulator > Component Delays...): every
//   component of the machine chosen, by the Event Manager's name, with its
//   delay (0..20 ns); the whole set is checked as it is typed (a loop of
//   zero-delay components is refused with the design check's words) and OK
//   stays disabled while it is refused. The next Load takes the delays up.
//   CCompareMachinesDialog (Simulator > Compare Machines...): the table of
//   velatrix-cli compare (session/MachineCompare.h) for the document's
//   program on every machine, with the delays chosen; Compare runs it again
//   with other cycles or an "until" label.

#include <QDialog>
#include <string>
#include <vector>

#include "datapath/Machines.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace velatrix::app {

class CComponentDelaysDialog : public QDialog {
    Q_OBJECT
public:
    CComponentDelaysDialog(const velatrix::MachineDesign& machine, const velatrix::DelayChanges& current,
                           QWidget* parent = nullptr);
    // The components whose delay differs from the machine's own.
    velatrix::DelayChanges delays() const;

private:
    void check();
    const velatrix::MachineDesign& m_machine;
    std::vector<QSpinBox*> m_fields;  // in the machine's component order
    QLabel* m_problem;
    QDialogButtonBox* m_buttons;
};

class CCompareMachinesDialog : public QDialog {
    Q_OBJECT
public:
    CCompareMachinesDialog(std::string source, velatrix::DelayChanges delays, QWidget* parent = nullptr);
    // Runs the comparison with the cycles and the label typed.
    void compare();

private:
    std::string m_source;
    velatrix::DelayChanges m_delays;
    QSpinBox* m_cycles;
    QLineEdit* m_until;
    QTableWidget* m_table;
    QLabel* m_verdict;
};

}  // namespace velatrix::app
