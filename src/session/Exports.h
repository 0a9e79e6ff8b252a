#pragma once
// The files a session's run can be exported as: free functions over what the
// session records and the machine it holds.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "render/SchematicSvg.h"
#include "trace/DatapathFrame.h"

namespace velatrix {

class Session;

// The recorded window of time as a value change dump; false (and nothing
// written) while nothing is recorded.
bool writeVcd(const Session& session, std::ostream& out, std::string_view version);
// A GTKWave save file for a dump written to `dumpPath`.
void writeGtkw(const Session& session, std::ostream& out, const std::string& dumpPath);
// The datapath schematic as SVG, of `frame` (or of the machine now).
std::string schematicSvg(const Session& session, const std::optional<trace::DatapathFrame>& frame = std::nullopt,
                         const trace::SvgOptions& options = {});
// The pipeline chart as CSV: one row per instruction (address, disassembly,
// the cycle it entered each stage, the cycles it was held); nothing without
// a chart.
void writeChartCsv(const Session& session, std::ostream& out);

}  // namespace velatrix
