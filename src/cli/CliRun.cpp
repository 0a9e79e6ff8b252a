#include "cli/CliRun.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <array>
#include <system_error>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "cli/CliDisassemble.h"
#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "display/StateText.h"
#include "display/TextWindows.h"
#include "datapath/Machine.h"
#include "datapath/Schematic.h"
#include "kernel/Processor.h"
#include "trace/DatapathFrame.h"
#include "trace/PipelineChart.h"
#include "trace/SchematicSvg.h"
#include "Version.h"

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kToolName = "velatrix-cli";

}  // namespace

std::int32_t assembleInto(Assembler& assembler, std::string_view name, std::string_view text, std::ostream& err) {
    bool shown = false;
    assembler.setMessageService([&](std::string_view message) {
        err << message << '\n';
        shown = true;
    });
    assembler.Clear();
    const std::int32_t failedLine = assembler.Assemble(TextLineSource(text));
    assembler.setMessageService({});
    if (failedLine != 0) {
        if (!shown) {
            err << kAssemblyError << '\n';
        }
        err << name << ':' << failedLine << ": this line could not be assembled\n";
    }
    return failedLine;
}

namespace {

void printBlock(std::ostream& out, std::string_view title, const std::vector<std::string>& lines) {
    out << "=== " << title << " ===\n";
    for (const std::string& line : lines) {
        out << line << '\n';
    }
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0f]);
    }
    return text;
}

// "PC + 4 : " -> "PC + 4", "Memdataout: " -> "Memdataout".
std::string jsonKey(std::string_view label) {
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) {
        label.remove_suffix(1);
    }
    return std::string(label);
}

Json stateDocument(const Processor& processor, const std::vector<std::string>& notices, std::int32_t wordsLoaded) {
    Json doc;
    Json registers = Json::array();
    for (int r = 0; r < kShownRegisters; ++r) {
        registers.push_back(registerFile(processor).storage[static_cast<std::size_t>(r)]);
    }
    doc["registers"] = std::move(registers);
    doc["pc"] = processor.component(processor.pcId).out(0);

    Json pipeline = Json::object();
    for (const PipelineRegisterLayout& reg : pipelineRegisterLayout()) {
        if (reg.heading.empty()) {
            continue;  // the PC is reported on its own
        }
        const Component& component = processor.component(processor.*reg.id);
        Json slots = Json::object();
        for (const PipelineSlotLabel& slot : reg.slots) {
            slots[jsonKey(slot.label)] = component.out(slot.slot);
        }
        pipeline[std::string(reg.name)] = std::move(slots);
    }
    doc["pipeline"] = std::move(pipeline);

    const auto& data = dataMemory(processor).storage;
    Json words = Json::array();
    for (int i = 0; i < kDataWordLineCount; ++i) {
        words.push_back(dataMemory(processor).readWord(4 * i));
    }
    doc["dataWords"] = std::move(words);
    doc["dataMemory"] = hexBytes(data);
    doc["cyclesExecuted"] = processor.cyclesExecuted();
    doc["timeNs"] = processor.timeNs;
    doc["notices"] = notices;
    Json instructionWords = Json::array();
    for (std::int32_t i = 0; i < wordsLoaded && i < kMaxListedInstructionWords; ++i) {
        instructionWords.push_back(static_cast<std::uint32_t>(instructionMemory(processor).readWord(4 * i)));
    }
    doc["instructionWords"] = std::move(instructionWords);
    return doc;
}

bool validRunNumbers(const RunOptions& options, std::ostream& err) {
    if (options.cycles < 0) {
        err << kToolName << ": --cycles must be 0 or more (got " << options.cycles << ")\n";
        return false;
    }
    if (options.nsPerCycle < Processor::kMinNsPerCycle || options.nsPerCycle > Processor::kMaxNsPerCycle) {
        err << kToolName << ": --ns-per-cycle must be from " << Processor::kMinNsPerCycle << " to "
            << Processor::kMaxNsPerCycle << " (got " << options.nsPerCycle << ")\n";
        return false;
    }
    // The simulated time counts nanoseconds in a signed 32-bit number.
    const std::int64_t totalNs = static_cast<std::int64_t>(options.cycles) * options.nsPerCycle;
    if (totalNs > std::numeric_limits<std::int32_t>::max()) {
        err << kToolName << ": " << options.cycles << " cycles of " << options.nsPerCycle
            << " ns would run past the simulated clock's range of " << std::numeric_limits<std::int32_t>::max()
            << " ns\n";
        return false;
    }
    if (options.atNs != 0) {
        if (options.svg.empty()) {
            err << kToolName << ": --at-ns needs --svg\n";
            return false;
        }
        if (options.cycles < 1) {
            err << kToolName << ": --at-ns needs at least one cycle to run\n";
            return false;
        }
        if (options.atNs < 1 || options.atNs > options.nsPerCycle) {
            err << kToolName << ": --at-ns must be from 1 to the " << options.nsPerCycle
                << " nanoseconds of a cycle (got " << options.atNs << ")\n";
            return false;
        }
    }
    return true;
}

}  // namespace

