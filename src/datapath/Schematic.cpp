/*
 * Turns a processor's netlist and a hand-written placement table into a drawable schematic with
 * symbols, pins, constants, routed wires and places for value labels. buildSchematic reads the
 * connections from the input pointers of the components, fixes the pins, checks that nothing
 * collides, and then lets Router search paths on a shared Grid, one net after another. The Grid
 * carries the state between these steps: blocked areas first, then wires, then label spots, so
 * their order matters. A layout that cannot be built ends in a std::logic_error naming the
 * component or pin, and no partial result is returned. netAt works on the finished schematic and
 * finds the net near a point.
 */
#include "datapath/Schematic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "kernel/Processor.h"

namespace velatrix::schematic {

namespace {

// Being noreturn lets sourceOf end in a call to this without a return statement after it.
[[noreturn]] void fault(const std::string& what) { throw std::logic_error("layout: " + what); }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The enable is tested first because it shares the slot parameter with the numbered inputs but has
// no number worth showing in a message.
std::string pinName(const Box& box, bool input, int slot) {
    if (slot == kEnableSlot) return "the enable of " + quoted(box.name);
    return std::string(input ? "input " : "output ") + std::to_string(slot) + " of " + quoted(box.name);
}

// --- symbols -------------------------------------------------------------

std::vector<PointF> outlineOf(Symbol symbol, bool flipped, double x, double y, double w, double h) {
    // The corners run clockwise from the top left, with y growing downwards. hitOutline closes the
    // polygon itself, so the first corner is not repeated.
    switch (symbol) {
        case Symbol::Mux: {
            // The slanted sides take at most 1.5 units, and at most a quarter of the height at
            // each end, so the narrow side keeps at least half of it. With h = 4 the inset is 1
            // and the narrow side is 2 long; with h = 8 the inset is 1.5 and the side is 5.
            const double inset = std::min(1.5, h / 4);
            if (flipped) return {{x, y + inset}, {x + w, y}, {x + w, y + h}, {x, y + h - inset}};
            return {{x, y}, {x + w, y + inset}, {x + w, y + h - inset}, {x, y + h}};
        }
        // The notch sits in the left side between 0.4 and 0.6 of the height, and its point reaches
        // 0.3 of the width inwards. The flipped flag has no effect on this shape.
        case Symbol::Alu:
            return {{x, y},
                    {x + w, y + 0.3 * h},
                    {x + w, y + 0.7 * h},
                    {x, y + h},
                    {x, y + 0.6 * h},
                    {x + 0.3 * w, y + 0.5 * h},
                    {x, y + 0.4 * h}};
        case Symbol::TallBox:
        case Symbol::SmallBox:
        case Symbol::Unit:
            break;
    }
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// One grid step out of the symbol from a pin on `side`.
Point outward(Side side) {
    switch (side) {
        case Side::Left: return {-1, 0};
        case Side::Right: return {1, 0};
        case Side::Top: return {0, -1};
        case Side::Bottom: return {0, 1};
    }
    return {0, 0};
}

// Where a ray from `from` going in direction (dx, dy) first meets the
// outline; `from` itself when it never does.
PointF hitOutline(const std::vector<PointF>& outline, PointF from, double dx, double dy) {
    // Solves from + t * d = a + u * e for each edge, using cross products. The hit counts when t
    // is not behind the start and u lies within the edge. Example: a mux 2 wide and 8 high has a
    // top edge from (0, 0) to (2, 1.5); a ray going down from (1, 0) gives den = -2 and t = 0.75,
    // so it hits at (1, 0.75).
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const PointF a = outline[i];
        const PointF b = outline[(i + 1) % outline.size()];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double den = dx * ey - dy * ex;
        // An edge parallel to the ray has no single meeting point, and dividing by den would blow
        // up.
        if (std::abs(den) < 1e-12) continue;
        const double t = ((a.x - from.x) * ey - (a.y - from.y) * ex) / den;
        const double u = ((a.x - from.x) * dy - (a.y - from.y) * dx) / den;
        // The small tolerances keep a start point that already lies on the outline (t = 0) and a
        // ray through a corner (u = 0 or 1) from being lost to rounding.
        if (t >= -1e-9 && u >= -1e-9 && u <= 1 + 1e-9) best = std::min(best, t);
    }
    if (!std::isfinite(best)) return from;
    return {from.x + best * dx, from.y + best * dy};
}

// These are the sides used when the table has no pin line. The order of the tests matters: an
// output is settled before any slot number is looked at, and the enable before the slot 0 rules.
// Flipping swaps left and right but leaves top and bottom pins where they are.
Side defaultSide(Symbol symbol, bool flipped, bool input, int slot) {
    if (!input) return flipped ? Side::Left : Side::Right;
    if (slot == kEnableSlot) return Side::Top;
    if (slot == 0 && symbol == Symbol::Mux) return Side::Top;
    if (slot == 0 && symbol == Symbol::Alu) return Side::Bottom;
    return flipped ? Side::Right : Side::Left;
}

// --- where each input reads from -----------------------------------------

struct Source {
    bool constant = false;
    std::int32_t id = 0;  // driving component
    int slot = 0;         // its output slot
    std::int32_t value = 0;
};

// A constant is recognised by the address of its cell and not by its value, so an ordinary output
// that happens to hold 1 is still treated as a wire. The reader text goes into the error message.
Source sourceOf(const Processor& p, const std::int32_t* cell, const std::string& reader) {
    Source source;
    if (p.outputCell(cell, source.id, source.slot)) return source;
    for (const std::int32_t* c : {&p.constOne, &p.constTwo, &p.constFour, &p.constFifteen, &p.constZero})
        if (cell == c) return {true, 0, 0, *c};
    fault(reader + " reads neither an output nor a constant cell");
}

// --- the routing grid ----------------------------------------------------

enum Dir : int { kEast = 0, kWest = 1, kSouth = 2, kNorth = 3, kNone = 4 };
constexpr int kDx[4] = {1, -1, 0, 0};
constexpr int kDy[4] = {0, 0, 1, -1};
bool isHorizontal(int d) { return d == kEast || d == kWest; }
int opposite(int d) { return d ^ 1; }
// Expects a unit step along one axis; a zero step would come out as north.
int dirOf(Point step) {
    if (step.x > 0) return kEast;
    if (step.x < 0) return kWest;
    if (step.y > 0) return kSouth;
    return kNorth;
}

// Costs used by the path search. One bend costs as much as three and a half extra steps, so a path
// accepts a detour of two steps (4) to save a bend (7), but not one of four (8). Every step costs
// at least kStepCost, which the search's estimate depends on.
constexpr int kStepCost = 2;
constexpr int kBendCost = 7;
constexpr int kCrossCost = 5;
constexpr int kHugCost = 1;

// Each point has one owner and two wire layers, horizontal and vertical. Different nets may
// therefore cross at a point but cannot run along each other. A net that bends at a point occupies
// both layers there, which keeps other nets off it.
class Grid {
public:
    Grid(int width, int height)
        : w_(width), h_(height), owner_(cells(), kFree), hNet_(cells(), -1), vNet_(cells(), -1), label_(cells(), 0) {}

