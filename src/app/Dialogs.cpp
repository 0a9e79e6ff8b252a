/*
 * Builds the modal dialogs and moves their numbers between member variables and edit fields.
 * CModalDlg drives the exchange: the first show calls doDataExchange(false) to fill the fields,
 * and OK calls doDataExchange(true) and closes the dialog only when that returns true. A caller
 * therefore sets the members before showing a dialog and reads them once it was accepted. Geometry
 * is in dialog units of the font that the constructor sets first, so the layout follows the dialog
 * zoom.
 */
#include "app/Dialogs.h"

#include <algorithm>

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "app/AppResources.h"
#include "app/DialogUnits.h"
#include "app/Zoom.h"
#include "app/MessageService.h"
#include "app/Resource.h"
#include "app/Strings.h"

namespace velatrix::app {

namespace {

// An unsigned 32-bit decimal number, blanks around it allowed; nothing else.
std::optional<std::uint32_t> parseUnsigned(const QString& text) {
    // Ten characters are enough for 4294967295, the largest 32-bit value, and too few to overflow
    // the 64-bit conversion: 4294967296 converts correctly and is then refused by the comparison.
    // Leading zeros count toward the ten, and a sign or an inner blank fails in the digit loop.
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
    for (const QChar ch : digits) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return std::nullopt;
    }
    const qulonglong value = digits.toULongLong();
    if (value > 0xffffffffULL) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

constexpr Qt::WindowFlags kModalFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

}  // namespace

// The zoomed font has to be set before the size is computed, since DialogUnits measures font();
// the derived constructors rely on the same font for their own geometry.
CModalDlg::CModalDlg(int resourceId, const QString& caption, int widthUnits, int heightUnits, QWidget* parent)
    : QDialog(parent, kModalFlags) {
    setObjectName(QStringLiteral("dialog%1").arg(resourceId));
    setModal(true);
    setFont(zoomedFont(dialogFont(), dialogZoomPercent()));
    setProperty(kZoomedWhenMade, true);
    setWindowTitle(caption);
    setFixedSize(DialogUnits(font()).size(widthUnits, heightUnits));
}

bool CModalDlg::updateData(bool saveAndValidate) { return doDataExchange(saveAndValidate); }

void CModalDlg::accept() {
    if (updateData(true)) QDialog::accept();
}

// m_initialized limits the exchange to the first show, so hiding and showing the dialog again
// keeps what was typed. The exchange comes before selectAll(), which needs the text in place to
// select it.
void CModalDlg::showEvent(QShowEvent* event) {
    if (!m_initialized) {
        m_initialized = true;
        updateData(false);
        if (auto* first = findChild<QLineEdit*>()) {
            first->setFocus();
            first->selectAll();
        }
    }
    QDialog::showEvent(event);
}

void CModalDlg::fail(QLineEdit* field, const QString& message) {
    messageService().exclamation(this, message);
    field->setFocus();
    field->selectAll();
}

// Saving writes member only after the text has parsed, so a false return leaves it as it was.
// Loading cannot fail.
bool CModalDlg::exchangeUInt(bool saveAndValidate, QLineEdit* field, std::uint32_t& member) {
    if (!saveAndValidate) {
        field->setText(QString::number(member));
        return true;
    }
    const std::optional<std::uint32_t> value = parseUnsigned(field->text());
    if (!value) {
        fail(field, QString::fromLatin1(kParseUInt));
        return false;
    }
    member = *value;
    return true;
}

// Both ends are included: with 1 and 100, 0 and 101 are refused. Loading skips the check, so the
// caller's chain of steps goes on to the next field.
bool CModalDlg::checkRange(bool saveAndValidate, QLineEdit* field, std::uint32_t value, std::uint32_t low,
                           std::uint32_t high) {
    if (!saveAndValidate || (value >= low && value <= high)) return true;
    fail(field, QString::fromLatin1(kRangeMessage).arg(low).arg(high));
    return false;
}

QLineEdit* CModalDlg::makeEdit(int id, const QRect& geometry) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setGeometry(geometry);
    return edit;
}

