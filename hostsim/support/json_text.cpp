// JSON text with bounds: nesting on the way in, quotes in messages, size on the way out.
#include "support/json_text.h"

#include <algorithm>
#include <cstdint>

#include "support/error.h"
#include "support/json_syntax.h"

namespace hostsim {

namespace {

using nlohmann::json;

// Quoted text in messages comes from files: invalid UTF-8 is replaced, never a reason to throw.
std::string dumpScalar(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

void writeExcerpt(const json& v, std::size_t limit, std::string& out) {
    if (out.size() >= limit) return;
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        out += dumpScalar(json(s.substr(0, limit - out.size() + 1)));
        return;
    }
    if (!v.is_structured()) {
        out += dumpScalar(v);
        return;
    }
    out += v.is_object() ? '{' : '[';
    bool first = true;
    for (auto it = v.begin(); it != v.end() && out.size() < limit; ++it) {
        if (!first) out += ',';
        first = false;
        if (v.is_object()) {
            out += dumpScalar(json(it.key()));
            out += ':';
        }
        writeExcerpt(*it, limit, out);
    }
    out += v.is_object() ? '}' : ']';
}

void writePretty(const json& v, int indent, const std::unordered_set<const json*>& compact, std::string& out) {
    if (!v.is_structured() || v.empty() || compact.count(&v)) {
        out += v.dump();
        return;
    }
    out += v.is_object() ? "{\n" : "[\n";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out.append(std::size_t(indent + 2), ' ');
        if (v.is_object()) {
            out += json(it.key()).dump();
            out += ": ";
        }
        writePretty(*it, indent + 2, compact, out);
    }
    out += '\n';
    out.append(std::size_t(indent), ' ');
    out += v.is_object() ? '}' : ']';
}

}  // namespace

// The deepest nesting of arrays and objects in text, strings skipped. One pass over the bytes:
// nlohmann's callback parser, the other way to bound depth, rescans each parent array as each of
// its objects ends, which is quadratic in a project of 100,000 layers.
int nestingOf(const std::string& text) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

json parseJsonText(const std::string& text, const std::string& where, const std::string& kind) {
    // Checked before parsing, so nothing that deep is ever built, walked or quoted.
    if (nestingOf(text) > kMaxJsonNesting) {
        throw Error(where + " nests arrays and objects deeper than " + std::to_string(kMaxJsonNesting) +
                    " levels, which no " + kind + " does");
    }
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // In our words: the parser's own message is written for its developers.
        throw Error(where + " is not valid JSON: " + describeJsonSyntax(text, e.byte));
    } catch (const json::out_of_range&) {
        throw Error(where + " is not valid JSON: " + describeNumberOverflow(text));
    }
}

bool integerIn(const json& v, long long lo, long long hi, long long* out) {
    long long x;
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (hi < 0 || u > std::uint64_t(hi)) return false;
        x = (long long)u;
    } else if (v.is_number_integer()) {
        x = v.get<std::int64_t>();
    } else {
        return false;
    }
    if (x < lo || x > hi) return false;
    if (out) *out = x;
    return true;
}

std::string excerpt(const json& v, std::size_t limit) {
    std::string out;
    writeExcerpt(v, limit, out);
    if (out.size() > limit) out = out.substr(0, limit) + "...";
    return out;
}

std::string prettyJson(const json& v, const std::unordered_set<const json*>& compact) {
    std::string out;
    writePretty(v, 0, compact, out);
    return out;
}

json keptKeys(const json& j, std::initializer_list<const char*> known, const std::string& where,
              std::vector<std::string>* named) {
    json kept = json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || it.key() == k;
        if (isKnown) continue;
        kept[it.key()] = it.value();
        if (named) named->push_back(where + " " + excerpt(json(it.key())));
    }
    return kept;
}

void putKept(json& object, const json& kept) {
    if (!kept.is_object()) return;
    for (auto it = kept.begin(); it != kept.end(); ++it) object[it.key()] = it.value();
}

}  // namespace hostsim