    static constexpr int kFree = -1;
    static constexpr int kOffLimits = -2;

    int width() const { return w_; }
    int height() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    int index(int x, int y) const { return y * w_ + x; }
    int cells() const { return w_ * h_; }

    // Marks every grid point inside the closed rectangle as taken by `owner`.
    void block(const RectF& r, int owner) {
        // Rounds inwards to whole grid points and clips to the grid. A rectangle from x = 2.3 to
        // 3.8 takes just x = 3, and the tiny margin keeps a bound that should be a whole number
        // from being lost. A later call overwrites the owner set by an earlier one.
        const int x0 = std::max(0, static_cast<int>(std::ceil(r.x - 1e-9)));
        const int x1 = std::min(w_ - 1, static_cast<int>(std::floor(r.x + r.w + 1e-9)));
        const int y0 = std::max(0, static_cast<int>(std::ceil(r.y - 1e-9)));
        const int y1 = std::min(h_ - 1, static_cast<int>(std::floor(r.y + r.h + 1e-9)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) owner_[static_cast<std::size_t>(index(x, y))] = owner;
    }
    int owner(int i) const { return owner_[static_cast<std::size_t>(i)]; }
    int& net(int i, bool horizontal) {
        return (horizontal ? hNet_ : vNet_)[static_cast<std::size_t>(i)];
    }
    int net(int i, bool horizontal) const { return (horizontal ? hNet_ : vNet_)[static_cast<std::size_t>(i)]; }
    // A net may reuse points it already holds, which is how its branches can join.
    bool usable(int i, bool horizontal, int net) const {
        const int n = this->net(i, horizontal);
        return n == -1 || n == net;
    }
    // Owners and label marks stay, so routing can start again without blocking the symbols anew.
    void clearNets() {
        std::fill(hNet_.begin(), hNet_.end(), -1);
        std::fill(vNet_.begin(), vNet_.end(), -1);
    }
    char& label(int i) { return label_[static_cast<std::size_t>(i)]; }

private:
    // w_ and h_ must stay declared before the vectors: members are initialised in declaration
    // order, and cells() reads both to size them.
    int w_;
    int h_;
    std::vector<int> owner_;  // kFree, kOffLimits or the component id whose area it is
    std::vector<int> hNet_;
    std::vector<int> vNet_;
    std::vector<char> label_;
};

struct Terminal {
    int point;     // grid index of the pin
    // This is the inward direction for outputs too; route() reverses it to get the direction in
    // which a wire leaves its source.
    int inward;    // the direction a wire moves when it enters the pin
    int owner;     // the component
};

// One net's tree as it grows: the points it passes and its unit edges.
struct Tree {
    std::vector<int> points;
    std::vector<std::pair<int, int>> edges;  // (from, to) grid indexes
};

// An A* search whose state is a grid point together with the direction of arrival. The direction
// is needed because the cost of the next step depends on whether it bends. The two work arrays are
// members so that their storage is reused between calls.
class Router {
public:
    explicit Router(Grid& grid) : g_(grid) {}

