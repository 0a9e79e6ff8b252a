#include "datapath/Machines.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "components/Alu.h"
#include "components/BitSelector.h"
#include "components/BranchUnit.h"
#include "components/ControlUnit.h"
#include "components/DualPortMemory.h"
#include "components/EdgeRegisterFile.h"
#include "components/ForwardingUnit.h"
#include "components/HazardUnit.h"
#include "components/InterlockUnit.h"
#include "components/Memory.h"
#include "components/Mux.h"
#include "components/PcRegister.h"
#include "components/PipelineRegister.h"
#include "components/RegisterFile.h"
#include "components/Shifter.h"
#include "components/SignExtender.h"

namespace velatrix {

std::int32_t MachineDesign::find(std::string_view partName) const {
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].name == partName) return static_cast<std::int32_t>(i);
    return -1;
}

namespace {

// --- named changes: a variant is the standard netlist with these applied ----

[[noreturn]] void fault(const MachineDesign& m, const std::string& what) {
    throw std::logic_error("machine " + m.name + ": " + what);
}

std::int32_t idOf(const MachineDesign& m, std::string_view part) {
    const std::int32_t id = m.find(part);
    if (id < 0) fault(m, "no component \"" + std::string(part) + "\"");
    return id;
}

// An input source by name, resolved against the machine as it is when the
// change is applied.
struct From {
    std::string_view part;  // empty: the constant cell
    int slot = 0;
    ConstantCell cell = ConstantCell::Zero;
};
From constant(ConstantCell c) { return {{}, 0, c}; }

Terminal resolve(const MachineDesign& m, const From& f) {
    if (f.part.empty()) return {-1, 0, f.cell};
    return {idOf(m, f.part), f.slot, ConstantCell::Zero};
}

struct NamedWire {
    std::string_view to;
    int input;
    From from;
};

void setWire(MachineDesign& m, const NamedWire& w) {
    const Connection c{idOf(m, w.to), w.input, resolve(m, w.from)};
    for (Connection& existing : m.wiring) {
        if (existing.to == c.to && existing.input == c.input) {
            existing.from = c.from;
            return;
        }
    }
    m.wiring.push_back(c);
}

// After component `gone` left the table: every id above it moves down one.
void renumber(MachineDesign& m, std::int32_t gone) {
    auto shift = [gone](std::int32_t& id) {
        if (id == gone) id = -1;
        else if (id > gone) --id;
    };
    for (Connection& c : m.wiring) {
        shift(c.to);
        if (!c.from.constant()) shift(c.from.id);
    }
    for (std::int32_t* id : {&m.special.pc, &m.special.instructionMemory, &m.special.ifid, &m.special.registerFile,
                             &m.special.idex, &m.special.exmem, &m.special.dataMemory, &m.special.memwb,
                             &m.special.hazard, &m.special.forwarding, &m.special.control})
        shift(*id);
    std::erase_if(m.placements, [gone](const schematic::Placement& p) { return p.id == gone; });
    for (schematic::Placement& p : m.placements) shift(p.id);
    std::erase_if(m.pins, [gone](const schematic::PinPlacement& p) { return p.id == gone; });
    for (schematic::PinPlacement& p : m.pins) shift(p.id);
}

// A unit removed: `rewires` give every input that read it another source
// first (a removal that would leave an input reading nothing is a fault).
void removePart(MachineDesign& m, std::string_view part, std::initializer_list<NamedWire> rewires = {}) {
    for (const NamedWire& w : rewires) setWire(m, w);
    const std::int32_t gone = idOf(m, part);
    std::erase_if(m.wiring, [gone](const Connection& c) { return c.to == gone; });
    for (const Connection& c : m.wiring)
        if (c.from.id == gone)
            fault(m, "removing \"" + std::string(part) + "\" leaves input " + std::to_string(c.input) + " of \"" +
                         m.parts[static_cast<std::size_t>(c.to)].name + "\" unwired");
    m.parts.erase(m.parts.begin() + gone);
    renumber(m, gone);
}

// A multiplexer bypassed: its readers read what its select 0 passes (data
// input 1), and the multiplexer is removed.
void bypass(MachineDesign& m, std::string_view mux) {
    const std::int32_t id = idOf(m, mux);
    if (m.parts[static_cast<std::size_t>(id)].kind != PartKind::Mux) fault(m, "\"" + std::string(mux) + "\" is no multiplexer");
    const auto first = std::find_if(m.wiring.begin(), m.wiring.end(),
                                    [id](const Connection& c) { return c.to == id && c.input == 1; });
    if (first == m.wiring.end()) fault(m, "input 1 of \"" + std::string(mux) + "\" is not wired");
    const Terminal passed = first->from;
    for (Connection& c : m.wiring)
        if (c.from.id == id && c.from.slot == 0) c.from = passed;
    removePart(m, mux);
}

// Another rule on the same place: the component becomes a `kind` with these
// inputs (all of them: the old ones are dropped).
void changeRule(MachineDesign& m, std::string_view part, PartKind kind, std::initializer_list<NamedWire> inputs) {
    const std::int32_t id = idOf(m, part);
    m.parts[static_cast<std::size_t>(id)].kind = kind;
    std::erase_if(m.wiring, [id](const Connection& c) { return c.to == id && c.input != Connection::kEnableInput; });
    for (const NamedWire& w : inputs) setWire(m, w);
    std::erase_if(m.pins, [id](const schematic::PinPlacement& p) { return p.id == id && p.input; });
}

// What input `input` of `part` reads now.
From sourceOf(const MachineDesign& m, std::string_view part, int input) {
    const std::int32_t id = idOf(m, part);
    for (const Connection& c : m.wiring) {
        if (c.to != id || c.input != input) continue;
        if (c.from.constant()) return constant(c.from.cell);
        return {m.parts[static_cast<std::size_t>(c.from.id)].name, c.from.slot};
    }
    fault(m, "input " + std::to_string(input) + " of \"" + std::string(part) + "\" is not wired");
}

// Stages merged: a pipeline register goes, and every reader of its slot k
// reads what its input k reads.
void mergeRegister(MachineDesign& m, std::string_view reg) {
    const std::int32_t id = idOf(m, reg);
    for (Connection& c : m.wiring) {
        if (c.from.id != id) continue;
        const auto in = std::find_if(m.wiring.begin(), m.wiring.end(),
                                     [&](const Connection& w) { return w.to == id && w.input == c.from.slot; });
        if (in == m.wiring.end()) fault(m, "slot " + std::to_string(c.from.slot) + " of \"" + std::string(reg) + "\" latches nothing");
        c.from = in->from;
    }
    removePart(m, reg);
}

// A part added at the end of the table, with its inputs and its place on
// the schematic.
void addPart(MachineDesign& m, Part part, std::initializer_list<NamedWire> inputs, schematic::Placement place) {
    m.parts.push_back(std::move(part));
    place.id = static_cast<std::int32_t>(m.parts.size()) - 1;
    m.placements.push_back(place);
    for (const NamedWire& w : inputs) setWire(m, w);
}

MachineDesign derive(const MachineDesign& base, std::string name, std::string description) {
    MachineDesign m = base;
    m.name = std::move(name);
    m.description = std::move(description);
    return m;
}

// The forwarding unit and the four multiplexers it steers go; every operand
// comes from the register file, and the hazard unit interlocks instead.
void removeForwarding(MachineDesign& m) {
    for (std::string_view mux : {"s1_jmplMUX", "s3_AMUX", "s3_BMUX", "s4_datainMUX"}) bypass(m, mux);
    removePart(m, "ForwardingUnit");
}

void interlockEveryHazard(MachineDesign& m) {
    changeRule(m, "Hazard Unit", PartKind::InterlockUnit,
               {{"Hazard Unit", 0, {"IFID", 1}},
                {"Hazard Unit", 1, {"IDEX", 0}},
                {"Hazard Unit", 2, {"IDEX", 9}},
                {"Hazard Unit", 3, {"EXMEM", 0}},
                {"Hazard Unit", 4, {"EXMEM", 5}}});
}

// The hazard unit goes: the PC and IFID latch in every cycle and the
// control word enters IDEX as decoded.
void removeHazardUnit(MachineDesign& m) {
    bypass(m, "s2_stallMux");
    removePart(m, "Hazard Unit",
               {{"PC", Connection::kEnableInput, constant(ConstantCell::One)},
                {"IFID", Connection::kEnableInput, constant(ConstantCell::One)}});
}

// One instruction per clock. The four pipeline registers are merged away, so
// that every path of an instruction lies inside one cycle; the forwarding
// and hazard units have nothing left to do. The next-PC choice gets a latch
// that captures at the edge (Redirect, delay 0 as the PC: a taken branch,
// call or jmpl takes effect after the instruction behind it, the delay
// slot). The register file and the data memory become kinds that write at
// the clock edge (EdgeRegisterFile, DualPortMemory), with the values their
// write ports settled on, so that no register or word is written with the
// values the cycle passes through before it settles.
void mergeIntoOneCycle(MachineDesign& m) {
    removeForwarding(m);
    removeHazardUnit(m);
    for (std::string_view reg : {"IFID", "IDEX", "EXMEM", "MEMWB"}) mergeRegister(m, reg);
    using schematic::Stage;
    using schematic::Symbol;
    addPart(m, {"Redirect", PartKind::PipelineRegister, 0, 3, 0},
            {{"Redirect", 0, sourceOf(m, "s1_branchMux", 0)},
             {"Redirect", 1, sourceOf(m, "s1_branchMux", 2)},
             {"Redirect", 2, sourceOf(m, "s1_branchMux", 3)}},
            {0, Stage::ID, 40, 36, 9, 14, Symbol::TallBox, 0b1});
    setWire(m, {"s1_branchMux", 0, {"Redirect", 0}});
    setWire(m, {"s1_branchMux", 2, {"Redirect", 1}});
    setWire(m, {"s1_branchMux", 3, {"Redirect", 2}});
    m.parts[static_cast<std::size_t>(idOf(m, "ScratchPad"))].kind = PartKind::EdgeRegisterFile;
    setWire(m, {"ScratchPad", 5, constant(ConstantCell::Zero)});
    const From op = sourceOf(m, "Dmemory", 0), address = sourceOf(m, "Dmemory", 1), data = sourceOf(m, "Dmemory", 2);
    changeRule(m, "Dmemory", PartKind::DualPortMemory,
               {{"Dmemory", 0, op}, {"Dmemory", 1, address}, {"Dmemory", 2, op}, {"Dmemory", 3, address},
                {"Dmemory", 4, data}});
    // The pins of outputs nobody reads any more (the window pointer).
    std::erase_if(m.pins, [&m](const schematic::PinPlacement& pin) {
        return !pin.input && std::none_of(m.wiring.begin(), m.wiring.end(), [&pin](const Connection& c) {
                   return c.from.id == pin.id && c.from.slot == pin.slot;
               });
    });
    // The longest path an instruction takes: instruction memory (2 ns), the
    // register file (2), the ALU (2) and data memory (2) for a load, whose
    // word then reaches the register file's write port in the cycle's ninth
    // nanosecond, before the edge; the ALU's flags, the branch unit and the
    // control unit for a branch. At 8 ns the read of such a path is still
    // pending at the edge on some programs (tests/datapath keep both true on
    // random programs).
    m.defaultNsPerCycle = 9;
}

struct Registry {
    std::vector<MachineDesign> designs;
    std::vector<const MachineDesign*> pointers;

