#include "app/ChildFrame.h"

#include <QCloseEvent>
#include <QIcon>

#include "app/AppResources.h"
#include "app/VelatrixDoc.h"
#include "app/VelatrixView.h"

namespace velatrix::app {

CChildFrame::CChildFrame(CVelatrixView* view, QWidget* parent) : QMdiSubWindow(parent), m_view(view) {
    initAppResources();
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(view);
    setWindowIcon(QIcon(QStringLiteral(":/icons/idr_vxdoctype.png")));
    // A load may change the machine, which the title names.
    connect(view, &CVelatrixView::simulatorStateChanged, this, &CChildFrame::updateTitle);
    if (CVelatrixDoc* doc = view->GetDocument()) {
        connect(doc, &CVelatrixDoc::titleChanged, this, &CChildFrame::updateTitle);
        connect(doc, &CVelatrixDoc::modifiedChanged, this, &QWidget::setWindowModified);
        setWindowModified(doc->isModified());
    }
    updateTitle();
}

CChildFrame::~CChildFrame() {
    // Deleted without being closed (the main window going): the view leaves
    // its document while this frame is still whole.
    if (CVelatrixDoc* doc = m_view->GetDocument()) {
        disconnect(doc, nullptr, this, nullptr);
        m_view->detachFromDocument();
    }
}

void CChildFrame::updateTitle() {
    const CVelatrixDoc* doc = m_view->GetDocument();
    if (doc == nullptr) return;  // closed already
    QString title = doc->title();
    if (doc->views().size() > 1) title += QStringLiteral(":%1").arg(doc->views().indexOf(m_view) + 1);
    // The machine, when it is not the standard one: "loop.s [bare]".
    const std::string& machine = m_view->session().machine().name;
    if (machine != velatrix::standardMachine().name) title += QStringLiteral(" [%1]").arg(QString::fromStdString(machine));
    setWindowTitle(title + QStringLiteral("[*]"));
    m_view->setAccessibleName(QStringLiteral("Text of %1").arg(title));
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    CVelatrixDoc* doc = m_view->GetDocument();
    // Only the document's last window asks; closing one of several does not.
    if (doc != nullptr && doc->views().size() == 1 && !doc->saveModified(window())) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted()) m_view->detachFromDocument();
}

}  // namespace velatrix::app