    // A path from the tree (or, for an empty tree, from `source`) to `sink`,
    // entered moving sink.inward. Empty when there is none.
    std::vector<int> route(int net, const Terminal& source, const Tree& tree, const Terminal& sink) {
        const int n = g_.cells();
        constexpr int kStates = 5;
        // State s stands for point s / 5 and direction s % 5. The fifth direction, kNone, marks a
        // start in the middle of an existing tree.
        dist_.assign(static_cast<std::size_t>(n * kStates), std::numeric_limits<int>::max());
        prev_.assign(static_cast<std::size_t>(n * kStates), -1);
        using Item = std::pair<int, int>;  // (estimate, state)
        // Entries are ordered by estimate and then by state number, so equal costs are settled the
        // same way on each run.
        std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
        const int tx = sink.point % g_.width();
        const int ty = sink.point / g_.width();
        // The Manhattan distance times the cheapest step cost can't exceed the real remaining
        // cost. That is why the first time the sink comes off the queue, its path is a cheapest
        // one.
        auto estimate = [&](int point) {
            return kStepCost * (std::abs(point % g_.width() - tx) + std::abs(point / g_.width() - ty));
        };
        auto seed = [&](int point, int dir) {
            const int s = point * kStates + dir;
            dist_[static_cast<std::size_t>(s)] = 0;
            open.emplace(estimate(point), s);
        };
        if (tree.points.empty()) {
            // The first path of a net starts at the output pin, already moving away from the
            // symbol.
            seed(source.point, opposite(source.inward));
        } else {
            // A later path may leave from any tree point at no cost for the wire already laid. Pin
            // points are owned by a component and are left out, so no branch starts on a pin. With
            // kNone the first step is not charged as a bend.
            for (int point : tree.points)
                if (g_.owner(point) == Grid::kFree) seed(point, kNone);
        }
        while (!open.empty()) {
            const auto [f, s] = open.top();
            open.pop();
            const int point = s / kStates;
            const int dir = s % kStates;
            const int d = dist_[static_cast<std::size_t>(s)];
            // The queue is not updated when a state gets cheaper; a new entry is added instead.
            // The older one then holds a cost above dist_ and is dropped here.
            if (f - estimate(point) > d) continue;  // stale entry
            if (point == sink.point) return unwind(s);
            const int x = point % g_.width();
            const int y = point / g_.width();
            const bool atPin = g_.owner(point) != Grid::kFree;
            for (int nd = 0; nd < 4; ++nd) {
                // Turning straight back is ruled out. The kNone test must come first, since that
                // value has no opposite.
                if (dir != kNone && nd == opposite(dir)) continue;
                if (atPin && nd != dir) continue;  // a pin is left straight out
                const int qx = x + kDx[nd];
                const int qy = y + kDy[nd];
                if (!g_.inside(qx, qy)) continue;
                const int q = g_.index(qx, qy);
                const bool h = isHorizontal(nd);
                // A point taken by a component or by the header rows is closed to wires. The one
                // exception is the sink pin, and that must be entered in its inward direction, not
                // from the side.
                if (g_.owner(q) != Grid::kFree && !(q == sink.point && nd == sink.inward)) continue;
                // Both ends of the step must be free in the direction of travel. Testing the
                // current point as well stops a wire from turning on a point where another net
                // passes at right angles.
                if (!g_.usable(point, h, net) || !g_.usable(q, h, net)) continue;
                int cost = kStepCost;
                if (dir != kNone && nd != dir) cost += kBendCost;
                // Another net on the other layer means that the wire would cross it here.
                if (!g_.usable(q, !h, net)) cost += kCrossCost;
                // The symbols at the two ends are exempt, because a wire has to pass close to them
                // to reach its pins.
                if (q != sink.point && hugs(qx, qy, sink.owner, source.owner)) cost += kHugCost;
                const int next = q * kStates + nd;
                // This is the total cost up to the neighbour. For example, a step that bends and
                // crosses another net adds 2 + 7 + 5 = 14.
                const int nd2 = d + cost;
                if (nd2 < dist_[static_cast<std::size_t>(next)]) {
                    dist_[static_cast<std::size_t>(next)] = nd2;
                    prev_[static_cast<std::size_t>(next)] = s;
                    open.emplace(nd2 + estimate(q), next);
                }
            }
        }
        // The queue ran dry, so the sink can't be reached with the wires laid so far. Callers take
        // the empty path as failure; a path that was found holds at least the sink.
        return {};
    }

private:
    // Looks at the four direct neighbours. Free points and the header rows have negative owners
    // and don't count, so the extra cost concerns components alone.
    bool hugs(int x, int y, int sinkOwner, int sourceOwner) const {
        for (int d = 0; d < 4; ++d) {
            const int nx = x + kDx[d];
            const int ny = y + kDy[d];
            if (!g_.inside(nx, ny)) continue;
            const int o = g_.owner(g_.index(nx, ny));
            if (o >= 0 && o != sinkOwner && o != sourceOwner) return true;
        }
        return false;
    }

    std::vector<int> unwind(int state) const {
        std::vector<int> path;
        // The divisor must equal kStates in route(). The walk ends at a seed: its cost is 0 and
        // each step costs more, so its predecessor stays -1.
        for (int s = state; s != -1; s = prev_[static_cast<std::size_t>(s)]) path.push_back(s / 5);
        std::reverse(path.begin(), path.end());
        return path;
    }

