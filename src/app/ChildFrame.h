#pragma once
// CChildFrame: one document window inside the main window, holding one view.
// Closing the last window of a changed document asks "Save changes to %1?".

#include <QMdiSubWindow>

namespace velatrix::app {

class CVelatrixView;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(CVelatrixView* view, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CVelatrixView* view() const { return m_view; }
    // The title: the document's, with ":n" when it has several windows.
    void updateTitle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CVelatrixView* m_view;
};

}  // namespace velatrix::app
