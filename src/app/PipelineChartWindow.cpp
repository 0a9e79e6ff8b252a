#include "app/PipelineChartWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextStream>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/ExportFile.h"
#include "app/MessageService.h"
#include "app/Palette.h"
#include "app/Zoom.h"
#include "assembler/Disassembler.h"
#include "datapath/Machine.h"
#include "trace/PipelineChart.h"
#include "trace/Statistics.h"
#include "trace/StatisticsText.h"

namespace velatrix::app {

namespace {

using velatrix::ChartCell;
using velatrix::ChartRow;
using velatrix::PipelineChart;

int stageIndex(PipelineChart::Stage s) {
    switch (s) {
        case PipelineChart::IF: return 0;
        case PipelineChart::ID: return 1;
        case PipelineChart::EX: return 2;
        case PipelineChart::MEM: return 3;
        case PipelineChart::WB: return 4;
        default: break;
    }
    return -1;
}

const char* sourceLetter(PipelineChart::Source s) {
    switch (s) {
        case PipelineChart::Source::Execute: return "E";
        case PipelineChart::Source::Memory: return "M";
        case PipelineChart::Source::MemoryLoad: return "L";
        case PipelineChart::Source::WriteBack: return "W";
        case PipelineChart::Source::None: break;
    }
    return "";
}

// The rows' labels: an address and the longest instruction.
int labelWidthFor(const QFont& font) {
    return std::max(230, QFontMetrics(font).horizontalAdvance(QStringLiteral("000000  add %r31, %r31, %r31")) + 12);
}

}  // namespace

CPipelineChartWnd::CPipelineChartWnd(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("PipelineChart"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setMinimumSize(320, 160);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void CPipelineChartWnd::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // The cells keep their proportion to the text as it is zoomed.
    const double own = unzoomedFont(this).pointSizeF();
    const double scale = own > 0 && font().pointSizeF() > 0 ? font().pointSizeF() / own : 1.0;
    m_cellWidth = static_cast<int>(std::lround(kCellWidth * scale));
    m_rowHeight = static_cast<int>(std::lround(kRowHeight * scale));
    m_headerHeight = static_cast<int>(std::lround(kHeaderHeight * scale));
    m_labelWidth = labelWidthFor(font());
    refresh();
}

void CPipelineChartWnd::setSource(const PipelineChart* chart, const velatrix::Processor* processor) {
    if (chart != m_chart || processor != m_processor) {
        m_chart = chart;
        m_processor = processor;
        m_follow.restart();
        m_selFirst = m_selLast = 0;
    }
    refresh();
}

int CPipelineChartWnd::visibleCycleCount() const {
    return std::max(1, (viewport()->width() - m_labelWidth) / m_cellWidth);
}

std::uint64_t CPipelineChartWnd::firstVisibleCycle() const {
    if (m_chart == nullptr || m_chart->cycles() == 0) return 0;
    return m_chart->firstHeld() + static_cast<std::uint64_t>(horizontalScrollBar()->value());
}

void CPipelineChartWnd::updateScrollBars() {
    m_follow.adjust([this] {
        QScrollBar* h = horizontalScrollBar();
        const std::uint64_t held = (m_chart == nullptr) ? 0 : m_chart->cycles() - m_chart->firstHeld() + 1;
        const int visible = visibleCycleCount();
        const int maximum = static_cast<int>(std::min<std::uint64_t>(
            held > static_cast<std::uint64_t>(visible) ? held - static_cast<std::uint64_t>(visible) : 0, INT32_MAX));
        h->setRange(0, (m_chart == nullptr || m_chart->cycles() == 0) ? 0 : maximum);
        h->setPageStep(visible);
        h->setSingleStep(1);
    });
}

void CPipelineChartWnd::rebuildVisibleRows() {
    m_rows.clear();
    m_rowsFirst = m_rowsLast = 0;
    if (m_chart == nullptr || m_chart->cycles() == 0) return;
    m_rowsFirst = firstVisibleCycle();
    m_rowsLast = std::min(m_chart->cycles(), m_rowsFirst + static_cast<std::uint64_t>(visibleCycleCount()) - 1);
    m_rows = velatrix::chartRows(*m_chart, m_rowsFirst, m_rowsLast);
    QScrollBar* v = verticalScrollBar();
    const int rowsVisible = std::max(1, (viewport()->height() - m_headerHeight) / m_rowHeight);
    v->setRange(0, std::max(0, static_cast<int>(m_rows.size()) - rowsVisible));
    v->setPageStep(rowsVisible);
    m_follow.keepAtEnd(v);
}

void CPipelineChartWnd::refresh() {
    updateScrollBars();
    rebuildVisibleRows();
    viewport()->update();
}

void CPipelineChartWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    refresh();
}

void CPipelineChartWnd::scrollContentsBy(int, int) {
    m_follow.scrolled();
    rebuildVisibleRows();
    viewport()->update();
}

QString CPipelineChartWnd::rowLabel(const ChartRow& row) const {
    if (row.bubble) return QStringLiteral("        (bubble)");
    QString text = QStringLiteral("%1  ").arg(row.address, 6);
    if (m_processor != nullptr) {
        const auto word = static_cast<std::uint32_t>(velatrix::instructionMemory(*m_processor).readWord(row.address));
        text += QString::fromStdString(velatrix::disassemble(word, row.address));
    }
    return text;
}

QString CPipelineChartWnd::cellToolTip(const ChartRow& row, const ChartCell& cell) const {
    QString tip = QStringLiteral("Cycle %1: %2 in %3").arg(cell.cycle).arg(rowLabel(row).trimmed(),
                                                                             QString::fromLatin1(velatrix::stageLabel(cell.stage)));
    if (row.bubble) tip = QStringLiteral("Cycle %1: the bubble of a load-use stall, in %2")
                              .arg(cell.cycle)
                              .arg(QString::fromLatin1(velatrix::stageLabel(cell.stage)));
    // Why a cell is held or a bubble: the stall at the edge that held it
    // (the cycle before), or that sent the bubble into EX.
    const auto why = [this](std::uint64_t stalledCycle) -> QString {
        const auto record = stalledCycle > 0 ? m_chart->at(stalledCycle) : std::nullopt;
        const auto stall = record && m_processor != nullptr ? velatrix::Statistics::stallOf(*record, *m_processor)
                                                            : std::nullopt;
        return stall ? QString::fromStdString(velatrix::stallSentence(*stall, *m_processor)) : QString();
    };
    if (row.bubble) {
        const QString because = why(cell.cycle - 1 - static_cast<std::uint64_t>(cell.stage - PipelineChart::EX));
        if (!because.isEmpty()) tip += QStringLiteral("\n") + because;
    }
    if (cell.held && !row.bubble) {
        const QString because = why(cell.cycle - 1);
        tip += QStringLiteral("\nHeld: ") +
               (because.isEmpty() ? QStringLiteral("the hazard unit stalled IF and ID") : because);
    }
    const auto c = m_chart->at(cell.cycle);
    if (!c) return tip;
    const auto forwarded = [&](velatrix::ForwardedInto into) {
        if (m_processor == nullptr) return;
        const std::string text = velatrix::forwardingSentence(*c, into, *m_processor);
        if (!text.empty()) tip += QStringLiteral("\nForwarded: ") + QString::fromStdString(text);
    };
    if (cell.stage == PipelineChart::EX && !row.bubble) {
        forwarded(velatrix::ForwardedInto::AluA);
        forwarded(velatrix::ForwardedInto::AluB);
    }
    if (cell.stage == PipelineChart::MEM && !row.bubble) forwarded(velatrix::ForwardedInto::StoreData);
    if (cell.stage == PipelineChart::ID) {
        forwarded(velatrix::ForwardedInto::JumpTarget);
        if (c->redirected()) tip += QStringLiteral("\nRedirects the fetch (branch or jump taken)");
    }
    if (c->warned()) tip += QStringLiteral("\nThe cycle ended with events pending: clock period too low");
    return tip;
}

void CPipelineChartWnd::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const auto tint = [this](Colour c, int alpha) {
        QColor t = colour(c, this);
        t.setAlpha(alpha);
        return t;
    };
    p.fillRect(viewport()->rect(), palette().base());
    const QFont mono = font();
    p.setFont(mono);
    m_labelWidth = labelWidthFor(mono);
    if (m_chart == nullptr || m_chart->cycles() == 0) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(viewport()->rect(), Qt::AlignCenter, tr("No cycles have run yet."));
        return;
    }
    const int lw = m_labelWidth;
    // Header: cycle numbers, the selection, the newest cycle, warnings, stalls.
    for (std::uint64_t k = m_rowsFirst; k <= m_rowsLast; ++k) {
        const int x = lw + static_cast<int>(k - m_rowsFirst) * m_cellWidth;
        const auto c = m_chart->at(k);
        QRect head(x, 0, m_cellWidth, m_headerHeight);
        if (k >= m_selFirst && k <= m_selLast && m_selFirst != 0)
            p.fillRect(QRect(x, 0, m_cellWidth, viewport()->height()), tint(Colour::Selection, 110));
        if (k == m_chart->cycles()) p.fillRect(QRect(x, 0, m_cellWidth, viewport()->height()), tint(Colour::Newest, 40));
        // A warning and a stall differ in shape as well as colour: a
        // warning's number is framed and marked "!", a stall's hatched.
        QColor number = palette().color(QPalette::Text);
        QString headText = QString::number(k % 1000);
        if (c && c->warned()) {
            p.fillRect(head, colour(Colour::WarningFill, this));
            number = colour(Colour::WarningFillInk, this);
            headText += QLatin1Char('!');
        } else if (c && c->stalled()) {
            p.fillRect(head, colour(Colour::StallHeader, this));
            p.fillRect(head, QBrush(colour(Colour::Stall, this), Qt::BDiagPattern));
            number = colour(Colour::StageInk, this);
        }
        p.setPen(number);
        p.drawText(head, Qt::AlignCenter, headText);
    }
    p.drawLine(0, m_headerHeight, viewport()->width(), m_headerHeight);
    const int firstRow = verticalScrollBar()->value();
    for (int r = firstRow; r < static_cast<int>(m_rows.size()); ++r) {
        const int y = m_headerHeight + (r - firstRow) * m_rowHeight;
        if (y > viewport()->height()) break;
        const ChartRow& row = m_rows[static_cast<std::size_t>(r)];
        p.setPen(row.bubble ? colour(Colour::MutedInk, this) : palette().color(QPalette::Text));
        p.drawText(QRect(4, y, lw - 8, m_rowHeight), Qt::AlignVCenter | Qt::AlignLeft, rowLabel(row));
        for (const ChartCell& cell : row.cells) {
            const int x = lw + static_cast<int>(cell.cycle - m_rowsFirst) * m_cellWidth;
            const QRect box(x + 1, y + 1, m_cellWidth - 2, m_rowHeight - 2);
            if (row.bubble) {
                p.fillRect(box, colour(Colour::Bubble, this));
                p.setPen(colour(Colour::BubbleInk, this));
                p.drawText(box, Qt::AlignCenter, QStringLiteral("--"));
                continue;
            }
            p.fillRect(box, stageColour(stageIndex(cell.stage), palette()));
            if (cell.held) p.fillRect(box, QBrush(colour(Colour::Stall, this), Qt::BDiagPattern));
            p.setPen(colour(Colour::StageInk, this));
            QString label = QString::fromLatin1(velatrix::stageLabel(cell.stage));
            p.drawText(box, Qt::AlignCenter, cell.held ? label.toLower() : label);
            // Forwarding marks: a small red letter where the value arrived.
            const auto c = m_chart->at(cell.cycle);
            QString mark;
            if (c && cell.stage == PipelineChart::EX) mark = QString::fromLatin1(sourceLetter(c->aluA())) + QString::fromLatin1(sourceLetter(c->aluB()));
            if (c && cell.stage == PipelineChart::MEM) mark = QString::fromLatin1(sourceLetter(c->storeData()));
            if (c && cell.stage == PipelineChart::ID) mark = QString::fromLatin1(sourceLetter(c->jumpTarget()));
            if (!mark.isEmpty()) {
                QFont small = mono;
                small.setPointSizeF(mono.pointSizeF() * 0.7);
                p.setFont(small);
                p.setPen(colour(Colour::Forward, this));
                p.drawText(box.adjusted(0, 0, -1, 1), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("\u2190") + mark);
                p.setFont(mono);
            }
        }
    }
    if (m_chart->dropped() > 0 && m_rowsFirst == m_chart->firstHeld()) {
        p.setPen(colour(Colour::WarningInk, this));
        p.drawText(QRect(4, 0, lw - 8, m_headerHeight), Qt::AlignVCenter,
                   tr("%1 older cycles not kept").arg(m_chart->dropped()));
    }
}