// An id of 1 makes the accepting button, any other id the rejecting one. QDialog::accept is
// virtual, so the connection reaches CModalDlg::accept and its validation. Auto-default is off for
// Cancel, which could otherwise become the default button on taking the focus.
QPushButton* CModalDlg::makeButton(int id, const QString& text, const QRect& geometry, bool isDefault) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(id == 1 ? QStringLiteral("IDOK") : QStringLiteral("IDCANCEL"));
    button->setGeometry(geometry);
    button->setDefault(isDefault);
    button->setAutoDefault(isDefault);
    connect(button, &QPushButton::clicked, this, id == 1 ? &QDialog::accept : &QDialog::reject);
    return button;
}

CProcessorInfoDlg::CProcessorInfoDlg(QWidget* parent)
    : CModalDlg(IDD_PROCESSOR_INFO, QStringLiteral("Processor Info"), 226, 83, parent) {
    const DialogUnits units(font());
    m_okButton = makeButton(1, QStringLiteral("OK"), units.rect(20, 57, 50, 14), true);
    m_cancelButton = makeButton(2, QStringLiteral("Cancel"), units.rect(123, 56, 50, 14), false);
    QLabel* cycles = makeLabel(this, QStringLiteral("Cycles/FF"), units.rect(14, 15, 36, 13));
    QLabel* period = makeLabel(this, QStringLiteral("NS per cycle"), units.rect(15, 30, 59, 10));
    m_cyclesPerFFEdit = makeEdit(IDC_EDIT1, units.rect(73, 13, 120, 13));
    m_nsPerCycleEdit = makeEdit(IDC_EDIT2, units.rect(74, 28, 119, 13));
    // Each field is named by its label (for screen readers).
    cycles->setBuddy(m_cyclesPerFFEdit);
    period->setBuddy(m_nsPerCycleEdit);
    // The debugger's field, in the room left above the buttons.
    auto* limit = makeLabel(this, QStringLiteral("Run limit"), units.rect(15, 44, 59, 10));
    m_runLimitEdit = makeEdit(IDC_EDIT3, units.rect(74, 42, 119, 12));
    limit->setBuddy(m_runLimitEdit);
    const QString limitTip = QStringLiteral("Run to Breakpoint stops after this many cycles (1 to %1)")
                                 .arg(CExecuteDlg::kMaxCycles);
    limit->setToolTip(limitTip);
    m_runLimitEdit->setToolTip(limitTip);
    // The buttons were created before the fields, so without this chain Tab would visit them
    // first. A new field has to be linked in here too.
    setTabOrder(m_cyclesPerFFEdit, m_nsPerCycleEdit);
    setTabOrder(m_nsPerCycleEdit, m_runLimitEdit);
    setTabOrder(m_runLimitEdit, m_okButton);
    setTabOrder(m_okButton, m_cancelButton);
}

bool CProcessorInfoDlg::doDataExchange(bool save) {
    // A copy of each member, so that a refused OK leaves both untouched.
    std::uint32_t cycles = m_cyclesPerFF;
    std::uint32_t ns = m_nsPerCycle;
    std::uint32_t limit = m_runLimit;
    // Each value is parsed and range-checked before the next field is read, so the uppermost bad
    // field is the one reported. With 20, 0 and 5000 entered, the first passes, the second stops
    // at its low bound of 1, and the third is not read.
    if (!exchangeUInt(save, m_cyclesPerFFEdit, cycles)) return false;
    if (!checkRange(save, m_cyclesPerFFEdit, cycles, 0, 100)) return false;
    if (!exchangeUInt(save, m_nsPerCycleEdit, ns)) return false;
    if (!checkRange(save, m_nsPerCycleEdit, ns, 1, 100)) return false;
    if (!exchangeUInt(save, m_runLimitEdit, limit)) return false;
    if (!checkRange(save, m_runLimitEdit, limit, CExecuteDlg::kMinCycles, CExecuteDlg::kMaxCycles)) return false;
    // Reached on loading as well, where the copies still hold the members' own values and the
    // assignments change nothing.
    m_cyclesPerFF = cycles;
    m_nsPerCycle = ns;
    m_runLimit = limit;
    return true;
}