bool readSourceFile(const std::string& path, std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error = path + ": cannot be read (" + ec.message() + ")";
        return false;
    }
    if (!fs::exists(status)) {
        error = path + ": no such file";
        return false;
    }
    if (fs::is_directory(status)) {
        error = path + ": is a directory, not a source file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    // Read one byte past the limit, so an over-size file is seen even when
    // its size is not known in advance (a pipe, a device).
    std::string content;
    std::array<char, 65536> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        content.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxSourceBytes) {
            error = path + ": file too large (more than " + std::to_string(kMaxSourceBytes) + " bytes)";
            return false;
        }
    }
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    text = std::move(content);
    return true;
}

int assembleSource(std::string_view name, std::string_view text, std::string& listing, std::ostream& err) {
    auto assembler = std::make_unique<Assembler>();
    if (assembleInto(*assembler, name, text, err) != 0) {
        return kExitAssemblyError;
    }
    listing.assign(text);
    listing += assemblyListing(assembler->m_code.data(), assembler->m_instructionCount);
    return kExitOk;
}

int runSource(std::string_view name, std::string_view text, const RunOptions& options, std::ostream& out,
              std::ostream& err) {
    if (!validRunNumbers(options, err)) {
        return kExitUsage;
    }
    auto assembler = std::make_unique<Assembler>();
    if (assembleInto(*assembler, name, text, err) != 0) {
        return kExitAssemblyError;
    }

    auto processor = std::make_unique<Processor>();
    processor->nsPerCycle = options.nsPerCycle;
    const LoadResult loaded = loadProgram(*processor, assembler->m_code.data(), assembler->m_instructionCount,
                                                     assembler->m_data.data(), assembler->m_dataSize);
    if (loaded.truncated) {
        err << kToolName << ": warning: the program does not fit the memories; loaded " << loaded.wordsLoaded
            << " of " << assembler->m_instructionCount << " instruction words and " << loaded.bytesLoaded << " of "
            << assembler->m_dataSize << " data bytes\n";
    }

    // The Load command: list the instruction memory, then refresh.
    TextWindows windows;
    listLoadedProgram(*processor, assembler->m_instructionCount, windows);
    refreshStateWindows(*processor, windows);

    std::vector<std::string> notices;
    HostServices host;
    host.eventList = [&windows](std::span<const std::string_view> lines) {
        windows.resetList(ToolList::EventManager);
        for (const std::string_view line : lines) {
            windows.addLine(ToolList::EventManager, line);
        }
    };
    host.nanosecondNotice = [&](std::string_view notice) {
        notices.emplace_back(notice);
        if (!options.json) {
            out << notice << '\n';
            printBlock(out, "Event Manager", windows.lines(ToolList::EventManager));
        }
    };
    host.warningNotice = [&](std::string_view notice) {
        notices.emplace_back(notice);
        if (!options.json) {
            out << notice << '\n';
        }
    };
    processor->setHostServices(std::move(host));

    // The schematic: its file is opened before the run, so that an
    // unwritable path fails before anything is printed.
    std::ofstream svgFile;
    std::optional<schematic::Schematic> drawing;
    std::optional<PipelineChart> chart;  // the instruction in each stage
    std::optional<trace::DatapathWatcher> watcher;
    ObserverList observers;
    if (!options.svg.empty()) {
        drawing = schematic::buildSchematic(*processor);
        svgFile.open(options.svg, std::ios::binary | std::ios::trunc);
        if (!svgFile) {
            err << kToolName << ": " << options.svg << ": cannot be written (" << std::strerror(errno) << ")\n";
            return kExitUsage;
        }
        chart.emplace();
        chart->onLoad(*processor);
        watcher.emplace(*processor, *chart);
        if (options.atNs != 0) {
            const std::int64_t t = static_cast<std::int64_t>(options.cycles - 1) * options.nsPerCycle + options.atNs - 1;
            watcher->captureAfterNanosecond(static_cast<std::int32_t>(t));
        }
        observers.add(&*chart);
        observers.add(&*watcher);
        processor->setObserver(&observers);
    }
    processor->run(options.cycles, options.nanoseconds ? 1 : 0);
    processor->setObserver(nullptr);
    processor->setHostServices({});
    refreshStateWindows(*processor, windows);

    if (options.json) {
        out << stateDocument(*processor, notices, loaded.wordsLoaded).dump(2) << '\n';
    } else {
        printBlock(out, "Registers", windows.lines(ToolList::Registers));
        printBlock(out, "Pipeline Registers", windows.lines(ToolList::PipelineRegisters));
        printBlock(out, "Data Memory: Word List", windows.lines(ToolList::DataMemoryWords));
        printBlock(out, "Data Memory: Char Format", charFormatDisplayLines(windows.charFormat()));
        printBlock(out, "Instruction Memory", windows.lines(ToolList::InstructionMemory));
        printBlock(out, "Event Manager", windows.lines(ToolList::EventManager));
        printBlock(out, "Cycles Executed", {std::to_string(windows.cyclesExecuted())});
    }

    if (watcher) {
        const trace::DatapathFrame frame =
            options.atNs != 0 && watcher->captured() ? *watcher->captured() : watcher->frame(*processor);
        svgFile << trace::schematicSvg(*drawing, frame);
        svgFile.close();
        if (!svgFile) {
            err << kToolName << ": " << options.svg << ": write error\n";
            return kExitUsage;
        }
    }
    return kExitOk;
}