    Grid& g_;
    std::vector<int> dist_;
    std::vector<int> prev_;
};

// --- building ------------------------------------------------------------

struct PendingNet {
    std::int32_t from = 0;
    int slot = 0;
    std::vector<std::pair<std::int32_t, int>> sinks;  // (component, input slot)
};

// Names go inside tall boxes, units and ALUs; below muxes and small boxes,
// or above them when a pin sits at the bottom.
void placeName(Box& box, bool pinsBelow) {
    const double tw = textWidth(box.name, kNameFontSize);
    const double cx = box.x + box.w / 2.0;
    RectF nameRect;
    switch (box.symbol) {
        case Symbol::Mux:
        case Symbol::SmallBox:
            if (pinsBelow) {
                box.nameAt = {cx, box.y - 0.75};
                nameRect = {cx - tw / 2, box.y - 1.5, tw, 1.0};
            } else {
                box.nameAt = {cx, box.y + box.h + 1.35};
                nameRect = {cx - tw / 2, box.y + box.h + 0.5, tw, 1.0};
            }
            break;
        case Symbol::TallBox:
            box.nameAt = {cx, box.y + 1.2};
            nameRect = {cx - tw / 2, box.y + 0.3, tw, 1.0};
            break;
        case Symbol::Unit:
            box.nameAt = {cx, box.y + box.h / 2.0 + 0.3};
            nameRect = {cx - tw / 2, box.y + box.h / 2.0 - 0.5, tw, 1.0};
            break;
        case Symbol::Alu:
            // The text is centred right of the middle to stay clear of the notch.
            box.nameAt = {box.x + 0.65 * box.w, box.y + box.h / 2.0 + 0.3};
            nameRect = {box.nameAt.x - tw / 2, box.y + box.h / 2.0 - 0.5, tw, 1.0};
            break;
    }
    box.nameAnchor = Anchor::Middle;
    const RectF symbol{static_cast<double>(box.x), static_cast<double>(box.y), static_cast<double>(box.w),
                       static_cast<double>(box.h)};
    const bool inside = box.symbol == Symbol::TallBox || box.symbol == Symbol::Unit || box.symbol == Symbol::Alu;
    // A margin of 0.2 is kept on both sides. A tall box 6 wide thus takes a name up to 5.6 wide,
    // while an ALU 10 wide takes up to 6.6, since its text is off centre and the right side is the
    // tighter one.
    if (inside && (nameRect.x < symbol.x + 0.2 || nameRect.x + nameRect.w > symbol.x + symbol.w - 0.2))
        fault("the name of " + quoted(box.name) + " does not fit inside its symbol (" + std::to_string(box.w) +
              " units wide)");
    box.nameBox = nameRect;
    const double left = std::min(symbol.x, nameRect.x);
    const double top = std::min(symbol.y, nameRect.y);
    const double right = std::max(symbol.x + symbol.w, nameRect.x + nameRect.w);
    const double bottom = std::max(symbol.y + symbol.h, nameRect.y + nameRect.h);
    box.footprint = {left, top, right - left, bottom - top};
}

// Rectangles that merely touch count as overlapping, so two neighbours can't share an edge or a
// corner.
bool closedOverlap(const RectF& a, const RectF& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

}  // namespace

// The pointer refers into the pins vector and does not survive a change to it. It is null for an
// output that nothing reads and for an enable tied to constOne, as neither gets a pin.
const Pin* Box::pin(bool input, int slot) const {
    for (const Pin& p : pins)
        if (p.input == input && p.slot == slot) return &p;
    return nullptr;
}

// Returns -1 for an output without a net, which includes one that no input reads.
int Schematic::netOf(std::int32_t id, int slot) const {
    for (std::size_t i = 0; i < nets.size(); ++i)
        if (nets[i].from == id && nets[i].slot == slot) return static_cast<int>(i);
    return -1;
}

// The checks run before the steps that depend on them: placements are complete before they are
// dereferenced, pins exist before constants and terminals look them up, and areas are known to be
// disjoint before the grid stores one owner per point.
Schematic buildSchematic(const Processor& p, const LayoutTable& table) {
    Schematic s;
    s.width = table.width;
    s.height = table.height;
    s.headerRows = table.headerRows;
    if (table.width < 4 || table.height < 4 || table.headerRows < 0 || table.headerRows >= table.height)
        fault("the grid of " + std::to_string(table.width) + " x " + std::to_string(table.height) + " with " +
              std::to_string(table.headerRows) + " header rows has no room");

    // 1. Every component placed once.
    const int count = p.componentCount;
    // Holds pointers into table.placements indexed by component id. A null entry means not seen
    // yet, which serves the duplicate check here and the completeness check after it.
    std::vector<const Placement*> line(static_cast<std::size_t>(count), nullptr);
    for (const Placement& pl : table.placements) {
        if (pl.id < 0 || pl.id >= count)
            fault("a line places id " + std::to_string(pl.id) + ", but the netlist has ids 0 to " +
                  std::to_string(count - 1));
        auto& slot = line[static_cast<std::size_t>(pl.id)];
        if (slot != nullptr) fault(quoted(p.component(pl.id).name) + " is placed twice");
        slot = &pl;
    }
    for (int id = 0; id < count; ++id)
        if (line[static_cast<std::size_t>(id)] == nullptr) fault(quoted(p.component(id).name) + " is not placed");

    // 2. Wires and constants, from the processor's own references.
    std::map<std::pair<std::int32_t, int>, PendingNet> pending;
    struct Tied {
        std::int32_t to;
        int slot;
        std::int32_t value;
    };
    // Inputs fed by a constant are kept apart from the nets: they get a pin and a printed value,
    // but no wire.
    std::vector<Tied> tied;
    std::vector<std::vector<std::pair<bool, int>>> pinsOf(static_cast<std::size_t>(count));  // (input, slot)
    for (int id = 0; id < count; ++id) {
        const Component& c = p.component(id);
        auto consider = [&](int slot, const std::int32_t* cell) {
            const std::string reader = (slot == kEnableSlot ? "the enable of " : "input " + std::to_string(slot) + " of ") +
                                       quoted(c.name);
            const Source src = sourceOf(p, cell, reader);
            pinsOf[static_cast<std::size_t>(id)].emplace_back(true, slot);
            if (src.constant) {
                tied.push_back({id, slot, src.value});
                return;
            }
            // The key is the driving output, so all inputs reading the same output gather in one
            // net and are later routed as one tree.
            PendingNet& net = pending[{src.id, src.slot}];
            net.from = src.id;
            net.slot = src.slot;
            net.sinks.emplace_back(id, slot);
        };
        for (int k = 0; k < c.inputCount; ++k) consider(k, c.inputs[static_cast<std::size_t>(k)]);
        // An enable tied to constOne is left out of the drawing. One tied to another constant cell
        // still gets a pin and shows its value.
        if (c.clocked != 0 && c.enable != &p.constOne) consider(kEnableSlot, c.enable);
    }
    // Outputs get a pin just when something reads them. This needs the complete map, so it comes
    // after the loop over the components.
    for (const auto& [key, net] : pending) pinsOf[static_cast<std::size_t>(key.first)].emplace_back(false, key.second);

    // 3. Symbols, names and pins.
    s.boxes.resize(static_cast<std::size_t>(count));
    for (int id = 0; id < count; ++id) {
        const Placement& pl = *line[static_cast<std::size_t>(id)];
        Box& box = s.boxes[static_cast<std::size_t>(id)];
        box.id = id;
        box.name = p.component(id).name;
        box.stage = pl.stage;
        box.symbol = pl.symbol;
        box.x = pl.x;
        box.y = pl.y;
        box.w = pl.w;
        box.h = pl.h;
        box.controlOutputs = pl.controlOutputs;
        // A pin must lie strictly between the corners of its side, and a side shorter than 2 has
        // no whole offset that does.
        if (pl.w < 2 || pl.h < 2) fault(quoted(box.name) + " is smaller than 2 x 2 units");
        box.outline = outlineOf(pl.symbol, pl.flipped, pl.x, pl.y, pl.w, pl.h);

        // Sides and offsets: the hand-placed pins first, the others spread
        // evenly along their side in slot order.
        struct Wanted {
            bool input;
            int slot;
            Side side;
            int offset;  // -1: spread
        };
        std::vector<Wanted> wanted;
        for (const auto& [input, slot] : pinsOf[static_cast<std::size_t>(id)]) {
            // The default side holds unless the table has a line for this pin. If several lines
            // match, the last one wins.
            Wanted w{input, slot, defaultSide(pl.symbol, pl.flipped, input, slot), -1};
            for (const PinPlacement& pp : table.pins)
                if (pp.id == id && pp.input == input && pp.slot == slot) {
                    w.side = pp.side;
                    w.offset = pp.offset;
                }
            wanted.push_back(w);
        }
        // A register's output level with its hand-placed input.
        if (p.component(id).clocked != 0)
            for (Wanted& w : wanted)
                if (!w.input && w.offset < 0)
                    for (const Wanted& in : wanted)
                        if (in.input && in.slot == w.slot && in.offset >= 0 && in.side == Side::Left) {
                            // This applies to an output without a hand-set offset whose input of
                            // the same slot is hand-placed on the left. The output goes to the
                            // right side at the same height, even on a flipped symbol.
                            w.side = Side::Right;
                            w.offset = in.offset;
                        }
        for (const PinPlacement& pp : table.pins) {
            if (pp.id != id) continue;
            // A pin line for something that got no pin is an error rather than being ignored. An
            // output that no input reads also ends up here.
            const bool known = std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& w) {
                return w.input == pp.input && w.slot == pp.slot;
            });
            if (!known) fault("a pin line places " + pinName(box, pp.input, pp.slot) + ", which is not wired");
        }
        placeName(box, std::any_of(wanted.begin(), wanted.end(), [](const Wanted& w) { return w.side == Side::Bottom; }));
        for (Side side : {Side::Left, Side::Right, Side::Top, Side::Bottom}) {
            std::vector<Wanted*> spread;
            for (Wanted& w : wanted)
                if (w.side == side && w.offset < 0) spread.push_back(&w);
            // Inputs come before outputs, and each group is in slot order, so the spreading
            // doesn't depend on the order in which the pins were collected.
            std::sort(spread.begin(), spread.end(), [](const Wanted* a, const Wanted* b) {
                if (a->input != b->input) return a->input;
                return a->slot < b->slot;
            });
            const int length = (side == Side::Left || side == Side::Right) ? pl.h : pl.w;
            // Pin k of n sits at (k + 1) * length / (n + 1), rounded to the grid. Three pins on a
            // side of 8 land on 2, 4 and 6; on a side of 6 the values 1.5, 3 and 4.5 become 2, 3
            // and 5. Hand-placed pins are not taken into account.
            const int n = static_cast<int>(spread.size());
            for (int k = 0; k < n; ++k)
                spread[static_cast<std::size_t>(k)]->offset =
                    static_cast<int>(std::lround(static_cast<double>((k + 1) * length) / (n + 1)));
        }
        for (const Wanted& w : wanted) {
            const int length = (w.side == Side::Left || w.side == Side::Right) ? pl.h : pl.w;
            // Corners are excluded. This catches hand-set offsets as well as crowded sides: three
            // pins on a side of 2 would put the last one at 1.5, rounded to 2.
            if (w.offset <= 0 || w.offset >= length)
                fault(pinName(box, w.input, w.slot) + " lies off its side (offset " + std::to_string(w.offset) + ")");
            Pin pin;
            pin.input = w.input;
            pin.slot = w.slot;
            pin.side = w.side;
            switch (w.side) {
                case Side::Left: pin.at = {pl.x, pl.y + w.offset}; break;
                case Side::Right: pin.at = {pl.x + pl.w, pl.y + w.offset}; break;
                case Side::Top: pin.at = {pl.x + w.offset, pl.y}; break;
                case Side::Bottom: pin.at = {pl.x + w.offset, pl.y + pl.h}; break;
            }
            const Point out = outward(w.side);
            // The router needs whole coordinates, so pin.at stays on the bounding box. The tip
            // follows the line inwards to the real outline, which lies further in on a slanted mux
            // side or in the ALU's notch.
            pin.tip = hitOutline(box.outline, {static_cast<double>(pin.at.x), static_cast<double>(pin.at.y)},
                                 -out.x, -out.y);
            // Two pins can meet when a spread pin lands on a hand-placed one, or when rounding
            // joins them: two pins on a side of 2 both come to 1.
            for (const Pin& other : box.pins)
                if (other.at == pin.at)
                    fault(pinName(box, pin.input, pin.slot) + " and " + pinName(box, other.input, other.slot) +
                          " share a point");
            box.pins.push_back(pin);
        }
    }

