/*
 * Shows a processor's caches as read-only text in a dockable panel, and lets the user describe the
 * caches in a dialog. The text view keeps only a pointer to the processor and rebuilds everything
 * from it on each refresh, so a change in the processor shows up only after refresh() or
 * setSource() is called. The dialog works apart from the view: it checks both descriptions at
 * every edit and hands the result back through choice(), without touching a processor.
 */
#include "app/CacheWindow.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "datapath/Caches.h"
#include "display/CacheText.h"

namespace velatrix::app {

CCacheWnd::CCacheWnd(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("CacheText"));
    setAccessibleName(QStringLiteral("Caches"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    refresh();
}

// The processor is not owned: it has to stay alive until another one, or null, is set here,
// because every later refresh() reads through the pointer.
void CCacheWnd::setSource(const velatrix::Processor* processor) {
    m_processor = processor;
    refresh();
}

void CCacheWnd::refresh() {
    if (m_processor == nullptr) {
        setPlainText(tr("No program has been loaded yet."));
        // The marks belong to the text just replaced and would otherwise linger on the
        // placeholder.
        setExtraSelections({});
        return;
    }
    const velatrix::CacheViewText view = velatrix::cacheViewText(*m_processor);
    // Read before setPlainText(), which scrolls back to the top. If the new text is shorter, the
    // scroll bar limits the restored value to its range.
    const int top = verticalScrollBar()->value();
    setPlainText(QString::fromStdString(view.text));
    verticalScrollBar()->setValue(top);
    // The last access's block: the highlight colour, bold, besides its letters.
    QList<QTextEdit::ExtraSelection> marks;
    // Line numbers count from 0, as text blocks do. The cursors are made after setPlainText()
    // because they must point into the new text.
    for (const int line : view.lastAccessLines) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(document()->findBlockByNumber(line));
        mark.format.setBackground(palette().highlight());
        mark.format.setForeground(palette().highlightedText());
        mark.format.setFontWeight(QFont::Bold);
        // The cursor selects no characters, so without this property the mark would have nothing
        // to paint.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks.append(mark);
    }
    setExtraSelections(marks);
}

CCachePanel::CCachePanel(QWidget* owner)
    : QDockWidget(QStringLiteral("Caches"), owner), m_caches(new CCacheWnd(this)) {
    // QMainWindow recognises a dock widget by its object name when it saves and restores a layout.
    setObjectName(QStringLiteral("CachePanel"));
    setWidget(m_caches);
}

CCacheDialog::CCacheDialog(const velatrix::CacheChoice& current, QWidget* parent)
    : QDialog(parent),
      m_instruction(new QLineEdit(this)),
      m_data(new QLineEdit(this)),
      m_problem(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Caches"));
    setObjectName(QStringLiteral("CacheDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Describe each cache as sets=16,ways=2,block=16,policy=lru,write=back,miss=10 "
                                            "(empty: none). The next Load program takes them up."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Instruction cache:"), m_instruction);
    form->addRow(QStringLiteral("&Data cache:"), m_data);
    layout->addLayout(form);
    m_problem->setObjectName(QStringLiteral("CacheProblem"));
    m_problem->setWordWrap(true);
    m_problem->setAccessibleName(QStringLiteral("Problem"));
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);
    m_instruction->setObjectName(QStringLiteral("InstructionCacheSpec"));
    m_data->setObjectName(QStringLiteral("DataCacheSpec"));
    m_instruction->setMaxLength(256);
    m_data->setMaxLength(256);
    if (current.instruction) m_instruction->setText(QString::fromStdString(current.instruction->text()));
    if (current.data) m_data->setText(QString::fromStdString(current.data->text()));
    m_instruction->setMinimumWidth(m_instruction->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 72);
    connect(m_instruction, &QLineEdit::textChanged, this, &CCacheDialog::check);
    connect(m_data, &QLineEdit::textChanged, this, &CCacheDialog::check);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The fields were filled before their signals were connected, so the first check has to be
    // made by hand.
    check();
}

// Reports one problem at a time, the instruction cache's first: with both fields wrong, the data
// cache's error appears once the other is mended. An empty field counts as valid, meaning no
// cache.
void CCacheDialog::check() {
    QString problem;
    for (const auto& [edit, what] : {std::pair{m_instruction, "Instruction cache"}, std::pair{m_data, "Data cache"}}) {
        const std::string text = edit->text().trimmed().toStdString();
        if (text.empty() || !problem.isEmpty()) continue;
        std::string error;
        if (!velatrix::parseCacheConfig(text, error)) problem = QStringLiteral("%1: %2").arg(what, QString::fromStdString(error));
    }
    m_problem->setText(problem);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

// Meant for after OK, which check() enables only when both texts parse; hence the error text is
// dropped here. The trimming matches check(), and an empty field leaves its cache unset.
velatrix::CacheChoice CCacheDialog::choice() const {
    velatrix::CacheChoice c;
    std::string error;
    const std::string i = m_instruction->text().trimmed().toStdString();
    const std::string d = m_data->text().trimmed().toStdString();
    if (!i.empty()) c.instruction = velatrix::parseCacheConfig(i, error);
    if (!d.empty()) c.data = velatrix::parseCacheConfig(d, error);
    return c;
}

}  // namespace velatrix::app