CExecuteDlg::CExecuteDlg(QWidget* parent) : CModalDlg(IDD_EXECUTE, QStringLiteral("Execute"), 150, 62, parent) {
    const DialogUnits units(font());
    auto* label = new QLabel(QStringLiteral("&Enter cycles to execute :"), this);
    label->setGeometry(units.rect(7, 7, 136, 11));
    m_cyclesEdit = makeEdit(IDC_EDIT1, units.rect(7, 19, 136, 12));
    label->setBuddy(m_cyclesEdit);
    // Its range, before one types past it.
    m_rangeLabel = new QLabel(this);
    m_rangeLabel->setObjectName(QStringLiteral("executeRange"));
    m_rangeLabel->setGeometry(units.rect(7, 31, 136, 9));
    // Has to come after the field and the range label are created, because it writes to both.
    setMaxCycles(kMaxCycles);
    m_okButton = makeButton(1, QStringLiteral("OK"), units.rect(7, 40, 69, 14), true);
    m_cancelButton = makeButton(2, QStringLiteral("Cancel"), units.rect(77, 40, 66, 14), false);
}

// Clamping keeps the range from being empty: 0 becomes 1, and 2000000 becomes 1000000. A limit of
// 500 reads "From 1 to 500 cycles (the clock's range).", while the full limit omits the note in
// brackets. m_cycles is not adjusted; a value above the new limit is refused when OK is pressed.
void CExecuteDlg::setMaxCycles(std::uint32_t cycles) {
    m_maxCycles = std::clamp(cycles, kMinCycles, kMaxCycles);
    const QString range = QStringLiteral("From %1 to %2 cycles.").arg(kMinCycles).arg(m_maxCycles);
    m_rangeLabel->setText(m_maxCycles < kMaxCycles ? QStringLiteral("From %1 to %2 cycles (the clock's range).")
                                                         .arg(kMinCycles)
                                                         .arg(m_maxCycles)
                                                   : range);
    m_cyclesEdit->setAccessibleDescription(m_rangeLabel->text());
    m_cyclesEdit->setToolTip(m_rangeLabel->text());
}

bool CExecuteDlg::doDataExchange(bool save) {
    std::uint32_t cycles = m_cycles;
    if (!exchangeUInt(save, m_cyclesEdit, cycles)) return false;
    if (!checkRange(save, m_cyclesEdit, cycles, kMinCycles, m_maxCycles)) return false;
    m_cycles = cycles;
    return true;
}

// Derives from QDialog directly, as there is nothing to exchange, and so repeats the font, zoom
// and size steps of CModalDlg.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, kModalFlags) {
    initAppResources();
    setObjectName(QStringLiteral("dialog%1").arg(IDD_ABOUTBOX));
    setModal(true);
    setFont(zoomedFont(dialogFont(), dialogZoomPercent()));
    setProperty(kZoomedWhenMade, true);
    setWindowTitle(QStringLiteral("About Velatrix"));
    const DialogUnits units(font());
    setFixedSize(units.size(217, 55));
    auto* icon = new QLabel(this);
    const QRect iconRect = units.rect(11, 17, 20, 20);
    icon->setGeometry(iconRect);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/idr_mainframe.png")).pixmap(iconRect.size()));
    makeLabel(this, QStringLiteral("Velatrix Version 1.0"), units.rect(40, 10, 119, 8));
    makeLabel(this, QStringLiteral("A five-stage pipelined processor simulator"), units.rect(40, 25, 170, 10));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(units.rect(178, 7, 32, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace velatrix::app