    // Constants: a short stub and the value beyond it.
    std::vector<std::vector<RectF>> areas(static_cast<std::size_t>(count));
    for (const Tied& t : tied) {
        const Box& box = s.boxes[static_cast<std::size_t>(t.to)];
        // The pin exists, because every tied input was also recorded in pinsOf.
        const Pin& pin = *box.pin(true, t.slot);
        Constant c;
        c.to = t.to;
        c.slot = t.slot;
        c.value = t.value;
        c.pin = pin.at;
        const std::string text = std::to_string(t.value);
        const double tw = textWidth(text, kValueFontSize);
        const double px = pin.at.x;
        const double py = pin.at.y;
        RectF area;
        switch (pin.side) {
            case Side::Left:
                c.textAt = {px - 1.2, py + 0.3};
                c.anchor = Anchor::End;
                // The area runs from the far end of the text to the pin itself, so it covers the
                // stub too. A text 0.8 wide on the left side reserves 2 units in width and 1 in
                // height.
                area = {px - 1.2 - tw, py - 0.5, tw + 1.2, 1.0};
                break;
            case Side::Right:
                c.textAt = {px + 1.2, py + 0.3};
                c.anchor = Anchor::Start;
                area = {px, py - 0.5, tw + 1.2, 1.0};
                break;
            case Side::Top:
                c.textAt = {px, py - 1.3};
                c.anchor = Anchor::Middle;
                // At least one unit is reserved across the stub, even for a narrower text.
                area = {px - std::max(0.5, tw / 2), py - 2.0, std::max(1.0, tw), 2.0};
                break;
            case Side::Bottom:
                c.textAt = {px, py + 2.0};
                c.anchor = Anchor::Middle;
                area = {px - std::max(0.5, tw / 2), py, std::max(1.0, tw), 2.0};
                break;
        }
        areas[static_cast<std::size_t>(t.to)].push_back(area);
        s.constants.push_back(c);
    }

