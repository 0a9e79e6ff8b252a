/*
 * Searches and edits the document of whichever text editor the m_editor callback returns. The
 * callback is asked anew for each operation, so the bar stores no editor pointer, and a null
 * result makes searching and replacing do nothing. Next, Previous and Enter in the Find field lead
 * to find(), which moves the editor's own selection onto the match; replaceOne() then tests that
 * selection before it replaces. Results are reported through the status label.
 */
#include "app/FindBar.h"

#include <QShortcut>

#include <QCheckBox>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

namespace velatrix::app {

namespace {

QPushButton* makeButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

FindBar::FindBar(std::function<QPlainTextEdit*()> editor, QWidget* parent)
    : QWidget(parent), m_editor(std::move(editor)) {
    setObjectName(QStringLiteral("FindBar"));
    setAccessibleName(QStringLiteral("Find and Replace"));
    // Two rows, Find over Replace, that never widen the document area: the
    // bar takes the width it is given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* replaceRow = new QHBoxLayout;
    rows->addLayout(row);
    rows->addLayout(replaceRow);

    auto* findLabel = new QLabel(QStringLiteral("Find:"), this);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("FindText"));
    m_find->setClearButtonEnabled(true);
    m_find->setMinimumWidth(80);
    findLabel->setBuddy(m_find);
    m_previousButton = makeButton(QStringLiteral("Previous"), QStringLiteral("Find the previous match (Shift+F3, Shift+Enter)"), this);
    m_nextButton = makeButton(QStringLiteral("Next"), QStringLiteral("Find the next match (F3, Enter)"), this);
    m_matchCase = new QCheckBox(QStringLiteral("Match case"), this);
    m_wholeWords = new QCheckBox(QStringLiteral("Whole words"), this);
    m_replaceLabel = new QLabel(QStringLiteral("Replace with:"), this);
    m_replace = new QLineEdit(this);
    m_replace->setObjectName(QStringLiteral("ReplaceText"));
    m_replace->setMinimumWidth(80);
    m_replaceLabel->setBuddy(m_replace);
    m_replaceButton = makeButton(QStringLiteral("Replace"), QStringLiteral("Replace the selected match and find the next (Enter in the field)"), this);
    m_replaceAllButton = makeButton(QStringLiteral("Replace All"), QStringLiteral("Replace every match, as one step of Undo"), this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FindStatus"));
    m_closeButton = new QToolButton(this);
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setAutoRaise(true);
    // Escape closes the bar wherever its focus is: in a field, or on a button
    // that was clicked.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &FindBar::close);
    // Limits the shortcut to focus inside the bar, so that Escape pressed in the editor does not
    // trigger it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    m_closeButton->setToolTip(QStringLiteral("Close the find bar (Escape)"));
    m_closeButton->setAccessibleName(QStringLiteral("Close the find bar"));

    row->addWidget(findLabel);
    row->addWidget(m_find, 1);
    row->addWidget(m_previousButton);
    row->addWidget(m_nextButton);
    row->addWidget(m_matchCase);
    row->addWidget(m_wholeWords);
    row->addWidget(m_status, 1);
    row->addWidget(m_closeButton);
    replaceRow->addWidget(m_replaceLabel);
    replaceRow->addWidget(m_replace, 1);
    replaceRow->addWidget(m_replaceButton);
    replaceRow->addWidget(m_replaceAllButton);
    replaceRow->addStretch(1);
    // The labels line the two fields up.
    const int labelWidth = qMax(findLabel->sizeHint().width(), m_replaceLabel->sizeHint().width());
    // Both labels take the wider one's width, since the two rows are separate layouts that do not
    // align with each other.
    findLabel->setMinimumWidth(labelWidth);
    m_replaceLabel->setMinimumWidth(labelWidth);

    connect(m_previousButton, &QPushButton::clicked, this, &FindBar::findPrevious);
    connect(m_nextButton, &QPushButton::clicked, this, &FindBar::findNext);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindBar::replaceOne);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &FindBar::replaceAll);
    connect(m_closeButton, &QToolButton::clicked, this, &FindBar::close);
    // textEdited reports typing but not setText(), so only the user's own change clears the last
    // result here; open() clears it itself.
    connect(m_find, &QLineEdit::textEdited, this, [this] { say(QString()); });
    m_find->installEventFilter(this);
    m_replace->installEventFilter(this);
    hide();
}

void FindBar::open(bool replace) {
    for (QWidget* part : {static_cast<QWidget*>(m_replaceLabel), static_cast<QWidget*>(m_replace),
                          static_cast<QWidget*>(m_replaceButton), static_cast<QWidget*>(m_replaceAllButton)})
        part->setVisible(replace);
    if (QPlainTextEdit* editor = m_editor()) {
        // selectedText() marks a paragraph break with U+2029 instead of a newline. A selection
        // within one line, such as "add", becomes the search text; an empty one, or one across
        // lines, leaves the previous search text in place.
        const QString selected = editor->textCursor().selectedText();
        if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator) &&
            !selected.contains(QChar::LineSeparator))
            m_find->setText(selected);
    }
    say(QString());
    show();
    m_find->setFocus(Qt::ShortcutFocusReason);
    m_find->selectAll();
}

void FindBar::close() {
    hide();
    if (QPlainTextEdit* editor = m_editor()) editor->setFocus(Qt::OtherFocusReason);
}

