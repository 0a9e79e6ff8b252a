#pragma once
// FindBar: Find and Replace for the editor, a bar under the document windows.
// It works on the editor it is given (the active document window's), in the
// text as it stands: Find Next and Find Previous select the next or previous
// match from the cursor, going round the text's end; Replace replaces the
// match that is selected and finds the next; Replace All replaces every
// match as one step of Undo. Match case and whole words narrow the search.
// Enter finds the next match, Shift+Enter the previous; Escape closes the
// bar and gives the editor the keyboard back.

#include <QString>
#include <QTextDocument>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace velatrix::app {

class FindBar : public QWidget {
    Q_OBJECT
public:
    // `editor` gives the editor to search when asked (nullptr: none).
    explicit FindBar(std::function<QPlainTextEdit*()> editor, QWidget* parent = nullptr);

    // Shows the bar with the find field in front (the replace fields too
    // with `replace`), holding the editor's selection when it is one line.
    void open(bool replace);
    void close();

    // Select the next (previous) match in the editor; false when there is
    // none. An empty find text opens the bar instead.
    bool findNext();
    bool findPrevious();
    // Replace the selected match, then select the next; false when no match
    // was selected (the next one is then selected, when there is one).
    bool replaceOne();
    // Replaces every match; the number replaced.
    int replaceAll();

    QString findText() const;
    void setFindText(const QString& text);
    void setReplaceText(const QString& text);
    void setMatchCase(bool on);
    void setWholeWords(bool on);
    bool replaceShown() const;
    // What the bar says about the last search ("No match", ...).
    QString statusText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool find(bool backward);
    QTextDocument::FindFlags flags(bool backward) const;
    bool selectionMatches(QPlainTextEdit* editor) const;
    void say(const QString& text);

    std::function<QPlainTextEdit*()> m_editor;
    QLineEdit* m_find;
    QLineEdit* m_replace;
    QLabel* m_replaceLabel;
    QPushButton* m_previousButton;
    QPushButton* m_nextButton;
    QPushButton* m_replaceButton;
    QPushButton* m_replaceAllButton;
    QCheckBox* m_matchCase;
    QCheckBox* m_wholeWords;
    QLabel* m_status;
    QToolButton* m_closeButton;
};

}  // namespace velatrix::app