    Registry() {
        const MachineDesign standard = standardDesign();
        designs.push_back(standard);

        MachineDesign noForwarding = derive(
            standard, "no-forwarding",
            "no forwarding paths: the hazard unit stalls every read-after-write until the register file holds the value");
        removeForwarding(noForwarding);
        interlockEveryHazard(noForwarding);
        designs.push_back(std::move(noForwarding));

        MachineDesign noHazard = derive(standard, "no-hazard-unit",
                                        "forwarding kept, no load-use stall: the instruction after a load reads a "
                                        "stale value");
        removeHazardUnit(noHazard);
        designs.push_back(std::move(noHazard));

        MachineDesign bare = derive(standard, "bare",
                                    "neither forwarding nor hazard detection: the program must keep its "
                                    "dependent instructions apart with no-ops");
        removeForwarding(bare);
        removeHazardUnit(bare);
        designs.push_back(std::move(bare));

        MachineDesign single = derive(standard, "single-cycle",
                                      "one instruction per clock: no pipeline registers, a long clock and CPI 1");
        mergeIntoOneCycle(single);
        designs.push_back(std::move(single));

        for (const MachineDesign& d : designs) pointers.push_back(&d);
    }
};

const Registry& registry() {
    static const Registry r;
    return r;
}

std::unique_ptr<Component> makePart(const Part& part, std::int32_t id) {
    std::unique_ptr<Component> c;
    switch (part.kind) {
        case PartKind::PcRegister: c = std::make_unique<PcRegister>(part.delayNs, id, part.name); break;
        case PartKind::Memory: c = std::make_unique<Memory>(part.delayNs, id, part.name); break;
        case PartKind::Alu: c = std::make_unique<Alu>(part.delayNs, id, part.name); break;
        case PartKind::Shifter: c = std::make_unique<Shifter>(id, part.a, part.name); break;
        case PartKind::Mux: c = std::make_unique<Mux>(id, part.a, part.name); break;
        case PartKind::PipelineRegister:
            c = std::make_unique<PipelineRegister>(part.delayNs, id, part.a, part.name);
            break;
        case PartKind::BitSelector: c = std::make_unique<BitSelector>(part.delayNs, id, part.a, part.b, part.name); break;
        case PartKind::SignExtender: c = std::make_unique<SignExtender>(id, part.a, part.name); break;
        case PartKind::RegisterFile: c = std::make_unique<RegisterFile>(part.delayNs, id, part.name); break;
        case PartKind::HazardUnit: c = std::make_unique<HazardUnit>(part.delayNs, id, part.name); break;
        case PartKind::BranchUnit: c = std::make_unique<BranchUnit>(part.delayNs, id, part.name); break;
        case PartKind::ControlUnit: c = std::make_unique<ControlUnit>(part.delayNs, id, part.name); break;
        case PartKind::ForwardingUnit: c = std::make_unique<ForwardingUnit>(part.delayNs, id, part.name); break;
        case PartKind::InterlockUnit: c = std::make_unique<InterlockUnit>(part.delayNs, id, part.name); break;
        case PartKind::DualPortMemory: c = std::make_unique<DualPortMemory>(part.delayNs, id, part.name); break;
        case PartKind::EdgeRegisterFile: c = std::make_unique<EdgeRegisterFile>(part.delayNs, id, part.name); break;
    }
    // The kinds whose constructor takes no delay get theirs here.
    c->delayNs = part.delayNs;
    return c;
}

const std::int32_t* cellAddress(const Processor& p, ConstantCell c) {
    switch (c) {
        case ConstantCell::One: return &p.constOne;
        case ConstantCell::Two: return &p.constTwo;
        case ConstantCell::Four: return &p.constFour;
        case ConstantCell::Fifteen: return &p.constFifteen;
        case ConstantCell::Zero: return &p.constZero;
    }
    return &p.constZero;
}

void build(Processor& p, const MachineDesign& m, const DelayChanges& delays) {
    for (std::size_t i = 0; i < m.parts.size(); ++i) {
        Part part = m.parts[i];
        for (const DelayChange& d : delays)
            if (d.component == part.name) part.delayNs = d.ns;
        p.add(makePart(part, static_cast<std::int32_t>(i)));
    }
    p.pcId = m.special.pc;
    p.instructionMemoryId = m.special.instructionMemory;
    p.ifidId = m.special.ifid;
    p.registerFileId = m.special.registerFile;
    p.idexId = m.special.idex;
    p.exmemId = m.special.exmem;
    p.dataMemoryId = m.special.dataMemory;
    p.memwbId = m.special.memwb;
    p.hazardUnitId = m.special.hazard;
    p.forwardingUnitId = m.special.forwarding;
    p.controlUnitId = m.special.control;
    for (const Connection& w : m.wiring) {
        const std::int32_t* from =
            w.from.constant() ? cellAddress(p, w.from.cell)
                              : &p.component(w.from.id).outputs[static_cast<std::size_t>(w.from.slot)];
        Component& to = p.component(w.to);
        if (w.input == Connection::kEnableInput) to.enable = from;
        else to.inputs[static_cast<std::size_t>(w.input)] = from;
    }
}

// The fault of a change the design check does not see, or "".
std::string changeFault(const MachineDesign& m, const DelayChange& d) {
    if (m.find(d.component) < 0)
        return "the machine " + m.name + " has no component \"" + d.component +
               "\" (the names are the Event Manager's: velatrix-cli machines " + m.name + " lists them)";
    if (d.ns < 0 || d.ns > kMaxDelayNs)
        return "the delay of \"" + d.component + "\" must be 0 to " + std::to_string(kMaxDelayNs) + " ns, not " +
               std::to_string(d.ns);
    return {};
}

}  // namespace