QString FindBar::findText() const { return m_find->text(); }
void FindBar::setFindText(const QString& text) { m_find->setText(text); }
void FindBar::setReplaceText(const QString& text) { m_replace->setText(text); }
void FindBar::setMatchCase(bool on) { m_matchCase->setChecked(on); }
void FindBar::setWholeWords(bool on) { m_wholeWords->setChecked(on); }
// Asks for the field's own hidden state, since isVisible() would also be false while the bar as a
// whole is hidden.
bool FindBar::replaceShown() const { return !m_replace->isHidden(); }
QString FindBar::statusText() const { return m_status->text(); }

void FindBar::say(const QString& text) { m_status->setText(text); }

QTextDocument::FindFlags FindBar::flags(bool backward) const {
    QTextDocument::FindFlags result;
    if (backward) result |= QTextDocument::FindBackward;
    if (m_matchCase->isChecked()) result |= QTextDocument::FindCaseSensitively;
    if (m_wholeWords->isChecked()) result |= QTextDocument::FindWholeWords;
    return result;
}

bool FindBar::findNext() { return find(false); }
bool FindBar::findPrevious() { return find(true); }

bool FindBar::find(bool backward) {
    QPlainTextEdit* editor = m_editor();
    if (editor == nullptr) return false;
    // With nothing to search for, the bar opens for input and keeps the Replace row as it was.
    if (m_find->text().isEmpty()) {
        open(replaceShown());
        return false;
    }
    QTextDocument* text = editor->document();
    // A search from a cursor with a selection starts behind it going forward and before it going
    // backward, so repeated calls move on from the current match instead of finding it again.
    QTextCursor found = text->find(m_find->text(), editor->textCursor(), flags(backward));
    bool wrapped = false;
    if (found.isNull()) {
        // Round the end of the text to its other end.
        QTextCursor from(text);
        // A new cursor stands at position 0, which suits a forward search; a backward one has to
        // start at the end. In "add sub add" with the caret at the end, Next wraps to the match at
        // 0 to 3. A lone match that is already selected is found again this way and reported as
        // wrapped.
        if (backward) from.movePosition(QTextCursor::End);
        found = text->find(m_find->text(), from, flags(backward));
        wrapped = true;
    }
    if (found.isNull()) {
        say(QStringLiteral("No match"));
        return false;
    }
    editor->setTextCursor(found);
    editor->ensureCursorVisible();
    say(wrapped ? (backward ? QStringLiteral("From the end") : QStringLiteral("From the start")) : QString());
    return true;
}

// Runs the real search from the selection's start and compares both ends, so that the case and
// whole-word boxes count: with Whole words on, "add" selected inside "addi" is no match. A fresh
// cursor is used because the editor's own would search behind its selection.
bool FindBar::selectionMatches(QPlainTextEdit* editor) const {
    const QTextCursor selection = editor->textCursor();
    if (!selection.hasSelection() || m_find->text().isEmpty()) return false;
    QTextCursor from(editor->document());
    from.setPosition(selection.selectionStart());
    const QTextCursor found = editor->document()->find(m_find->text(), from, flags(false));
    return !found.isNull() && found.selectionStart() == selection.selectionStart() &&
           found.selectionEnd() == selection.selectionEnd();
}

// Returns whether a replacement was made, not whether a further match was found. When the
// selection is not a match, the call only moves to the next one, so a first press selects and a
// second replaces.
bool FindBar::replaceOne() {
    QPlainTextEdit* editor = m_editor();
    if (editor == nullptr) return false;
    const bool replaced = selectionMatches(editor);
    if (replaced) {
        QTextCursor selection = editor->textCursor();
        // insertText() replaces the selection and leaves the cursor behind the new text.
        // textCursor() is a copy, so it has to be set back for find() to go on from there.
        selection.insertText(m_replace->text());
        editor->setTextCursor(selection);
    }
    find(false);
    return replaced;
}

int FindBar::replaceAll() {
    QPlainTextEdit* editor = m_editor();
    if (editor == nullptr || m_find->text().isEmpty()) return 0;
    QTextDocument* text = editor->document();
    QTextCursor edit(text);
    int count = 0;
    // The edit block belongs to the document, so the insertions made through the found cursors
    // join it and are undone together.
    edit.beginEditBlock();
    // Starts at position 0 wherever the caret is, and does not wrap. After each insertion, found
    // stands behind the new text, which is therefore not searched again: replacing "a" with "aa"
    // in "aba" gives "aabaa", counts 2 and ends.
    for (QTextCursor found = text->find(m_find->text(), 0, flags(false)); !found.isNull();
         found = text->find(m_find->text(), found, flags(false))) {
        found.insertText(m_replace->text());
        ++count;
    }
    edit.endEditBlock();
    say(count == 0 ? QStringLiteral("No match") : QStringLiteral("Replaced %1").arg(count));
    return count;
}

// Sees the keys of the two fields before they do; returning true keeps a handled key from the
// field. Shift matters only in the Find field, where it turns the search backward, and other keys
// go on to normal editing.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == m_find || watched == m_replace)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (watched == m_replace) {
                replaceOne();
            } else if (key->modifiers() & Qt::ShiftModifier) {
                findPrevious();
            } else {
                findNext();
            }
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velatrix::app
