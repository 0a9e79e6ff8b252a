#include "app/ToolWindows.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include "app/DialogUnits.h"
#include "app/Resource.h"
#include "app/TextCodec.h"

namespace velatrix::app {

CToolWindowDlg::CToolWindowDlg(int resourceId, const QString& caption, int widthUnits, int heightUnits,
                               QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_resourceId(resourceId) {
    setObjectName(QStringLiteral("dialog%1").arg(resourceId));
    setModal(false);
    setFont(dialogFont());
    setWindowTitle(caption);
    setFixedSize(DialogUnits(font()).size(widthUnits, heightUnits));
}

void CToolWindowDlg::showNormalWindow() {
    showNormal();
    raise();
}

void CToolWindowDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        onOK();
        return;
    case Qt::Key_Escape:
        hide();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CToolWindowDlg::onOK() { hide(); }

QListWidget* CToolWindowDlg::makeListBox(const QRect& geometry) {
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("list%1").arg(IDC_LIST));
    list->setGeometry(geometry);
    list->setSortingEnabled(false);
    list->setUniformItemSizes(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setFrameShape(QFrame::Box);
    return list;
}

QStringList listLines(const QListWidget* list) {
    QStringList lines;
    lines.reserve(list->count());
    for (int i = 0; i < list->count(); ++i) lines.append(list->item(i)->text());
    return lines;
}

CRegistersDlg::CRegistersDlg(QWidget* owner)
    : CToolWindowDlg(IDD_REGISTERS, QStringLiteral("Registers"), 169, 61, owner) {
    m_list = makeListBox(DialogUnits(font()).rect(0, 0, 169, 61));
}

CPipelineRegistersDlg::CPipelineRegistersDlg(QWidget* owner)
    : CToolWindowDlg(IDD_PIPELINE_REGISTERS, QStringLiteral("Pipeline Registers"), 195, 154, owner) {
    m_list = makeListBox(DialogUnits(font()).rect(0, 0, 195, 154));
}

CDataMemoryDlg::CDataMemoryDlg(QWidget* owner)
    : CToolWindowDlg(IDD_DATA_MEMORY, QStringLiteral("Data Memory"), 168, 153, owner) {
    const DialogUnits units(font());
    auto* wordLabel = new QLabel(QStringLiteral("Word List"), this);
    wordLabel->setGeometry(units.rect(3, 1, 132, 8));
    m_charFormat = new QPlainTextEdit(this);
    m_charFormat->setObjectName(QStringLiteral("edit%1").arg(IDC_EDIT1));
    m_charFormat->setGeometry(units.rect(0, 109, 168, 44));
    m_charFormat->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_charFormat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_charFormat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_charFormat->setTabChangesFocus(true);
    m_wordList = makeListBox(units.rect(0, 11, 168, 82));
    auto* charLabel = new QLabel(QStringLiteral("Char Format"), this);
    charLabel->setGeometry(units.rect(1, 95, 132, 8));
    setTabOrder(m_wordList, m_charFormat);
}

void CDataMemoryDlg::clearCharFormat() {
    m_charBytes.clear();
    m_charFormat->clear();
}

void CDataMemoryDlg::appendCharFormat(const QByteArray& bytes) {
    // Zero bytes add nothing; a CR LF pair is a line break even when its two
    // halves arrive separately, so the edit is redrawn from all bytes so far.
    for (const char byte : bytes) {
        if (byte != '\0') m_charBytes.append(byte);
    }
    m_charFormat->setPlainText(editorTextFromBytes(m_charBytes));
    m_charFormat->moveCursor(QTextCursor::End);
}

CInstructionMemoryDlg::CInstructionMemoryDlg(QWidget* owner)
    : CToolWindowDlg(IDD_INSTRUCTION_MEMORY, QStringLiteral("Instruction Memory"), 167, 58, owner) {
    m_list = makeListBox(DialogUnits(font()).rect(0, 0, 167, 58));
}

CEventManagerDlg::CEventManagerDlg(QWidget* owner)
    : CToolWindowDlg(IDD_EVENT_MANAGER, QStringLiteral("Event Manager"), 149, 63, owner) {
    m_list = makeListBox(DialogUnits(font()).rect(0, 0, 149, 63));
}

void CEventManagerDlg::setLines(const QStringList& lines) {
    // A run rewrites the list after every nanosecond; when the lines are the
    // ones already shown the list is left as it is.
    if (listLines(m_list) == lines) return;
    m_list->clear();
    m_list->addItems(lines);
}

CCyclesExecutedDlg::CCyclesExecutedDlg(QWidget* owner)
    : CToolWindowDlg(IDD_CYCLES_EXECUTED, QString(), 161, 31, owner) {
    const DialogUnits units(font());
    auto* label = new QLabel(QStringLiteral("No of Cycles Executed"), this);
    label->setGeometry(units.rect(7, 7, 80, 11));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit%1").arg(IDC_EDIT1));
    m_edit->setGeometry(units.rect(97, 7, 46, 12));
    m_edit->setReadOnly(true);
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    updateData(false);
}

void CCyclesExecutedDlg::updateData(bool saveAndValidate) {
    if (saveAndValidate) {
        bool ok = false;
        const uint value = m_edit->text().toUInt(&ok);
        if (ok) m_cyclesExecuted = value;
    } else {
        m_edit->setText(QString::number(m_cyclesExecuted));
    }
}

void CCyclesExecutedDlg::onOK() {
    updateData(true);
    hide();
}

ToolWindowSet ToolWindowSet::create(QWidget* owner) {
    ToolWindowSet set;
    set.registers = new CRegistersDlg(owner);
    set.pipelineRegisters = new CPipelineRegistersDlg(owner);
    set.dataMemory = new CDataMemoryDlg(owner);
    set.instructionMemory = new CInstructionMemoryDlg(owner);
    set.eventManager = new CEventManagerDlg(owner);
    set.cyclesExecuted = new CCyclesExecutedDlg(owner);
    return set;
}

QList<CToolWindowDlg*> ToolWindowSet::all() const {
    return {registers, pipelineRegisters, dataMemory, instructionMemory, eventManager, cyclesExecuted};
}

}  // namespace velatrix::app