std::span<const MachineDesign* const> machineRegistry() { return registry().pointers; }

const MachineDesign* findMachine(std::string_view name) {
    for (const MachineDesign* m : machineRegistry())
        if (m->name == name) return m;
    return nullptr;
}

const MachineDesign& standardMachine() { return *machineRegistry().front(); }

std::string machineNames() {
    std::string names;
    for (const MachineDesign* m : machineRegistry()) names += (names.empty() ? "" : ", ") + m->name;
    return names;
}

std::int32_t delayOf(const MachineDesign& machine, const DelayChanges& delays, std::string_view component) {
    const std::int32_t id = machine.find(component);
    if (id < 0) return -1;
    std::int32_t ns = machine.parts[static_cast<std::size_t>(id)].delayNs;
    for (const DelayChange& d : delays)
        if (d.component == component) ns = d.ns;
    return ns;
}

std::string checkDelays(const MachineDesign& machine, const DelayChanges& delays) {
    for (const DelayChange& d : delays) {
        std::string fault = changeFault(machine, d);
        if (!fault.empty()) return fault;
    }
    try {
        const Processor p(netlistOf(machine, delays));
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return {};
}

Processor::NetlistBuilder netlistOf(const MachineDesign& machine, DelayChanges delays) {
    for (const DelayChange& d : delays) {
        const std::string fault = changeFault(machine, d);
        if (!fault.empty()) throw std::invalid_argument(fault);
    }
    return [&machine, delays = std::move(delays)](Processor& p) { build(p, machine, delays); };
}

std::unique_ptr<Processor> buildProcessor(const MachineDesign& machine, const DelayChanges& delays) {
    auto p = std::make_unique<Processor>(netlistOf(machine, delays));
    p->nsPerCycle = machine.defaultNsPerCycle;
    return p;
}

}  // namespace velatrix
