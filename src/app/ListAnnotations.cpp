/*
 * Draws notes beside list lines without touching the lines themselves. setListAnnotation stores a
 * note under the item's own data role, and paint reads it back from the model index and draws it
 * after the normal line. One flag per list decides whether notes are drawn; the check item in the
 * list's context menu changes it through setShown and keeps it in the settings for the next start.
 */
#include "app/ListAnnotations.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSettings>

namespace velatrix::app {

CListAnnotationDelegate::CListAnnotationDelegate(QListWidget* list, const QString& caption, const QString& settingsKey)
    : QStyledItemDelegate(list), m_list(list), m_settingsKey(settingsKey) {
    // Notes are shown until the user has once switched them off, as a missing key reads as true.
    m_shown = QSettings().value(m_settingsKey, true).toBool();
    list->setItemDelegate(this);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* toggle = new QAction(caption, list);
    toggle->setCheckable(true);
    toggle->setChecked(m_shown);
    // Connected only after setChecked, so giving the item its first state writes nothing to the
    // settings.
    connect(toggle, &QAction::toggled, this, [this](bool on) {
        setShown(on);
        QSettings().setValue(m_settingsKey, on);
    });
    list->addAction(toggle);
}

void CListAnnotationDelegate::setShown(bool shown) {
    // Returning on an unchanged value saves a needless repaint of the whole list.
    if (m_shown == shown) return;
    m_shown = shown;
    m_list->viewport()->update();
}

void CListAnnotationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The base class paints background, selection and text first; the note goes on top, so the
    // reverse order would cover it.
    QStyledItemDelegate::paint(painter, option, index);
    if (!m_shown) return;
    const QString note = index.data(kAnnotationRole).toString();
    if (note.isEmpty()) return;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(option.font);
    const int gap = metrics.horizontalAdvance(QStringLiteral("   "));
    // After the text, or in place of a line that holds only blanks.
    const int start = text.trimmed().isEmpty() ? option.rect.left() + metrics.horizontalAdvance(QStringLiteral("  "))
                                               : option.rect.left() + 4 + metrics.horizontalAdvance(text) + gap;
    // The width left for the note up to the right edge. With the rectangle from 0 to 299, a text
    // 100 wide and a gap of 12, start is 116 and room is 181.
    const int room = option.rect.right() - start - 2;
    if (room < metrics.horizontalAdvance(QStringLiteral("add %r0"))) return;  // not wide enough for a useful part
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    painter->drawText(QRect(start, option.rect.top(), room, option.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(note, Qt::ElideRight, room));
    painter->restore();
}

void setListAnnotation(QListWidget* list, int row, const QString& note, const QString& toolTip) {
    QListWidgetItem* item = list->item(row);
    if (item == nullptr) return;
    // An invalid QVariant clears the role, so listAnnotation then reads back an empty string, the
    // same as for a row that had no note. A row outside the list has no item and is ignored above.
    item->setData(CListAnnotationDelegate::kAnnotationRole, note.isEmpty() ? QVariant() : QVariant(note));
    item->setToolTip(toolTip.isEmpty() ? note : toolTip);
}

QString listAnnotation(const QListWidget* list, int row) {
    const QListWidgetItem* item = list->item(row);
    return item == nullptr ? QString() : item->data(CListAnnotationDelegate::kAnnotationRole).toString();
}

}  // namespace velatrix::app
