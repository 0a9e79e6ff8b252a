/*
 * Joins a session to the writers in the render and trace code: each function fetches the
 * recording, chart or machine from the session and passes it on.
 */
#include "session/Exports.h"

#include "datapath/Schematic.h"
#include "render/GtkwSave.h"
#include "render/PipelineChartText.h"
#include "render/SchematicSvg.h"
#include "session/Session.h"
#include "trace/Vcd.h"

namespace velatrix {

bool writeVcd(const Session& session, std::ostream& out, std::string_view version) {
    const trace::TimelineRecorder* timeline = session.timeline();
    if (timeline == nullptr) return false;
    return trace::writeVcd(*timeline, out, timeline->firstTime(), timeline->lastTime(), version);
}

void writeGtkw(const Session& session, std::ostream& out, const std::string& dumpPath) {
    trace::writeGtkwSave(out, session.processor(), dumpPath);
}

std::string schematicSvg(const Session& session, const std::optional<trace::DatapathFrame>& frame,
                         const trace::SvgOptions& options) {
    // The drawing is built anew from the machine and layout on each call, also when the caller
    // passes an older frame for the values.
    const schematic::Schematic drawing = schematic::buildSchematic(session.processor(), session.layout());
    return trace::schematicSvg(drawing, frame ? *frame : session.datapathFrame(), options);
}

void writeChartCsv(const Session& session, std::ostream& out) {
    // Three arguments select the overload that takes a chart, so this does not call itself.
    if (session.chart() != nullptr) writeChartCsv(out, *session.chart(), session.processor());
}

}  // namespace velatrix