    // 4. The placement check: inside the grid, no overlaps, pins open.
    const RectF field{0, static_cast<double>(table.headerRows), static_cast<double>(table.width - 1),
                      static_cast<double>(table.height - 1 - table.headerRows)};
    for (int id = 0; id < count; ++id) {
        auto& a = areas[static_cast<std::size_t>(id)];
        const Box& box = s.boxes[static_cast<std::size_t>(id)];
        // The symbol and its name join the constants, so each list now holds all the space its
        // component needs. Both the checks and the blocking below work from these lists.
        a.insert(a.begin(), {RectF{static_cast<double>(box.x), static_cast<double>(box.y), static_cast<double>(box.w),
                                   static_cast<double>(box.h)},
                             box.nameBox});
        for (const RectF& r : a)
            if (r.x < field.x || r.y < field.y || r.x + r.w > field.x + field.w || r.y + r.h > field.y + field.h)
                fault(quoted(s.boxes[static_cast<std::size_t>(id)].name) + " lies outside the grid's field (x 0 to " +
                      std::to_string(table.width - 1) + ", y " + std::to_string(table.headerRows) + " to " +
                      std::to_string(table.height - 1) + ")");
    }
    // Just pairs of different components are compared; a name or constant may lie over its own
    // symbol.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            for (const RectF& a : areas[static_cast<std::size_t>(i)])
                for (const RectF& b : areas[static_cast<std::size_t>(j)])
                    if (closedOverlap(a, b))
                        fault(quoted(s.boxes[static_cast<std::size_t>(i)].name) + " overlaps " +
                              quoted(s.boxes[static_cast<std::size_t>(j)].name));

    Grid grid(table.width, table.height);
    // The height is one less than the number of rows because block() includes both ends: 2 header
    // rows block y = 0 and y = 1. With no header rows the height is -1 and nothing is blocked.
    grid.block({0, 0, static_cast<double>(table.width), static_cast<double>(table.headerRows) - 1}, Grid::kOffLimits);
    for (int id = 0; id < count; ++id)
        for (const RectF& r : areas[static_cast<std::size_t>(id)]) grid.block(r, id);
    for (const Box& box : s.boxes)
        for (const Pin& pin : box.pins) {
            // A tied pin is exempt from the test below, as the point in front of it is covered by
            // its own constant.
            const bool tiedPin = std::any_of(s.constants.begin(), s.constants.end(), [&](const Constant& c) {
                return c.to == box.id && c.slot == pin.slot && pin.input;
            });
            if (tiedPin) continue;
            const Point out = outward(pin.side);
            const int ax = pin.at.x + out.x;
            const int ay = pin.at.y + out.y;
            if (!grid.inside(ax, ay) || grid.owner(grid.index(ax, ay)) == Grid::kOffLimits)
                fault(pinName(box, pin.input, pin.slot) + " opens onto the edge of the grid");
            // Owners include the component itself, so a pin blocked by its own name or constant is
            // reported too. Without this test the router would find no path and give a less direct
            // message.
            const int o = grid.owner(grid.index(ax, ay));
            if (o >= 0) fault(pinName(box, pin.input, pin.slot) + " opens onto " + quoted(s.boxes[static_cast<std::size_t>(o)].name));
        }

    // Stage columns.
    for (int k = 0; k < kStageCount; ++k) {
        StageColumn& col = s.stages[static_cast<std::size_t>(k)];
        col.stage = static_cast<Stage>(k);
        // The infinities let the first box set both bounds. A stage without boxes leaves them in
        // place, and they are then replaced by 0.
        col.left = std::numeric_limits<double>::infinity();
        col.right = -std::numeric_limits<double>::infinity();
        for (const Box& b : s.boxes)
            if (b.stage == col.stage) {
                col.left = std::min(col.left, static_cast<double>(b.x));
                col.right = std::max(col.right, static_cast<double>(b.x + b.w));
            }
        if (!std::isfinite(col.left)) col.left = col.right = 0;
    }

