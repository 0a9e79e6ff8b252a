#include "app/SessionController.h"

#include <QTextDocument>
#include <algorithm>

#include "app/CodeEditor.h"
#include "kernel/Processor.h"
#include "session/Narration.h"
#include "session/RunSentences.h"

namespace velatrix::app {

SessionController::SessionController(QObject* parent)
    : QObject(parent), m_session(velatrix::Session::Options{.statistics = true}) {}

int SessionController::revision() const { return m_text != nullptr ? m_text->revision() : -1; }

std::int32_t SessionController::assemble(std::string_view source) { return m_session.assemble(source); }

void SessionController::setText(QTextDocument* text) {
    if (m_text != nullptr) disconnect(m_text, nullptr, this, nullptr);
    m_text = text;
    if (m_text == nullptr) return;
    m_lineCount = DocumentLines::forDocument(m_text)->count();
    m_seenRevision = m_text->revision();
    connect(m_text, &QTextDocument::contentsChange, this, &SessionController::onContentsChange);
}

void SessionController::onContentsChange(int position, int removed, int added) {
    DocumentLines* lines = DocumentLines::forDocument(m_text);
    const int count = lines->count();
    const int before = m_lineCount;
    m_lineCount = count;
    // New colours are laid over the text as a change of every character,
    // but the text is the same: no new revision.
    if (m_text->revision() == m_seenRevision) return;
    m_seenRevision = m_text->revision();
    if (removed == 0 && added == 0) return;
    // The lines the edit's span holds now, and held before (the text's line
    // count tells the difference). An edit that starts at a line's start
    // replaces whole lines from that one on; one inside a line keeps the
    // line it started in and replaces those after.
    const int first = lines->lineOf(position);
    const int breaksAdded = lines->lineOf(position + added) - first;
    const int breaksRemoved = breaksAdded - (count - before);
    const int at = lines->startOf(first) == position ? first : first + 1;
    if (breaksAdded == 0 && breaksRemoved == 0) return;
    m_assembledMap.edit(at, breaksRemoved, breaksAdded);
    m_loadedMap.edit(at, breaksRemoved, breaksAdded);
}

void SessionController::assembled() {
    m_assembledMap.reset();
    m_assembledRevision = revision();
}

velatrix::LoadResult SessionController::load() {
    const velatrix::LoadResult result = m_session.load();
    // The program loaded is the one assembled: its lines are where the edits
    // since the assembly moved them.
    if (m_assembledRevision >= 0) {
        m_loadedMap = m_assembledMap;
        m_programRevision = m_assembledRevision;
    } else {
        m_loadedMap.reset();
        m_programRevision = revision();
    }
    m_loaded = true;
    m_loadedRevision = revision();
    return result;
}

bool SessionController::editedSinceLoad() const { return m_loadedRevision >= 0 && revision() != m_loadedRevision; }

bool SessionController::programTextChanged() const {
    return m_programRevision >= 0 && revision() != m_programRevision;
}

bool SessionController::emptied(int lineNow) const {
    if (m_text == nullptr || lineNow < 0) return true;
    DocumentLines* lines = DocumentLines::forDocument(m_text);
    const int start = lines->startOf(lineNow);
    const int next = lines->startOf(lineNow + 1);
    const int end = next >= 0 ? next - 1 : m_text->characterCount() - 1;
    return start < 0 || end <= start;
}

int SessionController::lineNow(int atLoad) const {
    if (atLoad < 0 || !m_loaded) return -1;
    // A line whose text was all deleted holds its instruction no more.
    const int now = m_loadedMap.now(atLoad);
    return emptied(now) ? -1 : now;
}

std::vector<std::int32_t> SessionController::wordLinesNow() const {
    std::vector<std::int32_t> wordLines;
    for (std::int32_t k = 0; k < m_session.loadedWords(); ++k) wordLines.push_back(lineNow(m_session.lineOfAddress(4 * k)));
    return wordLines;
}

void SessionController::armRunStops(const QList<int>& breakpointLines) {
    // The editor's breakpoints are on the lines as they are now; the session
    // knows the lines as they were loaded. The line map takes one to the
    // other (a line typed since the load has no instruction).
    std::vector<int> lines;
    if (m_loaded) {
        for (const int now : breakpointLines)
            if (const int original = m_loadedMap.original(now); original >= 0 && !emptied(now))
                lines.push_back(original);
    }
    std::sort(lines.begin(), lines.end());
    m_session.setBreakpointLines(std::move(lines));
    m_commandStart = m_session.processor().timeNs;
}

velatrix::Session::RunResult SessionController::runCycles(const QList<int>& breakpointLines, std::int32_t cycles,
                                                          bool notices, const velatrix::Session::Progress& progress) {
    armRunStops(breakpointLines);
    const velatrix::NarrationBefore before = velatrix::narrationBefore(m_session);
    const velatrix::Session::RunResult run = m_session.runCycles(cycles, notices, progress);
    if (run.ran > 0) narrate(QString::fromStdString(velatrix::narrateCycles(m_session, before)));
    return run;
}

velatrix::Session::RunResult SessionController::runNanoseconds(const QList<int>& breakpointLines,
                                                               std::int32_t nanoseconds) {
    armRunStops(breakpointLines);
    // Which components changed in the nanosecond: the datapath watcher's.
    m_session.watchDatapath(true);
    const velatrix::NarrationBefore before = velatrix::narrationBefore(m_session);
    const velatrix::Session::RunResult run = m_session.runNanoseconds(nanoseconds);
    if (run.ran > 0) narrate(QString::fromStdString(velatrix::narrateNanosecond(m_session, before)));
    return run;
}

void SessionController::narrate(const QString& text) {
    m_lastNarration = text;
    Q_EMIT narration(text);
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
        const int shownLine = lineNow(line) >= 0 ? lineNow(line) : line;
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
