#include "app/SessionController.h"

#include "session/RunSentences.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "app/CodeEditor.h"
#include "assembler/Assembler.h"
#include "kernel/Processor.h"

namespace velatrix::app {

SessionController::SessionController(QObject* parent)
    : QObject(parent), m_session(velatrix::Session::Options{.statistics = true}) {}

int SessionController::revision() const { return m_text != nullptr ? m_text->revision() : -1; }

std::int32_t SessionController::assemble(std::string_view source) { return m_session.assemble(source); }

void SessionController::assembled() {
    m_assembledLines = linesOfAssembly();
    m_assembledRevision = revision();
}

std::vector<SessionController::LoadedLine> SessionController::linesOfAssembly() const {
    std::vector<LoadedLine> lines;
    if (m_text == nullptr) return lines;
    DocumentLines* textLines = DocumentLines::forDocument(m_text);
    const velatrix::Assembler& image = m_session.assembler();
    int previous = -1;
    for (std::int32_t k = 0; k < image.m_instructionCount; ++k) {
        const int line = image.m_instructionLines[static_cast<std::size_t>(k)];
        if (line < 0 || line == previous) continue;
        previous = line;
        const int start = textLines->startOf(line);
        if (start < 0) continue;
        const int next = textLines->startOf(line + 1);
        QTextCursor cursor(m_text);
        cursor.setPosition(start);
        if (next > start) cursor.setPosition(next - 1, QTextCursor::KeepAnchor);  // up to its line break
        else cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        lines.push_back({line, cursor});
    }
    return lines;
}

velatrix::LoadResult SessionController::load() {
    const velatrix::LoadResult result = m_session.load();
    // Each loaded line is held by a cursor over it, so that breakpoints set
    // on the text as it is edited later still find its instruction. The
    // cursors were made at the assembly, when the text was the one
    // assembled.
    if (m_assembledRevision >= 0) {
        m_loadedLines = m_assembledLines;
        m_programRevision = m_assembledRevision;
    } else {
        m_loadedLines = linesOfAssembly();
        m_programRevision = revision();
    }
    m_loadedRevision = revision();
    return result;
}

bool SessionController::editedSinceLoad() const { return m_loadedRevision >= 0 && revision() != m_loadedRevision; }

bool SessionController::programTextChanged() const {
    return m_programRevision >= 0 && revision() != m_programRevision;
}

int SessionController::lineOfCursor(const LoadedLine& loaded) const {
    if (m_text == nullptr || !loaded.cursor.hasSelection()) return -1;  // the line was emptied or deleted
    return DocumentLines::forDocument(m_text)->lineOf(loaded.cursor.selectionStart());
}

int SessionController::lineNow(int atLoad) const {
    if (atLoad < 0) return -1;
    const auto found = std::find_if(m_loadedLines.begin(), m_loadedLines.end(),
                                    [atLoad](const LoadedLine& loaded) { return loaded.line == atLoad; });
    return found == m_loadedLines.end() ? -1 : lineOfCursor(*found);
}

std::vector<std::int32_t> SessionController::wordLinesNow() const {
    std::vector<std::int32_t> wordLines;
    for (std::int32_t k = 0; k < m_session.loadedWords(); ++k) wordLines.push_back(lineNow(m_session.lineOfAddress(4 * k)));
    return wordLines;
}

void SessionController::armRunStops(const QList<int>& breakpointLines) {
    // The editor's breakpoints are on the lines as they are now; the session
    // knows the lines as they were loaded. The cursors map one to the other.
    std::vector<int> lines;
    for (const LoadedLine& loaded : m_loadedLines) {
        const int now = lineOfCursor(loaded);
        if (now >= 0 && std::binary_search(breakpointLines.cbegin(), breakpointLines.cend(), now))
            lines.push_back(loaded.line);
    }
    m_session.setBreakpointLines(std::move(lines));
    m_commandStart = m_session.processor().timeNs;
}

velatrix::Session::RunResult SessionController::runCycles(const QList<int>& breakpointLines, std::int32_t cycles,
                                                          bool notices, const velatrix::Session::Progress& progress) {
    armRunStops(breakpointLines);
    return m_session.runCycles(cycles, notices, progress);
}

velatrix::Session::RunResult SessionController::runNanoseconds(const QList<int>& breakpointLines,
                                                               std::int32_t nanoseconds) {
    armRunStops(breakpointLines);
    return m_session.runNanoseconds(nanoseconds);
}

std::uint32_t SessionController::roomForCycles(std::uint32_t upTo) const {
    if (m_session.clockHasRoomFor(upTo)) return upTo;
    std::uint32_t fits = 0;  // the largest count known to fit; upTo does not
    std::uint32_t over = upTo;
    while (over - fits > 1) {
        const std::uint32_t middle = fits + (over - fits) / 2;
        if (m_session.clockHasRoomFor(middle)) fits = middle;
        else over = middle;
    }
    return fits;
}

QString SessionController::runReport(const velatrix::Session::RunResult& run, std::uint32_t asked, bool toBreakpoint,
                                     bool anyBreakpoint) const {
    if (run.cause != velatrix::Session::StopCause::None && run.cause != velatrix::Session::StopCause::WriteBack) {
        const velatrix::Processor& processor = m_session.processor();
        const std::int32_t pc = processor.component(processor.pcId).out(0);
        const int line = m_session.lineOfAddress(pc);
        // The line where it stands in the text now, which edits may have moved.
        int shownLine = line;
        for (const LoadedLine& loaded : m_loadedLines)
            if (loaded.line == line && m_text != nullptr)
                shownLine = DocumentLines::forDocument(m_text)->lineOf(loaded.cursor.selectionStart());
        return QString::fromStdString(velatrix::runStopSentence(run, asked, pc, line >= 0 ? shownLine + 1 : 0));
    }
    if (!toBreakpoint) return {};
    return QString::fromStdString(
        velatrix::noBreakpointSentence(run.ran, anyBreakpoint && m_session.breakpointAddresses().empty()));
}

QString SessionController::stepBackReport() const {
    return QString::fromStdString(velatrix::stepBackSentence(m_session));
}

}  // namespace velatrix::app