    // 5. Routing. Short nets first; a net that finds no way goes to the
    // front and everything is routed again.
    std::vector<PendingNet> order;
    // The nets are copied in (component, slot) order, which stays the tie-break in the stable sort
    // below.
    for (auto& [key, net] : pending) order.push_back(net);
    auto terminal = [&](std::int32_t id, bool input, int slot) {
        const Pin& pin = *s.boxes[static_cast<std::size_t>(id)].pin(input, slot);
        const Point out = outward(pin.side);
        return Terminal{grid.index(pin.at.x, pin.at.y), dirOf({-out.x, -out.y}), id};
    };
    auto span = [&](const PendingNet& n) {
        const Point a = s.boxes[static_cast<std::size_t>(n.from)].pin(false, n.slot)->at;
        int x0 = a.x, x1 = a.x, y0 = a.y, y1 = a.y;
        for (const auto& [to, slot] : n.sinks) {
            const Point b = s.boxes[static_cast<std::size_t>(to)].pin(true, slot)->at;
            x0 = std::min(x0, b.x);
            x1 = std::max(x1, b.x);
            y0 = std::min(y0, b.y);
            y1 = std::max(y1, b.y);
        }
        // A wire going back to the left has to go round: count it longer.
        const int back = std::max(0, a.x - x0);
        // Half the perimeter of the box around all pins, plus twice the way back. From (20, 5) to
        // (10, 8) this gives 10 + 3 + 20 = 33, whereas the same distance to the right counts 13.
        return (x1 - x0) + (y1 - y0) + 2 * back;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const PendingNet& a, const PendingNet& b) { return span(a) < span(b); });

    Router router(grid);
    std::vector<Tree> trees;
    std::string failure;
    constexpr int kAttempts = 12;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Each attempt starts from an empty grid, since the wires of the previous one were laid in
        // another order. The net numbers stored in the grid are positions in the current order.
        grid.clearNets();
        trees.assign(order.size(), Tree{});
        std::vector<std::size_t> failed;
        failure.clear();
        for (std::size_t n = 0; n < order.size(); ++n) {
            PendingNet& net = order[n];
            const Terminal source = terminal(net.from, false, net.slot);
            const Point src = s.boxes[static_cast<std::size_t>(net.from)].pin(false, net.slot)->at;
            // The nearest input is routed first, so farther ones can branch off the wire already
            // laid. The sorted order also becomes the order of the wires in the result.
            std::stable_sort(net.sinks.begin(), net.sinks.end(), [&](const auto& a, const auto& b) {
                const Point pa = s.boxes[static_cast<std::size_t>(a.first)].pin(true, a.second)->at;
                const Point pb = s.boxes[static_cast<std::size_t>(b.first)].pin(true, b.second)->at;
                return std::abs(pa.x - src.x) + std::abs(pa.y - src.y) < std::abs(pb.x - src.x) + std::abs(pb.y - src.y);
            });
            Tree& tree = trees[n];
            for (const auto& [to, slot] : net.sinks) {
                const Terminal sink = terminal(to, true, slot);
                const std::vector<int> path = router.route(static_cast<int>(n), source, tree, sink);
                if (path.empty()) {
                    // The first failure of an attempt gives the message, and it is thrown if this
                    // was the last attempt.
                    if (failure.empty())
                        failure = "no route for the wire from " + pinName(s.boxes[static_cast<std::size_t>(net.from)], false, net.slot) +
                                  " to " + pinName(s.boxes[static_cast<std::size_t>(to)], true, slot);
                    failed.push_back(n);
                    // The other inputs of this net are skipped, so it enters the failed list once.
                    // Its wires laid so far stay in the grid until the next attempt clears them.
                    break;
                }
                // The source pin is added here once. Later paths start on a point that is already
                // in the tree.
                if (tree.points.empty()) tree.points.push_back(path.front());
                for (std::size_t k = 1; k < path.size(); ++k) {
                    const int a = path[k - 1];
                    const int b = path[k];
                    // Consecutive points differ by 1 in a row or by the grid width in a column,
                    // and the width is at least 4, so the two can't be confused.
                    const bool h = std::abs(a - b) == 1;
                    grid.net(a, h) = static_cast<int>(n);
                    grid.net(b, h) = static_cast<int>(n);
                    // Storing the smaller index first gives an edge the same form in both
                    // directions, which the later removal of duplicates and the east and south
                    // marks rely on.
                    tree.edges.emplace_back(std::min(a, b), std::max(a, b));
                    tree.points.push_back(b);
                }
            }
        }
        // Leaving before the reordering keeps trees[n] matched with order[n], which the steps
        // below depend on.
        if (failed.empty()) break;
        if (attempt + 1 == kAttempts) fault(failure);
        std::vector<PendingNet> reordered;
        // Failed nets go to the front in the order they failed, and the others follow in their old
        // order.
        for (std::size_t n : failed) reordered.push_back(order[n]);
        for (std::size_t n = 0; n < order.size(); ++n)
            if (std::find(failed.begin(), failed.end(), n) == failed.end()) reordered.push_back(order[n]);
        order = std::move(reordered);
    }

    // 6. Nets in (component, slot) order: segments, junctions and labels.
    std::vector<std::size_t> byKey(order.size());
    for (std::size_t i = 0; i < byKey.size(); ++i) byKey[i] = i;
    std::sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(order[a].from, order[a].slot) < std::pair(order[b].from, order[b].slot);
    });
    const int W = grid.width();
    for (std::size_t routed : byKey) {
        const PendingNet& pn = order[routed];
        Tree& tree = trees[routed];
        // Equal edges are dropped so that each one counts once in the degrees below.
        std::sort(tree.edges.begin(), tree.edges.end());
        tree.edges.erase(std::unique(tree.edges.begin(), tree.edges.end()), tree.edges.end());
        Net net;
        net.from = pn.from;
        net.slot = pn.slot;
        // Bit number slot of the mask marks a control output; a mask of 5, for example, marks
        // slots 0 and 2.
        net.control = ((s.boxes[static_cast<std::size_t>(pn.from)].controlOutputs >> pn.slot) & 1u) != 0;
        // Merge unit edges into straight segments.
        std::vector<char> east(static_cast<std::size_t>(grid.cells()), 0);
        std::vector<char> south(static_cast<std::size_t>(grid.cells()), 0);
        std::map<int, int> degree;
        for (const auto& [a, b] : tree.edges) {
            (b - a == 1 ? east : south)[static_cast<std::size_t>(a)] = 1;
            ++degree[a];
            ++degree[b];
        }
        for (int y = 0; y < grid.height(); ++y)
            for (int x = 0; x < W; ++x) {
                const int i = grid.index(x, y);
                // A segment starts where an edge has no predecessor on its left. Marks at x = 3, 4
                // and 5 give one segment from 3 to 6. Its a end is the left one, which the label
                // search below relies on.
                if (east[static_cast<std::size_t>(i)] != 0 && (x == 0 || east[static_cast<std::size_t>(i - 1)] == 0)) {
                    int e = x;
                    while (e < W - 1 && east[static_cast<std::size_t>(grid.index(e, y))] != 0) ++e;
                    net.segments.push_back({{x, y}, {e, y}});
                }
                if (south[static_cast<std::size_t>(i)] != 0 && (y == 0 || south[static_cast<std::size_t>(i - W)] == 0)) {
                    int e = y;
                    while (e < grid.height() - 1 && south[static_cast<std::size_t>(grid.index(x, e))] != 0) ++e;
                    net.segments.push_back({{x, y}, {x, e}});
                }
            }
        // A plain corner has degree 2 and a wire end degree 1, so 3 or more means a branch.
        // Degrees are counted per net, so a crossing with another net makes no junction.
        for (const auto& [point, deg] : degree)
            if (deg >= 3) net.junctions.push_back({point % W, point / W});
        // This is the index the net will have once it is appended at the end of the loop body.
        const int index = static_cast<int>(s.nets.size());
        for (const auto& [to, slot] : pn.sinks) {
            net.wires.push_back(static_cast<int>(s.wires.size()));
            s.wires.push_back({to, slot, index});
        }
        s.nets.push_back(std::move(net));
    }

    // Room for each net's value: a run of free grid points just above (or
    // below) one of its horizontal segments, long enough for most values
    // (7 units) and as near the driving pin as can be.
    for (std::size_t n = 0; n < s.nets.size(); ++n) {
        // Nets choose in the order of s.nets, and an earlier choice limits the later ones through
        // the label marks.
        Net& net = s.nets[n];
        const Point src = s.boxes[static_cast<std::size_t>(net.from)].pin(false, net.slot)->at;
        long bestScore = 0;
        int bestLen = 0;
        int bestX = 0;
        int bestY = 0;
        int bestSide = 0;
        for (const Segment& seg : net.segments) {
            if (!seg.horizontal()) continue;
            const int y = seg.a.y;
            for (int side : {-1, 1}) {
                if (y + side < 0 || y + side >= grid.height()) continue;
                int run = 0;
                // The end points are left out, as a segment may bend or meet a pin there.
                for (int x = seg.a.x + 1; x <= seg.b.x - 1; ++x) {
                    const int text = grid.index(x, y + side);
                    const int at = grid.index(x, y);
                    // The text point must be free of components, wires and other labels. The wire
                    // point below it must carry no vertical wire either, not even a branch of this
                    // net. Here the net numbers are compared with -1 alone, so their order doesn't
                    // matter.
                    const bool free = grid.owner(text) == Grid::kFree && grid.net(text, true) == -1 &&
                                      grid.net(text, false) == -1 && grid.label(text) == 0 &&
                                      grid.net(at, false) == -1;
                    run = free ? run + 1 : 0;
                    if (run < 3) continue;
                    const int start = x - run + 1;
                    // Length up to 7 counts far more than distance, and the last term prefers the
                    // upper side when the rest is equal. Seven points at distance 4 score 70000 -
                    // 8 + 1 = 69993 above the wire and 69992 below it.
                    const long score = std::min(run, 7) * 10000L -
                                       2L * (std::abs(start - src.x) + std::abs(y - src.y)) + (side < 0 ? 1 : 0);
                    // The comparison is strict, so an eighth free point, which leaves the score
                    // unchanged, doesn't lengthen the label beyond 7.
                    if (score > bestScore) {
                        bestScore = score;
                        bestLen = run;
                        bestX = start;
                        bestY = y;
                        bestSide = side;
                    }
                }
            }
        }
        if (bestLen >= 3) {
            // A run of 7 starting at x = 12 above a wire at y = 20 gives the position (11.6,
            // 19.75) and a width of 6.8. A net without three free points in a row keeps its
            // default label.
            net.label = LabelSpot{{bestX - 0.4, bestSide < 0 ? bestY - 0.25 : bestY + 0.85}, bestLen - 0.2};
            for (int x = bestX; x < bestX + bestLen; ++x) grid.label(grid.index(x, bestY + bestSide)) = 1;
        }
    }
    return s;
}

