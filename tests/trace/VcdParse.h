/*
 * Reads a dump in one pass over its whitespace-separated words, sorting them into declarations,
 * time stamps and one list of timed values per id code. A caller parses the text, looks a variable
 * up by scope and name, and passes its id on to ask for the value at a given time. A word of no
 * known form is noted in the problem list and the parse goes on, so that list is checked before
 * the values are relied on.
 */
#pragma once
// A small reader of value change dumps, for checking what the writers
// produce (and what GTKWave's converters make of it).

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velatrix::trace::testing {

struct Vcd {
    struct Variable {
        std::string scope;  // "velatrix.IFID"
        std::string name;   // "out1"
        int width = 0;
        std::string id;
    };
    std::string timescale;  // "1ns" / "1 ns" as written, spaces removed
    std::vector<Variable> variables;
    // Kept in the order read. The lookup by time stops at the first later entry, so it needs the
    // times to rise.
    std::map<std::string, std::vector<std::pair<std::int64_t, std::uint32_t>>> changes;  // by id
    std::vector<std::int64_t> times;  // the #t stamps in order
    std::vector<std::string> problems;

    // The first match wins. The pointer goes into variables, so it lasts only while this Vcd lives
    // and that vector stays unchanged.
    const Variable* find(const std::string& scope, const std::string& name) const {
        for (const Variable& v : variables) {
            if (v.scope == scope && v.name == name) return &v;
        }
        return nullptr;
    }
    // The value at time t: the last change at or before t.
    std::uint32_t valueAt(const std::string& id, std::int64_t t) const {
        // Also the answer for an unknown id or a time before the first change. With changes {0, 1}
        // and {5, 0}, time 4 gives 1 and time 5 gives 0.
        std::uint32_t value = 0;
        const auto it = changes.find(id);
        if (it == changes.end()) return value;
        for (const auto& [time, v] : it->second) {
            if (time > t) break;
            value = v;
        }
        return value;
    }

    static Vcd parse(const std::string& text) {
        Vcd vcd;
        std::istringstream in(text);
        std::vector<std::string> scopes;
        std::string word;
        // Negative until the first # stamp, which is how record notices a value that comes too
        // early.
        std::int64_t time = -1;
        auto skipToEnd = [&](std::string* collected) {
            while (in >> word && word != "$end") {
                if (collected != nullptr) *collected += word;
            }
        };
        auto record = [&](const std::string& id, std::uint32_t value) {
            if (time < 0) vcd.problems.push_back("a value before the first time stamp");
            vcd.changes[id].push_back({time, value});
        };
        while (in >> word) {
            if (word == "$scope") {
                std::string kind, name;
                in >> kind >> name;
                scopes.push_back(name);
                skipToEnd(nullptr);
            } else if (word == "$upscope") {
                if (!scopes.empty()) scopes.pop_back();
                skipToEnd(nullptr);
            } else if (word == "$var") {
                Variable v;
                std::string type;
                in >> type >> v.width >> v.id >> v.name;
                // The open scopes joined with dots, outermost first: velatrix and IFID give
                // "velatrix.IFID".
                for (const std::string& s : scopes) v.scope += (v.scope.empty() ? "" : ".") + s;
                vcd.variables.push_back(v);
                // Also passes over anything between the name and $end, such as a bit range written
                // apart.
                skipToEnd(nullptr);
            } else if (word == "$timescale") {
                skipToEnd(&vcd.timescale);
            } else if (word == "$dumpvars" || word == "$end" || word == "$enddefinitions") {
                // The values inside $dumpvars must be recorded, so only the keyword is passed
                // over; its closing $end then arrives as a word of its own.
                if (word == "$enddefinitions") skipToEnd(nullptr);
            } else if (word[0] == '$') {
                skipToEnd(nullptr);
            } else if (word[0] == '#') {
                time = std::stoll(word.substr(1));
                vcd.times.push_back(time);
            } else if (word[0] == 'b' || word[0] == 'B') {
                std::string id;
                in >> id;
                std::uint32_t value = 0;
                // Highest bit first: b101 goes 1, 2, 5. A digit other than 1 counts as 0, and bits
                // beyond the low 32 are shifted out.
                for (std::size_t i = 1; i < word.size(); ++i) value = (value << 1) | (word[i] == '1' ? 1u : 0u);
                record(id, value);
            } else if (word[0] == '0' || word[0] == '1') {
                // A one-bit change has no space before its id: "1!" sets id ! to 1.
                record(word.substr(1), word[0] == '1' ? 1u : 0u);
            } else {
                vcd.problems.push_back("unexpected: " + word);
            }
        }
        return vcd;
    }
};

}  // namespace velatrix::trace::testing
