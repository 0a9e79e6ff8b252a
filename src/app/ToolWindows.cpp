#include "app/ToolWindows.h"

#include "display/StateText.h"

#include "app/DatapathWindow.h"
#include "app/ListAnnotations.h"

#include "app/PipelineChartWindow.h"
#include "app/CacheWindow.h"
#include "app/StatisticsWindow.h"
#include "app/TimelineWindow.h"

#include <QAction>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "app/DialogUnits.h"
#include "app/Resource.h"
#include "app/TextCodec.h"

namespace velatrix::app {

namespace {

// A panel's contents: the tool window's size in dialog units as its
// preferred size, and much less as its least.
class PanelBody final : public QWidget {
public:
    explicit PanelBody(QSize hint) : m_hint(hint) { setMinimumSize(hint / 3); }
    // With growsWithLayout, never less than its layout needs, nor smaller
    // than its layout's minimum (a row that must not be cut when View >
    // Zoom makes its text larger: the panel's column widens instead).
    QSize sizeHint() const override {
        return m_growsWithLayout && layout() != nullptr ? m_hint.expandedTo(layout()->sizeHint()) : m_hint;
    }
    void setGrowsWithLayout() {
        m_growsWithLayout = true;
        setMinimumSize(0, 0);  // the layout's minimum from now on
    }

private:
    QSize m_hint;
    bool m_growsWithLayout = false;
};

}  // namespace

// The steps depend on each other: the font is set before DialogUnits measures it, and the body
// must be in place before widget() can be given a layout. Derived constructors rely on finding
// that layout there.
CToolWindowDlg::CToolWindowDlg(int resourceId, const QString& caption, int widthUnits, int heightUnits,
                               QWidget* owner)
    : QDockWidget(caption, owner), m_resourceId(resourceId) {
    // QMainWindow matches docks to a saved layout by object name, so the name must be unique and
    // stay the same from run to run. It is built from the resource id: id 130 would give
    // "dialog130".
    setObjectName(QStringLiteral("dialog%1").arg(resourceId));
    setFont(dialogFont());
    setWidget(new PanelBody(DialogUnits(font()).size(widthUnits, heightUnits)));
    widget()->setLayout(new QVBoxLayout);
    widget()->layout()->setContentsMargins(0, 0, 0, 0);
    widget()->layout()->setSpacing(0);
}

void CToolWindowDlg::showNormalWindow() {
    // Only a floating panel is a window of its own that can be minimised or maximised;
    // showNormal() undoes that before the panel is raised.
    if (isFloating()) showNormal();
    show();
    raise();  // also brings its tab to the front when it is stacked with others
}

// Receives the keys that the focused child leaves unhandled. Enter goes through the virtual
// onOK(), so a derived panel can read its field first; Escape hides the panel without that step.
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
        QDockWidget::keyPressEvent(event);
    }
}

void CToolWindowDlg::onOK() { hide(); }

// Appends the new list to the bottom of the body's layout, with no stretch factor. The caller
// keeps the returned pointer, while the body owns the list as its Qt parent.
QListWidget* CToolWindowDlg::makeListBox() {
    auto* list = new QListWidget(widget());
    list->setObjectName(QStringLiteral("list%1").arg(IDC_LIST));
    list->setSortingEnabled(false);
    list->setUniformItemSizes(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setFrameShape(QFrame::Box);
    // An explicit minimum replaces the list's own, larger minimum size hint, so the list does not
    // stop a panel from being made small.
    list->setMinimumSize(1, 1);
    // The caption serves as the accessible name, so a panel whose list has its own label sets the
    // name again afterwards.
    list->setAccessibleName(windowTitle());
    widget()->layout()->addWidget(list);
    return list;
}

// Copies the text row by row from the top; an empty list gives an empty result.
QStringList listLines(const QListWidget* list) {
    QStringList lines;
    lines.reserve(list->count());
    for (int i = 0; i < list->count(); ++i) lines.append(list->item(i)->text());
    return lines;
}

CRegistersDlg::CRegistersDlg(QWidget* owner)
    : CToolWindowDlg(IDD_REGISTERS, QStringLiteral("Registers"), 169, 61, owner) {
    m_list = makeListBox();
}

CPipelineRegistersDlg::CPipelineRegistersDlg(QWidget* owner)
    : CToolWindowDlg(IDD_PIPELINE_REGISTERS, QStringLiteral("Pipeline Registers"), 195, 154, owner) {
    m_list = makeListBox();
    // The delegate is built on the list, so the list has to be made first. The last string differs
    // from the one CInstructionMemoryDlg passes, which keeps the two apart.
    m_disassembly = new CListAnnotationDelegate(m_list, QStringLiteral("Show Disassembly"),
                                                QStringLiteral("ToolWindows/PipelineRegistersDisassembly"));
}

// Stacks label, list, label, edit. The cast to QVBoxLayout holds because the base constructor has
// just installed one.
CDataMemoryDlg::CDataMemoryDlg(QWidget* owner)
    : CToolWindowDlg(IDD_DATA_MEMORY, QStringLiteral("Data Memory"), 168, 153, owner) {
    // Word List over Char Format, in the proportions of the window's 82 and 44
    // units.
    auto* layout = static_cast<QVBoxLayout*>(widget()->layout());
    auto* wordLabel = new QLabel(QStringLiteral("Word List"), widget());
    wordLabel->setContentsMargins(DialogUnits(font()).x(3), 0, 0, 0);
    layout->addWidget(wordLabel);
    m_wordList = makeListBox();
    m_wordList->setAccessibleName(wordLabel->text());
    wordLabel->setBuddy(m_wordList);
    // makeListBox() has already added the list, so its share is set afterwards. The labels have no
    // stretch: of 126 pixels left for the two fields, the list gets 82 and the edit 44.
    layout->setStretchFactor(m_wordList, 82);
    auto* charLabel = new QLabel(QStringLiteral("Char Format"), widget());
    charLabel->setContentsMargins(DialogUnits(font()).x(1), 0, 0, 0);
    layout->addWidget(charLabel);
    m_charFormat = new QPlainTextEdit(widget());
    m_charFormat->setObjectName(QStringLiteral("edit%1").arg(IDC_EDIT1));
    m_charFormat->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_charFormat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_charFormat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this, Tab would be taken as text by the edit and the keyboard focus could not move
    // on.
    m_charFormat->setTabChangesFocus(true);
    m_charFormat->setMinimumSize(1, 1);
    m_charFormat->setAccessibleName(charLabel->text());
    charLabel->setBuddy(m_charFormat);
    layout->addWidget(m_charFormat, 44);
    setTabOrder(m_wordList, m_charFormat);
}

// The bytes and the edit are emptied together; bytes left behind would come back with the next
// appendCharFormat().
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
    // The text every front end shows for these bytes (a dot for a byte that
    // is not printable ASCII).
    QStringList lines;
    for (const std::string& line : velatrix::charFormatDisplayLines(
             std::string_view(m_charBytes.constData(), static_cast<std::size_t>(m_charBytes.size()))))
        lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    m_charFormat->setPlainText(lines.join(QLatin1Char('\n')));
    m_charFormat->moveCursor(QTextCursor::End);
}

