/*
 * Runs a modal dialog that edits its own vector of watches: the constructor takes the list, Add
 * and Remove change m_watches, and the caller reads it back through watches(). Text from the
 * fields goes through the parse functions, which share parseInteger, into a Watch that
 * addFromFields appends. Both changes to the vector end in fillList, which keeps row i of the list
 * equal to watch i; removeSelected depends on that. Cancel does not undo the edits, so a caller
 * has to check the dialog's result before it takes watches().
 */
#include "app/WatchDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "app/MessageService.h"
#include "components/Memory.h"

namespace velatrix::app {

namespace {

using Watch = velatrix::RunStops::Watch;

// Decimal (with a sign) or 0x hexadecimal, within `low`..`high`.
std::optional<qint64> parseInteger(const QString& text, qint64 low, qint64 high) {
    const QString t = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // Allows one to eight characters after the prefix. The length is tested before the value,
        // so 0x000000001 is refused although it equals 1.
        if (t.size() < 3 || t.size() > 10) return std::nullopt;
        value = t.mid(2).toLongLong(&ok, 16);
    } else {
        value = t.toLongLong(&ok, 10);
    }
    // Text that is no number, or that overflows 64 bits, leaves ok false, so it is refused along
    // with values out of range.
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> CWatchDlg::parseRegister(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("%r"))) t = t.mid(2);
    // The digits-only test comes before parseInteger because that would also take a sign or 0x:
    // "%r5", "5" and "05" give 5, while "+5" and "0x5" are refused.
    if (t.isEmpty() || !std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit(); })) return std::nullopt;
    const std::optional<qint64> n = parseInteger(t, 0, 31);
    if (!n) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

std::optional<std::int32_t> CWatchDlg::parseWordAddress(const QString& text) {
    // The upper bound is the address of the last whole word, so that all four bytes lie inside the
    // memory. "0x10" gives 16; "6" is in range but fails the test for a multiple of 4.
    const std::optional<qint64> n = parseInteger(text, 0, velatrix::Memory::kSize - 4);
    if (!n || *n % 4 != 0) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

std::optional<std::int32_t> CWatchDlg::parseValue(const QString& text) {
    // Signed or unsigned 32-bit: 0xFFFFFFFF, 4294967295 and -1 are one value.
    const std::optional<qint64> n = parseInteger(text, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::uint32_t>::max());
    if (!n) return std::nullopt;
    // The step through unsigned wraps modulo 2^32 and keeps the bit pattern: 4294967295 becomes
    // 0xFFFFFFFF and then -1, and 2147483648 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*n));
}

// The value is shown signed whatever way it was typed, so a watch entered as 0xFFFFFFFF reads " =
// -1". A hit count of 1, the plain case, is left out.
QString CWatchDlg::describe(const Watch& watch) {
    QString text = QString::fromStdString(velatrix::RunStops::nameOf(watch));
    text += watch.condition == velatrix::RunStops::Condition::Changes ? QStringLiteral(" changes")
                                                                     : QStringLiteral(" = %1").arg(watch.value);
    if (watch.hitCount > 1) text += QStringLiteral(", stops at hit %1").arg(watch.hitCount);
    if (watch.hits > 0) text += QStringLiteral(" (hit %1 so far)").arg(watch.hits);
    return text;
}

CWatchDlg::CWatchDlg(std::vector<Watch> watches, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_watches(std::move(watches)) {
    setObjectName(QStringLiteral("watchDialog"));
    setWindowTitle(QStringLiteral("Watch"));
    setModal(true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("watchList"));
    m_list->setAccessibleName(QStringLiteral("Watches"));
    m_removeButton = new QPushButton(QStringLiteral("&Remove"), this);
    connect(m_removeButton, &QPushButton::clicked, this, &CWatchDlg::removeSelected);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(m_removeButton);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);

    auto* newWatch = new QGroupBox(QStringLiteral("New watch"), this);
    m_kind = new QComboBox(newWatch);
    m_kind->addItems({QStringLiteral("Register"), QStringLiteral("Data memory word")});
    m_where = new QLineEdit(newWatch);
    m_where->setObjectName(QStringLiteral("where"));
    m_condition = new QComboBox(newWatch);
    m_condition->addItems({QStringLiteral("changes"), QStringLiteral("= value")});
    m_value = new QLineEdit(newWatch);
    m_value->setObjectName(QStringLiteral("value"));
    m_hitCount = new QLineEdit(QStringLiteral("1"), newWatch);
    m_hitCount->setObjectName(QStringLiteral("hitCount"));
    m_addButton = new QPushButton(QStringLiteral("&Add"), newWatch);
    connect(m_addButton, &QPushButton::clicked, this, &CWatchDlg::addFromFields);
    // addRow makes each label the buddy of its field, so the letter after & moves the focus there.
    // These letters have to stay distinct from one another and from those of Add and Remove.
    auto* form = new QFormLayout(newWatch);
    form->addRow(QStringLiteral("&Watch:"), m_kind);
    form->addRow(QStringLiteral("W&here:"), m_where);
    form->addRow(QStringLiteral("&Stop when it:"), m_condition);
    form->addRow(QStringLiteral("&Value:"), m_value);
    form->addRow(QStringLiteral("Stop at hi&t:"), m_hitCount);
    form->addRow(QString(), m_addButton);
    // Connected only now, when the combo boxes are filled and the fields exist: addItems changes
    // the current index, and updateFields would then use pointers that are not yet set.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CWatchDlg::updateFields);
    connect(m_condition, &QComboBox::currentIndexChanged, this, &CWatchDlg::updateFields);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_okButton = buttons->button(QDialogButtonBox::Ok);
    m_cancelButton = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWatchDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWatchDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("A run stops after the cycle that trips a watch."), this));
    layout->addLayout(listRow);
    layout->addWidget(newWatch);
    layout->addWidget(buttons);

    fillList();
    updateFields();
    m_where->setFocus();
}

