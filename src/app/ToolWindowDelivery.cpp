/*
 * Puts display lines into the list widgets as they arrive, but holds the run's event list back
 * until a flush. A list is delivered by resetList, then addLine for each line in order. For three
 * of the lists the reset keeps the former lines and marks, and addLine looks up the same position
 * there to decide on a coloured background. The highlight mode must be set before the lines are
 * added, since each mark is decided as its line arrives. Resetting the event list also drops a
 * buffered one, so a later flush cannot bring it back.
 */
#include "app/ToolWindowDelivery.h"

#include <QApplication>
#include <QColor>
#include <QListWidget>

#include "app/Palette.h"

namespace velatrix::app {

namespace {

// Latin-1 maps each byte to one character, so no byte value is rejected; the explicit length means
// the view needs no terminating zero.
QString fromBytes(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QListWidget* ToolWindowDelivery::listOf(velatrix::ToolList list) const {
    switch (list) {
    case velatrix::ToolList::Registers:
        return m_windows.registers->m_list;
    case velatrix::ToolList::PipelineRegisters:
        return m_windows.pipelineRegisters->m_list;
    case velatrix::ToolList::DataMemoryWords:
        return m_windows.dataMemory->m_wordList;
    case velatrix::ToolList::EventManager:
        return m_windows.eventManager->m_list;
    case velatrix::ToolList::InstructionMemory:
        return m_windows.instructionMemory->m_list;
    }
    return nullptr;
}

QColor ToolWindowDelivery::changedColour() { return colour(Colour::ChangedMark, QApplication::palette()); }

// Index into m_delivered, or -1 for a list that keeps no history and gets no marks.
int ToolWindowDelivery::trackedIndex(velatrix::ToolList list) {
    switch (list) {
    case velatrix::ToolList::Registers:
        return 0;
    case velatrix::ToolList::PipelineRegisters:
        return 1;
    case velatrix::ToolList::DataMemoryWords:
        return 2;
    default:
        return -1;
    }
}

void ToolWindowDelivery::resetList(velatrix::ToolList list) {
    if (list == velatrix::ToolList::EventManager) m_eventsPending = false;  // superseded
    if (QListWidget* widget = listOf(list)) widget->clear();
    const int tracked = trackedIndex(list);
    if (tracked < 0) return;
    Delivered& d = m_delivered[tracked];
    // A list reset twice in one command (Load resets it, then the refresh)
    // compares with what it held before the first reset.
    if (!d.lines.empty()) {
        d.previous = std::move(d.lines);
        d.previousMarked = std::move(d.marked);
    }
    // A moved-from vector has an unspecified content, so both are cleared explicitly.
    d.lines.clear();
    d.marked.clear();
}

void ToolWindowDelivery::addLine(velatrix::ToolList list, std::string_view line) {
    QListWidget* widget = listOf(list);
    if (widget == nullptr) return;
    widget->addItem(fromBytes(line));
    const int tracked = trackedIndex(list);
    if (tracked < 0) return;
    Delivered& d = m_delivered[tracked];
    const std::size_t k = d.lines.size();
    bool mark = false;
    switch (m_highlight) {
    case Highlight::Changes:
        // With "a", "b" before and "a", "c", "d" now, only "c" is marked: "d" has no earlier line
        // to differ from.
        mark = k < d.previous.size() && d.previous[k] != line;
        break;
    case Highlight::Same:
        mark = k < d.previousMarked.size() && d.previousMarked[k];
        break;
    case Highlight::None:
        break;
    }
    d.lines.emplace_back(line);
    d.marked.push_back(mark);
    if (mark) {
        // The mark's own ink, so that it reads in either theme.
        QListWidgetItem* item = widget->item(widget->count() - 1);
        item->setBackground(changedColour());
        item->setForeground(colour(Colour::Ink, QApplication::palette()));
    }
}

void ToolWindowDelivery::clearCharFormat() { m_windows.dataMemory->clearCharFormat(); }

void ToolWindowDelivery::appendCharFormat(std::string_view bytes) {
    m_windows.dataMemory->appendCharFormat(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void ToolWindowDelivery::setCyclesExecuted(std::uint32_t cycles) {
    m_windows.cyclesExecuted->m_cyclesExecuted = cycles;
    m_windows.cyclesExecuted->updateData(false);
}

void ToolWindowDelivery::setEventList(std::span<const std::string_view> lines) {
    // The buffer only grows, keeping its strings for reuse. After 5 lines and then 3 it still
    // holds 5, so m_pendingCount, not size(), tells how many are current.
    if (m_pendingEvents.size() < lines.size()) m_pendingEvents.resize(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) m_pendingEvents[k].assign(lines[k]);
    m_pendingCount = lines.size();
    m_eventsPending = true;
}

void ToolWindowDelivery::flushEventList() {
    if (!m_eventsPending) return;
    m_eventsPending = false;
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(m_pendingCount));
    for (std::size_t k = 0; k < m_pendingCount; ++k) texts.append(fromBytes(m_pendingEvents[k]));
    m_windows.eventManager->setLines(texts);
}

}  // namespace velatrix::app