CInstructionMemoryDlg::CInstructionMemoryDlg(QWidget* owner)
    : CToolWindowDlg(IDD_INSTRUCTION_MEMORY, QStringLiteral("Instruction Memory"), 167, 58, owner) {
    m_list = makeListBox();
    m_disassembly = new CListAnnotationDelegate(m_list, QStringLiteral("Show Disassembly"),
                                                QStringLiteral("ToolWindows/InstructionMemoryDisassembly"));
}

CEventManagerDlg::CEventManagerDlg(QWidget* owner)
    : CToolWindowDlg(IDD_EVENT_MANAGER, QStringLiteral("Event Manager"), 149, 63, owner) {
    m_list = makeListBox();
}

void CEventManagerDlg::setLines(const QStringList& lines) {
    // A run rewrites the list after every nanosecond; when the lines are the
    // ones already shown the list is left as it is.
    if (listLines(m_list) == lines) return;
    // clear() also drops the selection, so the early return above lets a selected line survive an
    // unchanged update. The comparison covers order and number of lines, not just their text.
    m_list->clear();
    m_list->addItems(lines);
}

CCyclesExecutedDlg::CCyclesExecutedDlg(QWidget* owner)
    : CToolWindowDlg(IDD_CYCLES_EXECUTED, QString(), 161, 31, owner) {
    // No caption; its entry in the panel menus still needs a name.
    toggleViewAction()->setText(QStringLiteral("Cycles Executed"));
    delete widget()->layout();
    static_cast<PanelBody*>(widget())->setGrowsWithLayout();
    m_row = new QHBoxLayout(widget());
    m_label = new QLabel(QStringLiteral("No of Cycles Executed"), widget());
    m_label->setObjectName(QStringLiteral("cyclesLabel"));
    m_row->addWidget(m_label);
    m_gap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->addSpacerItem(m_gap);
    m_edit = new QLineEdit(widget());
    m_edit->setObjectName(QStringLiteral("edit%1").arg(IDC_EDIT1));
    m_edit->setAccessibleName(m_label->text());
    m_label->setBuddy(m_edit);
    m_edit->setReadOnly(true);
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    m_row->addWidget(m_edit);
    m_row->addStretch(1);
    widget()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fitToFont();
    updateData(false);
}

void CCyclesExecutedDlg::fitToFont() {
    // In dialog units of the font it has now, so that zoomed the label is
    // never cut: at least as wide as its text, and the panel asks for room
    // for it and the field.
    const DialogUnits units(font());
    m_row->setContentsMargins(units.x(7), units.y(7), units.x(7), units.y(7));
    // (The label takes the panel's font after the panel is told of it.)
    m_label->setMinimumWidth(std::max(units.x(80), QFontMetrics(font()).horizontalAdvance(m_label->text()) + 2));
    m_gap->changeSize(units.x(10), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_edit->setFixedWidth(units.x(46));
    m_row->invalidate();
    widget()->updateGeometry();
}

void CCyclesExecutedDlg::changeEvent(QEvent* event) {
    CToolWindowDlg::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitToFont();
}

// When reading back, text that is not a 32-bit number, such as an empty field or 4294967296,
// leaves m_cyclesExecuted as it was.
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
    set.pipelineChart = new CPipelineChartPanel(owner);
    set.datapath = new CDatapathPanel(owner);
    set.timeline = new CTimelinePanel(owner);
    set.statistics = new CStatisticsPanel(owner);
    set.caches = new CCachePanel(owner);
    return set;
}

// Leaves out the chart, datapath, timeline and statistics panels, so code that must reach those
// has to name them itself. A set not made by create() gives six null pointers.
QList<CToolWindowDlg*> ToolWindowSet::all() const {
    return {registers, pipelineRegisters, dataMemory, instructionMemory, eventManager, cyclesExecuted};
}

}  // namespace velatrix::app
