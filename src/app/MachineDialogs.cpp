/*
 * Holds two dialogs about a document's machine. The delay dialog keeps one spin box per component,
 * and each change goes through check, which collects the differing values with delays and lets OK
 * be pressed only if the design check accepts them. The comparison dialog keeps its own copy of
 * the program and the delays; compare hands them with the typed limits to compareMachines and
 * rebuilds the table and the verdict from the result. Both run their check or comparison once at
 * the end of the constructor, when the widgets it writes to exist.
 */
#include "app/MachineDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "session/MachineCompare.h"

namespace velatrix::app {

// The machine is kept by reference, so it must outlive the dialog: delays, check and the Reset
// button read its parts again later. The values in `current` are only read here, to fill the
// fields.
CComponentDelaysDialog::CComponentDelaysDialog(const velatrix::MachineDesign& machine,
                                               const velatrix::DelayChanges& current, QWidget* parent)
    : QDialog(parent), m_machine(machine) {
    setWindowTitle(QStringLiteral("Component Delays"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("The delays of the machine %1, in ns (0 to %2); the next Load takes them up.")
                                 .arg(QString::fromStdString(machine.name))
                                 .arg(velatrix::kMaxDelayNs));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* fields = new QWidget;
    auto* form = new QFormLayout(fields);
    for (const velatrix::Part& part : machine.parts) {
        auto* field = new QSpinBox;
        field->setRange(0, velatrix::kMaxDelayNs);
        field->setSuffix(QStringLiteral(" ns"));
        // Set before the signal is connected below. Otherwise a starting value other than 0 would
        // call check while m_problem and m_buttons have not been created.
        field->setValue(velatrix::delayOf(machine, current, part.name));
        field->setObjectName(QString::fromStdString(part.name));
        field->setAccessibleName(QString::fromStdString(part.name));
        field->setToolTip(QStringLiteral("The machine's own: %1 ns").arg(part.delayNs));
        connect(field, &QSpinBox::valueChanged, this, &CComponentDelaysDialog::check);
        form->addRow(QString::fromStdString(part.name), field);
        // Field k belongs to machine.parts[k]. Reset and delays both rely on this common index, so
        // a part left out of the form would shift the rest.
        m_fields.push_back(field);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(fields);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(300);
    layout->addWidget(scroll);
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("DelayProblem"));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Goes back to the machine's own delays, not to the values the dialog opened with. Each field
    // that changes runs check, so a mixed set on the way may be refused for a moment; the last
    // change judges the final set.
    connect(m_buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this, [this] {
        for (std::size_t k = 0; k < m_fields.size(); ++k) m_fields[k]->setValue(m_machine.parts[k].delayNs);
    });
    layout->addWidget(m_buttons);
    // The delays handed in get the same check as typed ones, so OK has the right state from the
    // start.
    check();
}

// Lists only what differs from the machine. With own delays 3 and 5 and fields at 3 and 7, the
// result is one entry, the second part with 7; fields all at their own values give an empty list.
velatrix::DelayChanges CComponentDelaysDialog::delays() const {
    velatrix::DelayChanges changes;
    for (std::size_t k = 0; k < m_fields.size(); ++k)
        if (m_fields[k]->value() != m_machine.parts[k].delayNs)
            changes.push_back({m_machine.parts[k].name, m_fields[k]->value()});
    return changes;
}

void CComponentDelaysDialog::check() {
    // An empty reason means the set is accepted; any other text is shown as it is and disables OK.
    const std::string reason = velatrix::checkDelays(m_machine, delays());
    m_problem->setText(QString::fromStdString(reason));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(reason.empty());
}

CCompareMachinesDialog::CCompareMachinesDialog(std::string source, velatrix::DelayChanges delays, QWidget* parent)
    : QDialog(parent), m_source(std::move(source)), m_delays(std::move(delays)) {
    setWindowTitle(QStringLiteral("Compare Machines"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral(
        "The program on every machine, with the delays chosen, as velatrix-cli compare runs it: the first machine is "
        "the baseline."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* row = new QHBoxLayout;
    m_cycles = new QSpinBox;
    // The spin box holds the count within 1 to 1000000, so compare needs no test of its own for
    // zero or negative cycles.
    m_cycles->setRange(1, 1000000);
    m_cycles->setValue(100);
    m_cycles->setObjectName(QStringLiteral("CompareCycles"));
    m_until = new QLineEdit;
    m_until->setObjectName(QStringLiteral("CompareUntil"));
    m_until->setPlaceholderText(QStringLiteral("optional, e.g. end"));
    auto* cyclesLabel = new QLabel(QStringLiteral("&Cycles"));
    cyclesLabel->setBuddy(m_cycles);
    auto* untilLabel = new QLabel(QStringLiteral("&Until label"));
    untilLabel->setBuddy(m_until);
    auto* run = new QPushButton(QStringLiteral("C&ompare"));
    connect(run, &QPushButton::clicked, this, &CCompareMachinesDialog::compare);
    row->addWidget(cyclesLabel);
    row->addWidget(m_cycles);
    row->addWidget(untilLabel);
    row->addWidget(m_until, 1);
    row->addWidget(run);
    layout->addLayout(row);
    m_table = new QTableWidget;
    m_table->setObjectName(QStringLiteral("CompareTable"));
    m_table->setAccessibleName(QStringLiteral("Machines compared"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table, 1);
    m_verdict = new QLabel;
    m_verdict->setObjectName(QStringLiteral("CompareVerdict"));
    m_verdict->setWordWrap(true);
    layout->addWidget(m_verdict);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(1100, 360);
    // Fills the table before the dialog is first seen, with 100 cycles and no label.
    compare();
}

void CCompareMachinesDialog::compare() {
    velatrix::ComparePlan plan;
    plan.delays = m_delays;
    plan.cycles = m_cycles->value();
    // Blanks around the label are dropped, so a field with only spaces counts as no label.
    plan.until = m_until->text().trimmed().toStdString();
    const velatrix::Comparison c = velatrix::compareMachines(m_source, plan);
    // This removes the cells and headers but keeps the row and column counts, which is why the
    // error branch sets both to 0; otherwise an empty grid would stay above the message.
    m_table->clear();
    if (!c.error.empty()) {
        m_table->setRowCount(0);
        m_table->setColumnCount(0);
        m_verdict->setText(QStringLiteral("Nothing was compared: %1.").arg(QString::fromStdString(c.error)));
        return;
    }
    // The column count has to be set before the header labels, which are given only to columns
    // that exist.
    m_table->setColumnCount(velatrix::kCompareColumns);
    // The first row of the result holds the headings, so 5 rows there make 4 in the widget, and
    // row r goes to r - 1 below. Without an error the result is taken to have at least that
    // heading row.
    m_table->setRowCount(static_cast<int>(c.table.size()) - 1);
    QStringList header;
    for (const std::string& cell : c.table.front()) header << QString::fromStdString(cell);
    m_table->setHorizontalHeaderLabels(header);
    for (std::size_t r = 1; r < c.table.size(); ++r) {
        for (int k = 0; k < velatrix::kCompareColumns; ++k) {
            auto* item = new QTableWidgetItem(QString::fromStdString(c.table[r][static_cast<std::size_t>(k)]));
            if (velatrix::compareColumnIsNumber(k)) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item, and the next clear deletes it.
            m_table->setItem(static_cast<int>(r) - 1, k, item);
        }
    }
    m_table->resizeColumnsToContents();
    m_verdict->setText(c.verdict.agree
                           ? QStringLiteral("Every machine ends with the registers and data memory of the first.")
                           : QStringLiteral("Some machines end with other registers or data memory than the first "
                                            "(see results)."));
}

}  // namespace velatrix::app
