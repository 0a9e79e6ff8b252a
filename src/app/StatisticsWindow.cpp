#include "app/StatisticsWindow.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <sstream>

#include "trace/Statistics.h"
#include "trace/StatisticsText.h"

namespace velatrix::app {

CStatisticsWnd::CStatisticsWnd(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("StatisticsText"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    refresh();
}

void CStatisticsWnd::setSource(const velatrix::Statistics* statistics, const velatrix::Processor* processor) {
    m_statistics = statistics;
    m_processor = processor;
    refresh();
}

void CStatisticsWnd::refresh() {
    if (m_statistics == nullptr || m_processor == nullptr) {
        setPlainText(tr("No program has been loaded yet."));
        return;
    }
    std::ostringstream text;
    velatrix::writeStatistics(text, *m_statistics, *m_processor);
    // The reader keeps their place in a long profile.
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    setPlainText(QString::fromStdString(text.str()));
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
}

CStatisticsPanel::CStatisticsPanel(QWidget* owner)
    : QDockWidget(QStringLiteral("Statistics"), owner), m_statistics(new CStatisticsWnd(this)) {
    setObjectName(QStringLiteral("StatisticsPanel"));
    setWidget(m_statistics);
}

}  // namespace velatrix::app