int assembleCommand(const AssembleOptions& options, std::ostream& out, std::ostream& err) {
    std::string text;
    std::string error;
    if (!readSourceFile(options.file, text, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    std::string listing;
    const int status = assembleSource(options.file, text, listing, err);
    if (status != kExitOk) {
        return status;  // nothing is written
    }
    if (options.output.empty()) {
        out << listing;
        return kExitOk;
    }
    std::ofstream file(options.output, std::ios::binary | std::ios::trunc);
    if (!file) {
        err << kToolName << ": " << options.output << ": cannot be written (" << std::strerror(errno) << ")\n";
        return kExitUsage;
    }
    file << listing;
    file.close();
    if (!file) {
        err << kToolName << ": " << options.output << ": write error\n";
        return kExitUsage;
    }
    return kExitOk;
}

int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err) {
    if (!validRunNumbers(options, err)) {
        return kExitUsage;
    }
    std::string text;
    std::string error;
    if (!readSourceFile(options.file, text, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    return runSource(options.file, text, options, out, err);
}

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"Assemble and run programs on the Velatrix five-stage pipelined processor.", std::string(kToolName)};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string(kToolName) + " " + std::string(kVersion));

    AssembleOptions assembleOptions;
    CLI::App* assemble = app.add_subcommand(
        "assemble", "Print the source followed by the binary listing of its instruction words.");
    assemble->add_option("FILE", assembleOptions.file, "assembly source file")->required();
    assemble->add_option("-o,--output", assembleOptions.output, "write the text to this file instead");

    RunOptions runOptions;
    CLI::App* run = app.add_subcommand("run", "Assemble, load and run a program, then print the tool windows.");
    run->add_option("FILE", runOptions.file, "assembly source file")->required();
    run->add_option("--cycles", runOptions.cycles, "clock cycles to run (0 runs nothing)")
        ->capture_default_str()
        ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()));
    run->add_option("--ns-per-cycle", runOptions.nsPerCycle, "nanoseconds per clock cycle")
        ->capture_default_str()
        ->check(CLI::Range(Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle));
    run->add_flag("--nanoseconds", runOptions.nanoseconds,
                  "stop before each nanosecond: print the notice and the Event Manager list");
    run->add_flag("--json", runOptions.json, "print one JSON document instead of the windows");
    CLI::Option* svg = run->add_option(
        "--svg", runOptions.svg, "also write the datapath schematic with the values after the run to this SVG file");
    run->add_option("--at-ns", runOptions.atNs,
                    "with --svg: the values after the settle of this nanosecond (1..K) of the last cycle instead")
        ->check(CLI::Range(1, Processor::kMaxNsPerCycle))
        ->needs(svg);

    DisassembleOptions disassembleOptions;
    CLI::App* disassemble = addDisassembleCommand(app, disassembleOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {  // --help
            app.exit(e, out, err);
            return kExitOk;
        }
        err << kToolName << ": " << e.what() << "\nRun with --help for more information.\n";
        return kExitUsage;
    }
    if (assemble->parsed()) {
        return assembleCommand(assembleOptions, out, err);
    }
    if (disassemble->parsed()) {
        return disassembleCommand(disassembleOptions, out, err);
    }
    return runCommand(runOptions, out, err);
}

std::vector<std::string> charFormatDisplayLines(std::string_view bytes) {
    std::vector<std::string> lines;
    if (bytes.empty()) {
        return lines;
    }
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            ++i;
        } else if (byte >= 0x20 && byte <= 0x7e) {
            line.push_back(static_cast<char>(byte));
        } else {
            line.push_back('.');
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

}  // namespace velatrix::cli