std::uint64_t CPipelineChartWnd::cycleAt(int x) const {
    if (m_chart == nullptr || m_chart->cycles() == 0 || x < m_labelWidth) return 0;
    const std::uint64_t k = m_rowsFirst + static_cast<std::uint64_t>((x - m_labelWidth) / m_cellWidth);
    return k <= m_chart->cycles() ? k : 0;
}

void CPipelineChartWnd::selectCycles(std::uint64_t first, std::uint64_t last) {
    m_selFirst = std::min(first, last);
    m_selLast = std::max(first, last);
    viewport()->update();
}

void CPipelineChartWnd::mousePressEvent(QMouseEvent* event) {
    const std::uint64_t k = cycleAt(event->position().toPoint().x());
    if (event->button() == Qt::LeftButton && k != 0) {
        m_selAnchor = k;
        selectCycles(k, k);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CPipelineChartWnd::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) != 0 && m_selAnchor != 0) {
        const std::uint64_t k = cycleAt(event->position().toPoint().x());
        if (k != 0) selectCycles(m_selAnchor, k);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CPipelineChartWnd::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectionAsTsv());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CPipelineChartWnd::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && m_chart != nullptr) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::uint64_t k = cycleAt(help->pos().x());
        const int r = verticalScrollBar()->value() + (help->pos().y() - m_headerHeight) / m_rowHeight;
        if (k != 0 && help->pos().y() > m_headerHeight && r >= 0 && r < static_cast<int>(m_rows.size())) {
            const ChartRow& row = m_rows[static_cast<std::size_t>(r)];
            for (const ChartCell& cell : row.cells)
                if (cell.cycle == k) {
                    QToolTip::showText(help->globalPos(), cellToolTip(row, cell), viewport());
                    return true;
                }
        }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CPipelineChartWnd::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy Selected Cycles"));
    copy->setEnabled(m_selFirst != 0);
    QAction* exportCsvAction = menu.addAction(tr("&Export CSV..."));
    exportCsvAction->setEnabled(m_chart != nullptr && m_chart->cycles() > 0);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy) {
        QApplication::clipboard()->setText(selectionAsTsv());
    } else if (chosen == exportCsvAction) {
        const QString path =
            messageService().exportFileName(this, tr("Export Pipeline Chart"), tr("CSV files (*.csv)"));
        QString error;
        if (!path.isEmpty() && !exportCsv(path, &error)) QToolTip::showText(event->globalPos(), error, this);
    }
}

