#pragma once
// CCacheWnd: the caches of the active document's machine, sets x ways with
// valid, dirty, tag and age: the text of display/CacheText.h, read from the
// machine after every command, so it follows runs, steps and steps back.
// The block the last access touched is coloured and, in the text itself,
// lettered "<- HIT" or "<- MISS".
//
// CCacheDialog (Simulator > Caches...): the instruction and data cache
// descriptions ("sets=16,ways=2,block=16,miss=10", empty for none), checked
// as they are typed; the next Load program takes them up.

#include <QDialog>
#include <QDockWidget>
#include <QPlainTextEdit>

class QLabel;
class QLineEdit;
class QDialogButtonBox;

namespace velatrix {
class Processor;
struct CacheChoice;
}  // namespace velatrix

namespace velatrix::app {

class CCacheWnd : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CCacheWnd(QWidget* parent = nullptr);
    // The machine to show; nullptr for none.
    void setSource(const velatrix::Processor* processor);
    const velatrix::Processor* source() const { return m_processor; }
    void refresh();

private:
    const velatrix::Processor* m_processor = nullptr;
};

// The "Caches" panel of the main window.
class CCachePanel : public QDockWidget {
    Q_OBJECT
public:
    explicit CCachePanel(QWidget* owner);
    CCacheWnd* caches() const { return m_caches; }

private:
    CCacheWnd* m_caches;
};

class CCacheDialog : public QDialog {
    Q_OBJECT
public:
    CCacheDialog(const velatrix::CacheChoice& current, QWidget* parent = nullptr);
    // The caches typed (valid once accepted).
    velatrix::CacheChoice choice() const;

private:
    void check();
    QLineEdit* m_instruction;
    QLineEdit* m_data;
    QLabel* m_problem;
    QDialogButtonBox* m_buttons;
};

}  // namespace velatrix::app