// Returns an index into s.nets, or -1 if no segment lies within the tolerance. A distance equal to
// the tolerance still counts, and between equally near nets the later one wins.
int netAt(const Schematic& s, PointF p, double tolerance) {
    int best = -1;
    double bestDistance = tolerance;
    for (std::size_t n = 0; n < s.nets.size(); ++n) {
        for (const Segment& seg : s.nets[n].segments) {
            const double x0 = std::min(seg.a.x, seg.b.x);
            const double x1 = std::max(seg.a.x, seg.b.x);
            const double y0 = std::min(seg.a.y, seg.b.y);
            const double y1 = std::max(seg.a.y, seg.b.y);
            // Segments run along an axis, so the distance follows from how far the point lies
            // outside each range. For a segment from (3, 5) to (8, 5) and the point (10, 6), dx =
            // 2 and dy = 1 give about 2.24.
            const double dx = p.x < x0 ? x0 - p.x : (p.x > x1 ? p.x - x1 : 0);
            const double dy = p.y < y0 ? y0 - p.y : (p.y > y1 ? p.y - y1 : 0);
            const double d = std::hypot(dx, dy);
            if (d <= bestDistance) {
                bestDistance = d;
                best = static_cast<int>(n);
            }
        }
    }
    return best;
}

}  // namespace velatrix::schematic
