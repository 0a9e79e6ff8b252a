#pragma once
// SessionController: the simulator of one document window, apart from any
// widget. It owns the Session (session/Session.h) and knows the text it
// works on: which lines of the text the program loaded came from, and where
// those lines stand now that the text may have been edited since (the
// core's LineMap, fed with every edit of the text's lines: reset at
// Assemble, taken over by Load program). It runs the commands on the session
// and words what they did for the status bar; the view (CVelatrixView) asks
// it, shows its answers and draws the panels.

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "session/LineMap.h"
#include "session/Session.h"

class QTextDocument;

namespace velatrix::app {

class SessionController : public QObject {
    Q_OBJECT
public:
    explicit SessionController(QObject* parent = nullptr);

    velatrix::Session& session() { return m_session; }
    const velatrix::Session& session() const { return m_session; }

    // The text whose lines the program comes from (nullptr when the view
    // left its document).
    void setText(QTextDocument* text);

    // Assembles the text's bytes; the listing is then appended to the text
    // by the caller, which calls assembled() after. Gives the line that
    // failed (from 1), or 0.
    std::int32_t assemble(std::string_view source);
    void assembled();
    // Loads the image last assembled; the lines assembled become the lines
    // loaded.
    velatrix::LoadResult load();

    // Whether the text's lines were edited since Load program, and whether
    // the text differs from the one the program loaded was assembled from.
    bool editedSinceLoad() const;
    bool programTextChanged() const;
    // Where the program's line `atLoad` stands in the text now; -1 when it
    // was deleted or is not a line of the program.
    int lineNow(int atLoad) const;
    // Each loaded word's line where that line stands now (-1: deleted).
    std::vector<std::int32_t> wordLinesNow() const;

    // Before a run: the breakpoints on the text's lines as they are now
    // mapped to the program loaded, and the command's start noted.
    void armRunStops(const QList<int>& breakpointLines);
    std::int32_t commandStart() const { return m_commandStart; }
    // Runs cycles (with a notice before each nanosecond, and a progress
    // callback between cycles) or nanoseconds, after arming the stops.
    velatrix::Session::RunResult runCycles(const QList<int>& breakpointLines, std::int32_t cycles,
                                           bool notices = false,
                                           const velatrix::Session::Progress& progress = {});
    velatrix::Session::RunResult runNanoseconds(const QList<int>& breakpointLines, std::int32_t nanoseconds);

    // The most cycles, up to `upTo`, that the simulated clock has room for
    // at the next period (0 when none).
    std::uint32_t roomForCycles(std::uint32_t upTo) const;

    // The status bar's sentence about a run that ended early, or about a
    // Run to Breakpoint that reached none (empty when there is nothing to
    // say); `anyBreakpoint` is whether the text has breakpoints at all.
    QString runReport(const velatrix::Session::RunResult& run, std::uint32_t asked, bool toBreakpoint,
                      bool anyBreakpoint) const;
    // Where a step back left the machine.
    QString stepBackReport() const;

    // The narration of the last run (narrateCycles or narrateNanosecond of
    // session/Narration.h): what a screen reader announces.
    const QString& lastNarration() const { return m_lastNarration; }

Q_SIGNALS:
    // After every run that ran something: its narration.
    void narration(const QString& text);

private:
    // An edit of the text, as lines replaced, into both maps.
    void onContentsChange(int position, int removed, int added);
    // Whether line `lineNow` of the text has no character left (or is none).
    bool emptied(int lineNow) const;
    void narrate(const QString& text);
    int revision() const;

    velatrix::Session m_session;
    QTextDocument* m_text = nullptr;
    int m_lineCount = 0;      // the text's lines before the next edit
    int m_seenRevision = -1;  // the text's revision then (a change of looks makes none)
    // The lines of the program loaded, from the text as it was assembled to
    // the text now; the same for the last assembly (so that edits between
    // Assemble and Load move them too).
    velatrix::LineMap m_loadedMap;
    bool m_loaded = false;
    int m_loadedRevision = -1;  // the text's revision at the load
    velatrix::LineMap m_assembledMap;
    int m_assembledRevision = -1;  // the text's revision after Assemble
    int m_programRevision = -1;    // that revision of the program loaded
    std::int32_t m_commandStart = 0;  // the time when the running command started
    QString m_lastNarration;
};

}  // namespace velatrix::app