// Relies on the order of the addItems calls: kind 0 is the register, condition 1 is "= value". A
// disabled value field keeps its text, which addFromFields ignores while the condition is
// "changes".
void CWatchDlg::updateFields() {
    m_where->setPlaceholderText(m_kind->currentIndex() == 0 ? QStringLiteral("%r0 to %r31")
                                                            : QStringLiteral("byte address, a multiple of 4"));
    m_value->setEnabled(m_condition->currentIndex() == 1);
    m_removeButton->setEnabled(!m_watches.empty());
}

void CWatchDlg::fillList() {
    m_list->clear();
    for (const Watch& watch : m_watches) m_list->addItem(describe(watch));
    // Selects the last row: the new watch after an add, and after a removal whichever watch is now
    // last.
    if (!m_watches.empty()) m_list->setCurrentRow(m_list->count() - 1);
    updateFields();
}

// The focus is set after the message call, and the whole text is selected so that typing replaces
// it.
void CWatchDlg::fail(QLineEdit* field, const QString& message) {
    messageService().exclamation(this, message);
    field->setFocus();
    field->selectAll();
}

// Reads the place, the value and the hit count in that order and stops at the first that fails.
// The watch is appended after the last check, so a failure leaves m_watches as it was. Equal
// watches are not looked for.
bool CWatchDlg::addFromFields() {
    Watch watch;
    const bool isRegister = m_kind->currentIndex() == 0;
    watch.kind = isRegister ? velatrix::RunStops::WatchKind::Register : velatrix::RunStops::WatchKind::DataWord;
    const std::optional<std::int32_t> where =
        isRegister ? parseRegister(m_where->text()) : parseWordAddress(m_where->text());
    if (!where) {
        fail(m_where, isRegister ? QStringLiteral("Please enter a register from %r0 to %r31.")
                                 : QStringLiteral("Please enter the byte address of a data memory word: a "
                                                  "multiple of 4 from 0 to %1.")
                                       .arg(velatrix::Memory::kSize - 4));
        return false;
    }
    watch.where = *where;
    if (m_condition->currentIndex() == 1) {
        const std::optional<std::int32_t> value = parseValue(m_value->text());
        if (!value) {
            fail(m_value, QStringLiteral("Please enter a 32-bit value: a decimal number or 0x and hex digits."));
            return false;
        }
        watch.condition = velatrix::RunStops::Condition::Equals;
        watch.value = *value;
    }
    const std::optional<qint64> hits = parseInteger(m_hitCount->text(), 1, 1000000);
    if (!hits) {
        fail(m_hitCount, QStringLiteral("Please enter an integer between 1 and 1000000."));
        return false;
    }
    watch.hitCount = static_cast<int>(*hits);
    m_watches.push_back(watch);
    // An empty place is what tells accept() that nothing is waiting. Left filled, the same watch
    // would be added a second time on OK. The other fields stay as they are for the next watch.
    m_where->clear();
    fillList();
    return true;
}

void CWatchDlg::removeSelected() {
    const int row = m_list->currentRow();
    // The current row is -1 when the list has none, and erasing there would be undefined.
    if (row < 0 || row >= static_cast<int>(m_watches.size())) return;
    m_watches.erase(m_watches.begin() + row);
    fillList();
}

void CWatchDlg::accept() {
    // A watch described but not added is what the user means by OK.
    if (!m_where->text().trimmed().isEmpty() && !addFromFields()) return;
    // Reached when the place is blank or its watch was added. A changed value or hit count alone
    // does not count as a watch waiting to be added.
    QDialog::accept();
}

}  // namespace velatrix::app
