#pragma once
// Notes beside the lines of a tool window's list, such as the disassembly of
// an instruction word. A note is item data, never part of the line's text:
// the list's lines stay exactly what the commands wrote. The delegate paints
// it in grey after the text (or at the start of a blank line) where the list
// is wide enough, and the line's tool tip holds it in full. The list's
// context menu has a check item to show or hide the notes.

#include <QString>
#include <QStyledItemDelegate>

class QListWidget;

namespace velatrix::app {

class CListAnnotationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kAnnotationRole = Qt::UserRole + 7;

    // Installs itself on `list`, with a context menu item named `caption`
    // whose check state is kept under the settings key `settingsKey`.
    CListAnnotationDelegate(QListWidget* list, const QString& caption, const QString& settingsKey);

    bool shown() const { return m_shown; }
    void setShown(bool shown);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListWidget* m_list;
    QString m_settingsKey;
    bool m_shown = true;
};

// The note of a row: set (an empty note removes it), read back. The row's
// tool tip is `toolTip`, else the note itself.
void setListAnnotation(QListWidget* list, int row, const QString& note, const QString& toolTip = {});
QString listAnnotation(const QListWidget* list, int row);

}  // namespace velatrix::app
