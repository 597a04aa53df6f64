// JSON text the host reads and writes: a nesting limit, integers that must fit, short quotes for
// messages, and pretty output that keeps what it only carries along compact.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

namespace hostsim {

// Deeper than any file of this host (its own structure nests ten levels) and shallow enough for
// every recursive walk of a JSON value to stay far from the stack's end.
constexpr int kMaxJsonNesting = 100;

// Parses text, refusing nesting deeper than kMaxJsonNesting before building it. Throws Error
// "<where> is not valid JSON: at line L, column C (near ...): expected ..." (json_syntax.h) or
// "<where> nests arrays and objects deeper than 100 levels, which no <kind> does".
nlohmann::json parseJsonText(const std::string& text, const std::string& where, const std::string& kind = "project");

// The integer v holds when it is one within lo..hi (no wrapping: 4294967308 is not 12).
bool integerIn(const nlohmann::json& v, long long lo, long long hi, long long* out);

// v as compact JSON, cut to about limit bytes ("[[[[[[..."), without writing all of a large v.
std::string excerpt(const nlohmann::json& v, std::size_t limit = 60);

// As v.dump(2), except that the arrays and objects in compact (by address) are written compact:
// data kept for others stays the size it came in.
std::string prettyJson(const nlohmann::json& v, const std::unordered_set<const nlohmann::json*>& compact);

// The keys of object j that are not in known, kept to be written back with putKept; each is
// named in named, when given, as where + " \"key\"".
nlohmann::json keptKeys(const nlohmann::json& j, std::initializer_list<const char*> known, const std::string& where,
                        std::vector<std::string>* named);
// Puts kept keys back beside the known ones; they were unknown on load, so none collides.
void putKept(nlohmann::json& object, const nlohmann::json& kept);

}  // namespace hostsim
