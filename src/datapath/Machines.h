#pragma once
// The machines: each one a value (a name, a one-line description, its
// instance table, its wiring, its delays and its layout table), and the one
// factory that builds a Processor for a machine.
//
//   standard        the five-stage pipeline of Datapath.h, the default
//   no-forwarding   no forwarding paths; the hazard unit interlocks every
//                   read-after-write until the value is in the register file
//   no-hazard-unit  forwarding kept, no load-use stall
//   bare            neither forwarding nor hazard detection
//   single-cycle    one instruction per clock: the pipeline registers
//                   merged away, the register file and data memory writing
//                   what a latch captured at the clock edge
//
// Every variant is the standard netlist with named changes applied
// (Machines.cpp): a unit removed and its readers rewired, a multiplexer
// bypassed (its readers read the data input its select 0 passes), a
// component given another rule (another kind on the same place), a pipeline
// register merged away (its readers read what it latched), a part added.
// Ids stay
// table positions: a removal renumbers the components after it, and the
// special ids, the wiring and the layout follow.
//
// Delays: every component's delay can be changed for a build by its name
// (the Event Manager's name: "ALU", "Hazard Unit", "s3_AMUX"), 0..20 ns.
// checkDelays says what is wrong with a set of changes; buildProcessor
// builds the machine with them, and the design check (Processor) runs on
// every build, refusing a loop of zero-delay components with its message.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datapath/Layout.h"
#include "kernel/Processor.h"

namespace velatrix {

// The component kinds a machine is built of (one file pair each in
// src/components).
enum class PartKind : std::uint8_t {
    PcRegister,
    Memory,
    Alu,
    Shifter,          // a: shift amount
    Mux,              // a: inputs (select included)
    PipelineRegister, // a: slots
    BitSelector,      // a, b: lowest and highest bit
    SignExtender,     // a: sign bit
    RegisterFile,
    HazardUnit,
    BranchUnit,
    ControlUnit,
    ForwardingUnit,
    InterlockUnit,
    DualPortMemory,
    EdgeRegisterFile,
};

// One line of the instance table; its place in the table is its id.
struct Part {
    std::string name;       // the Event Manager's name
    PartKind kind;
    std::int32_t delayNs;   // propagation delay
    std::int32_t a = 0;     // kind parameters, as PartKind says
    std::int32_t b = 0;
};

// The Processor's constant cells.
enum class ConstantCell : std::uint8_t { One, Two, Four, Fifteen, Zero };

// Where an input takes its value: output `slot` of component `id`, or a
// constant cell when id < 0.
struct Terminal {
    std::int32_t id = -1;
    int slot = 0;
    ConstantCell cell = ConstantCell::Zero;
    bool constant() const { return id < 0; }
};

// Input `input` of component `to` (kEnableInput: its clock enable).
struct Connection {
    static constexpr int kEnableInput = -1;
    std::int32_t to;
    int input;
    Terminal from;
};

// The ids the views and program loading need (-1: the machine has none).
struct SpecialParts {
    std::int32_t pc = -1, instructionMemory = -1, ifid = -1, registerFile = -1, idex = -1, exmem = -1,
                 dataMemory = -1, memwb = -1, hazard = -1, forwarding = -1, control = -1;
};

struct MachineDesign {
    std::string name;         // "standard"
    std::string description;  // one line
    std::vector<Part> parts;
    std::vector<Connection> wiring;  // every input and every clock enable
    SpecialParts special;
    // The schematic's layout table (Layout.h), by the ids above.
    std::vector<schematic::Placement> placements;
    std::vector<schematic::PinPlacement> pins;
    std::int32_t layoutWidth = 0, layoutHeight = 0, layoutHeaderRows = 0;
    // The clock period a session starts with on this machine.
    std::int32_t defaultNsPerCycle = Processor::kDefaultNsPerCycle;

    schematic::LayoutTable layout() const {
        return {layoutWidth, layoutHeight, layoutHeaderRows, placements, pins};
    }
    // The id of the component named `partName`, -1 when there is none.
    std::int32_t find(std::string_view partName) const;
};

// --- the registry ---------------------------------------------------------
// Every machine, the standard one first.
std::span<const MachineDesign* const> machineRegistry();
// nullptr when no machine has that name.
const MachineDesign* findMachine(std::string_view name);
const MachineDesign& standardMachine();
// "standard, no-forwarding, ...": the names in registry order, for messages.
std::string machineNames();

// --- delays -----------------------------------------------------------------
inline constexpr std::int32_t kMaxDelayNs = 20;
struct DelayChange {
    std::string component;  // the Event Manager's name
    std::int32_t ns = 0;
    bool operator==(const DelayChange&) const = default;
};
// Applied in order: a later change of the same component wins.
using DelayChanges = std::vector<DelayChange>;

// Empty when every change names a component of `machine`, lies in
// 0..kMaxDelayNs and the machine passes the design check with them;
// otherwise a one-line reason (the design check's own message for a loop
// of zero-delay components).
std::string checkDelays(const MachineDesign& machine, const DelayChanges& delays);
// The delay `component` has on `machine` with `delays` applied; -1 when the
// machine has no such component.
std::int32_t delayOf(const MachineDesign& machine, const DelayChanges& delays, std::string_view component);

// --- building -----------------------------------------------------------------
// The netlist builder of `machine` with `delays` applied (for a Processor
// built in place); throws std::invalid_argument naming a bad change.
Processor::NetlistBuilder netlistOf(const MachineDesign& machine, DelayChanges delays = {});
// The factory: a Processor running `machine` with `delays` applied, checked
// by the design check, its clock at the machine's default period. Throws
// std::invalid_argument for a bad delay change, std::logic_error from the
// design check.
std::unique_ptr<Processor> buildProcessor(const MachineDesign& machine, const DelayChanges& delays = {});
// The standard machine's builder, for a Processor built in place.
inline Processor::NetlistBuilder standardNetlist() { return netlistOf(standardMachine()); }

// The standard machine as tables (Datapath.cpp).
MachineDesign standardDesign();

}  // namespace velatrix