QString CPipelineChartWnd::selectionAsTsv() const {
    if (m_chart == nullptr || m_selFirst == 0) return {};
    QString text = QStringLiteral("Address\tInstruction");
    for (std::uint64_t k = m_selFirst; k <= m_selLast; ++k) text += QStringLiteral("\t%1").arg(k);
    text += QLatin1Char('\n');
    velatrix::forEachChartRow(*m_chart, m_selFirst, m_selLast, [&](const ChartRow& row) {
        const QString label = rowLabel(row).trimmed();
        const int gap = label.indexOf(QStringLiteral("  "));
        text += row.bubble ? QStringLiteral("\t(bubble)") : label.left(gap) + QLatin1Char('\t') + label.mid(gap).trimmed();
        std::uint64_t k = m_selFirst;
        for (const ChartCell& cell : row.cells) {
            for (; k < cell.cycle; ++k) text += QLatin1Char('\t');
            QString s = row.bubble ? QStringLiteral("--") : QString::fromLatin1(velatrix::stageLabel(cell.stage));
            text += QLatin1Char('\t') + (cell.held ? s.toLower() : s);
            k = cell.cycle + 1;
        }
        text += QLatin1Char('\n');
    });
    return text;
}

bool CPipelineChartWnd::exportCsv(const QString& path, QString* error) const {
    if (m_chart == nullptr || m_processor == nullptr) {
        if (error != nullptr) *error = tr("There is no pipeline chart to export.");
        return false;
    }
    std::ostringstream text;
    velatrix::writeChartCsv(text, *m_chart, *m_processor);
    const std::string bytes = text.str();
    return writeExportFile(path, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), error);
}

CPipelineChartPanel::CPipelineChartPanel(QWidget* owner)
    : QDockWidget(QStringLiteral("Pipeline Chart"), owner), m_chart(new CPipelineChartWnd(this)) {
    setObjectName(QStringLiteral("PipelineChartPanel"));
    setWidget(m_chart);
}

}  // namespace velatrix::app
