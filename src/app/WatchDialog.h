#pragma once
// CWatchDlg: "Watch", the watchpoints of a document window's processor. The
// list shows the watches; below it a new one is described and added:
//   what       a register (%r0 .. %r31, or just its number) or a data memory
//              word (its byte address: a multiple of 4, decimal or 0x hex);
//   stop when  it changes, or it becomes equal to a value (decimal, signed
//              or unsigned, or 0x hex);
//   hit count  the run stops at this hit (1: the first).
// OK with a watch described but not added adds it first. A field that does
// not read keeps the dialog open with a message, the focus in that field.

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

#include "debug/RunStops.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velatrix::app {

class CWatchDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWatchDlg(std::vector<velatrix::RunStops::Watch> watches, QWidget* parent = nullptr);

    const std::vector<velatrix::RunStops::Watch>& watches() const { return m_watches; }

    // "%r5 changes", "word 8 = 12, stops at hit 3".
    static QString describe(const velatrix::RunStops::Watch& watch);
    // The field readers; nullopt when the text is not one.
    static std::optional<std::int32_t> parseRegister(const QString& text);
    static std::optional<std::int32_t> parseWordAddress(const QString& text);
    static std::optional<std::int32_t> parseValue(const QString& text);

    void accept() override;

    QListWidget* m_list;
    QComboBox* m_kind;       // Register, Data memory word
    QLineEdit* m_where;
    QComboBox* m_condition;  // changes, = value
    QLineEdit* m_value;
    QLineEdit* m_hitCount;
    QPushButton* m_addButton;
    QPushButton* m_removeButton;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;

public Q_SLOTS:
    // Adds the watch the fields describe; false (after a message) when a
    // field does not read.
    bool addFromFields();
    void removeSelected();

private:
    void fail(QLineEdit* field, const QString& message);
    void updateFields();
    void fillList();

    std::vector<velatrix::RunStops::Watch> m_watches;
};

}  // namespace velatrix::app
