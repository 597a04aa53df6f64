// Control values: defaults from the registered definitions, the user's text, the JSON forms.
#include "project/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "project/color_text.h"
#include "support/error.h"
#include "support/json_text.h"

namespace hostsim {

namespace {

// Points go to the module as signed 16.16 fixed point.
constexpr double kPointLimit = 32767.0;

// Lower-cases byte by byte. The cast to unsigned char matters because std::tolower is undefined
// for a negative char, which a byte of UTF-8 text can be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Takes the whole text or fails: "12px" is refused although 12 has by then been written to out, so
// out counts only when this returns true. std::from_chars takes no leading '+', hence the skip,
// and it does read "inf" and "nan", hence the isfinite check.
bool parseDouble(const std::string& text, double* out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, *out);
    return ec == std::errc() && ptr == end && std::isfinite(*out);
}

// Also whole text or nothing. Unlike parseDouble it refuses a leading '+', and a number too large
// for long long fails like any other bad text.
bool parseInteger(const std::string& text, long long* out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

std::string hexColor(const PF_Pixel& c) {
    // "#RRGGBB" and its terminating zero fill the eight bytes exactly, so a longer form needs a
    // larger buffer. Alpha is dropped.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.red, c.green, c.blue);
    return buf;
}

std::string choiceSummary(const Control& c) {
    std::string list;
    for (std::size_t i = 0; i < c.choiceList.size(); ++i) {
        if (i) list += ", ";
        list += c.choiceList[i];
    }
    return list + " or a number 1 to " + std::to_string(c.choiceList.size());
}

// Both bounds are themselves valid. A NaN would pass, since both comparisons with it are false, so
// callers check that the number is finite first. shown is the value as the user or the file wrote
// it, for the message.
double checkedNumber(const Control& c, double v, const std::string& shown) {
    const PF_FloatSliderDef& d = c.def.u.fs_d;
    if (v < d.valid_min || v > d.valid_max) {
        throw Error(c.path + ": " + shown + " is outside the valid range " + formatNumber(d.valid_min) + " to " +
                    formatNumber(d.valid_max));
    }
    return v;
}

// Exactly 32767 passes on either side of zero, and an infinite coordinate is refused.
A_FloatPoint checkedPoint(const Control& c, A_FloatPoint p, const std::string& shown) {
    if (std::fabs(p.x) > kPointLimit || std::fabs(p.y) > kPointLimit) {
        throw Error(c.path + ": " + shown + " is outside the valid range -32767 to 32767 pixels per coordinate");
    }
    return p;
}

}  // namespace

// Compares every member whatever the control's type. This works because the functions here start
// from a zeroed ControlValue and fill just the member the type uses; a stray value left in another
// member would make equal values differ. Doubles are compared exactly, with no tolerance.
bool operator==(const ControlValue& a, const ControlValue& b) {
    return a.number == b.number && a.integer == b.integer && a.color.alpha == b.color.alpha &&
           a.color.red == b.color.red && a.color.green == b.color.green && a.color.blue == b.color.blue &&
           a.point.x == b.point.x && a.point.y == b.point.y;
}

// Lists the types without a value, so a type newly added to ControlType counts as holding one
// until it is named here.
bool holdsValue(ControlType type) {
    return type != ControlType::GroupStart && type != ControlType::GroupEnd && type != ControlType::Button;
}

std::string formatNumber(double value) {
    if (value == 0) return "0";  // no "-0"
    // The shortest form of a double takes at most 24 characters. std::to_chars writes no
    // terminating zero, so the string is built from the end pointer.
    char buf[32];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

// The layer's size matters for points alone. Types without a value give the zeroed ControlValue.
ControlValue defaultValue(const Control& c, int layerWidth, int layerHeight) {
    ControlValue v;
    switch (c.type) {
        case ControlType::Float: v.number = c.def.u.fs_d.dephault; break;
        case ControlType::Popup: v.integer = c.def.u.pd.dephault; break;
        // Stored as exactly 0 or 1, so that operator== can compare it with a parsed or loaded
        // state.
        case ControlType::Checkbox: v.integer = c.def.u.bd.dephault ? 1 : 0; break;
        case ControlType::Color: v.color = c.def.u.cd.dephault; break;
        case ControlType::Point: v.point = defaultPointPixels(c, layerWidth, layerHeight); break;
        default: break;
    }
    return v;
}

namespace {

// The number stays in display units: "50%" on a percent slider is stored as 50, not 0.5.
ControlValue parseSliderValue(const Control& c, const std::string& text) {
    ControlValue v;
    std::string digits = text;
    const bool percent = c.def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT;
    // Takes off one '%' at most, and on percent sliders only; elsewhere "50%" fails in parseDouble
    // because of the character left over.
    if (percent && !digits.empty() && digits.back() == '%') digits.pop_back();
    if (!parseDouble(digits, &v.number)) {
        throw Error(c.path + ": \"" + text + "\" is not a number (expected " +
                    (percent ? "a percentage such as 50 or 50%" : "a number such as 10 or 2.5") + ")");
    }
    checkedNumber(c, v.number, text);
    // What the effect controls show is what is drawn: a slider without decimals takes whole numbers.
    if (c.def.u.fs_d.precision == 0 && v.number != std::trunc(v.number)) {
        // The example in the message is the value cut towards zero: 12.5 suggests 12.
        throw Error(c.path + ": " + text + " is not a whole number; it takes whole numbers (e.g. " +
                    formatNumber(std::trunc(v.number)) + ")");
    }
    return v;
}

// By its text as typed, then in any case, then by its 1-based number.
ControlValue parsePopupValue(const Control& c, const std::string& text) {
    ControlValue v;
    const auto& list = c.choiceList;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Text goes before number, so a choice whose text is itself a digit is found by that text,
        // whatever its position. Of two choices with the same text the first is taken.
        if (list[i] == text) return v.integer = A_long(i + 1), v;
    }
    // Counted because a match without regard to case is good only when it is the single one. With
    // choices "A" and "a" both are found as typed above; with "AB" and "Ab", typing "ab" matches
    // two and falls through to the number and then the error.
    int matches = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (lower(list[i]) == lower(text)) v.integer = A_long(i + 1), ++matches;
    }
    if (matches == 1) return v;
    long long n;
    // A number too large for long long does not parse and so gets the "is not a choice" message
    // below rather than the range one.
    if (parseInteger(text, &n)) {
        if (n < 1 || n > (long long)list.size()) {
            throw Error(c.path + ": choice " + text + " is outside the valid range 1 to " + std::to_string(list.size()) +
                        " (" + choiceSummary(c) + ")");
        }
        v.integer = A_long(n);
        return v;
    }
    throw Error(c.path + ": \"" + text + "\" is not a choice; use one of " + choiceSummary(c));
}

// The words of every settings dialog and config file, in any case.
ControlValue parseCheckboxValue(const Control& c, const std::string& text) {
    ControlValue v;
    const std::string t = lower(text);
    for (const char* on : {"on", "true", "yes", "1"}) {
        if (t == on) return v.integer = 1, v;
    }
    for (const char* off : {"off", "false", "no", "0"}) {
        if (t == off) return v.integer = 0, v;
    }
    throw Error(c.path + ": \"" + text + "\" is not a checkbox state; use on or off (also yes/no, true/false, 1/0)");
}

// "x,y" in layer pixels, or either part in percent of the layer ("25%", as info shows defaults).
ControlValue parsePointValue(const Control& c, const std::string& text, int layerWidth, int layerHeight) {
    ControlValue v;
    // With no comma, substr(0, npos) takes the whole text as the first part, and the loop is
    // skipped. From here on npos in comma also serves as the mark for a malformed point.
    auto comma = text.find(',');
    std::string part[2] = {text.substr(0, comma), comma == std::string::npos ? "" : text.substr(comma + 1)};
    double* xy[2] = {&v.point.x, &v.point.y};
    const int size[2] = {layerWidth, layerHeight};
    for (int i = 0; i < 2 && comma != std::string::npos; ++i) {
        const bool percent = !part[i].empty() && part[i].back() == '%';
        if (percent) part[i].pop_back();
        // Setting comma to npos ends the loop and leads to the error below. An empty part, as in
        // "480,", fails here too.
        if (!parseDouble(part[i], xy[i])) comma = std::string::npos;
        // Percent is of the part's own dimension: "25%,50%" on a 1920 by 1080 layer gives 480,540.
        // A part in pixels needs no layer size, so "480,270" works with the default size of 0.
        if (percent && comma != std::string::npos) {
            if (size[i] <= 0) throw Error(c.path + ": \"" + text + "\" is in percent, and no layer size is known");
            *xy[i] = *xy[i] * size[i] / 100.0;
        }
    }
    if (comma == std::string::npos) {
        throw Error(c.path + ": \"" + text +
                    "\" is not a point; use x,y in layer pixels (e.g. 480,270) or percent of the layer (25%,25%)");
    }
    // Checked after the percentages are turned into pixels, as the limit is in pixels.
    checkedPoint(c, v.point, text);
    return v;
}

}  // namespace

// Dispatches on the control's type; every branch either returns a complete value or throws, so a
// caller never gets a partly read one.
ControlValue parseValue(const Control& c, const std::string& text, int layerWidth, int layerHeight) {
    switch (c.type) {
        case ControlType::Float: return parseSliderValue(c, text);
        case ControlType::Popup: return parsePopupValue(c, text);
        case ControlType::Checkbox: return parseCheckboxValue(c, text);
        case ControlType::Color: {
            ControlValue v;
            v.color = parseColorText(text, false, c.path);
            return v;
        }
        case ControlType::Point: return parsePointValue(c, text, layerWidth, layerHeight);
        default: throw Error(c.path + " is a " + typeName(c.type) + " and holds no value to set");
    }
}

std::string shortNumber(double value) {
    // Beyond what two decimals can show, or too large for them to matter: as it is.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return formatNumber(value);
    char buf[40];
    // Below what two decimals show, two significant digits: a small value is never shown as the 0
    // it is not (a Dash of 0.004 draws; one of 0 does not).
    const bool belowDecimals = value != 0 && std::fabs(value) < 0.005;
    // 33.333 becomes "33.33", and 0.004 keeps its digit as "0.004".
    std::snprintf(buf, sizeof buf, belowDecimals ? "%.2g" : "%.2f", value);
    if (belowDecimals) return buf;
    std::string text = buf;
    // Safe to trim zeros, since "%.2f" always leaves a point to stop at: "10.00" becomes "10." and
    // then "10", not "1". A tiny negative zero ends as "-0", which is turned into "0" below.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

std::string formatValue(const Control& c, const ControlValue& v, bool brief) {
    auto number = [brief](double x) { return brief ? shortNumber(x) : formatNumber(x); };
    switch (c.type) {
        case ControlType::Float:
            return number(v.number) + ((c.def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) ? "%" : "");
        case ControlType::Popup: {
            std::string text = std::to_string(v.integer);
            // The test for at least 1 comes before the cast, which would turn a negative number
            // into a huge one. A number outside the list is shown bare, without a choice text.
            if (v.integer >= 1 && std::size_t(v.integer) <= c.choiceList.size())
                text += " (" + c.choiceList[v.integer - 1] + ")";
            return text;
        }
        case ControlType::Checkbox: return v.integer ? "on" : "off";
        case ControlType::Color: return hexColor(v.color);
        case ControlType::Point: return number(v.point.x) + "," + number(v.point.y);
        default: return "";
    }
}

std::string settableValue(const Control& c, const ControlValue& v, bool brief) {
    // A number with no choice text falls back to formatValue, which then prints just the number.
    if (c.type == ControlType::Popup && v.integer >= 1 && std::size_t(v.integer) <= c.choiceList.size())
        return c.choiceList[v.integer - 1];
    return formatValue(c, v, brief);
}

nlohmann::json valueToJson(const Control& c, const ControlValue& v) {
    switch (c.type) {
        case ControlType::Float: return v.number;
        case ControlType::Popup: return v.integer;
        case ControlType::Checkbox: return v.integer != 0;
        case ControlType::Color: return hexColor(v.color);
        case ControlType::Point: return nlohmann::json::array({v.point.x, v.point.y});
        default: return nullptr;
    }
}

nlohmann::json valueToFile(const Control& c, const ControlValue& v) {
    // The order alpha, red, green, blue is the one valueFromFile reads back; change both together.
    if (c.type == ControlType::Color) {
        return nlohmann::json::array({v.color.alpha, v.color.red, v.color.green, v.color.blue});
    }
    return valueToJson(c, v);
}

ControlValue valueFromFile(const Control& c, const nlohmann::json& j, const std::string& context) {
    ControlValue v;
    // Builds the error for its caller to throw; its text starts with context, which the catch at
    // the end relies on.
    auto bad = [&](const char* expected) {
        return Error(context + ": value " + excerpt(j) + " does not fit " + c.path + " (expected " + expected + ")");
    };
    try {
        switch (c.type) {
            case ControlType::Float:
                if (!j.is_number() || !std::isfinite(j.get<double>())) throw bad("a number");
                v.number = checkedNumber(c, j.get<double>(), excerpt(j));
                return v;
            case ControlType::Popup: {
                long long choice = 0;
                // The bounds are 1 and the length of the choice list, so an accepted number can
                // index choiceList after subtracting 1.
                if (!integerIn(j, 1, (long long)c.choiceList.size(), &choice))
                    throw bad(("a choice number 1 to " + std::to_string(c.choiceList.size())).c_str());
                v.integer = A_long(choice);
                return v;
            }
            case ControlType::Checkbox:
                if (!j.is_boolean()) throw bad("true or false");
                v.integer = j.get<bool>() ? 1 : 0;
                return v;
            case ControlType::Color: {
                if (!j.is_array() || j.size() != 4) throw bad("[a, r, g, b] with 0..255 each");
                A_u_char ch[4];
                for (int i = 0; i < 4; ++i) {
                    long long channel = 0;
                    if (!integerIn(j[i], 0, 255, &channel)) throw bad("[a, r, g, b] with 0..255 each");
                    ch[i] = A_u_char(channel);
                }
                v.color = PF_Pixel{ch[0], ch[1], ch[2], ch[3]};
                return v;
            }
            case ControlType::Point:
                if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) throw bad("[x, y]");
                v.point = A_FloatPoint{j[0].get<double>(), j[1].get<double>()};
                checkedPoint(c, v.point, excerpt(j));
                return v;
            default:
                // Groups and buttons are written as null by valueToJson, so null is the one form
                // accepted for them.
                if (!j.is_null()) throw bad("null");
                return v;
        }
    } catch (const Error& e) {
        // Errors from bad already start with context and go on unchanged. Those from checkedNumber
        // and checkedPoint start with the control's path, so context is put in front here, once.
        if (std::string(e.what()).rfind(context, 0) == 0) throw;
        throw Error(context + ": " + e.what());
    }
}

std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the usual distance table is kept. After pass i, row[j] is the distance from the
    // first i characters of a to the first j of b; before the first pass that is j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saves the previous pass's row[j] before it is overwritten, as the next column needs
            // it as its diagonal. For "ab" to "b" the row goes from 0,1 to 1,1 to 2,1, and the
            // result is 1.
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

namespace {

// A typo ("Lin Width"): the controls whose path or a trailing part of it is nearest the name,
// within two edits or a third of the name, without regard to case. Only the nearest: in a long
// name a third allows many edits, and the control one edit away is the one meant, not those six
// away.
std::vector<const Control*> nearestControls(const std::vector<Control>& controls, const std::string& needle) {
    std::vector<const Control*> nearestOnes;
    // The starting limit: a name of 9 characters allows 3 edits, a short one 2. The needle must
    // already be in lower case, as only the paths are lowered here.
    std::size_t best = std::max<std::size_t>(2, needle.size() / 3);
    for (const Control& c : controls) {
        if (!holdsValue(c.type) && c.type != ControlType::Button) continue;
        const std::string path = lower(c.path);
        std::size_t nearest = editDistance(needle, path);
        // Tries each part after a slash, so "lin width" is 1 edit from "Stroke/Line Width" rather
        // than being charged for the group's name.
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            nearest = std::min(nearest, editDistance(needle, path.substr(slash + 1)));
        }
        // A nearer control drops those found so far and tightens the limit; the next line then
        // adds it, along with any later ties.
        if (nearest < best) nearestOnes.clear(), best = nearest;
        if (nearest == best) nearestOnes.push_back(&c);
    }
    return nearestOnes;
}

}  // namespace

const Control& resolveControl(const std::vector<Control>& controls, const std::string& name) {
    // The pointers lead into controls, as does the returned reference, so the vector must outlive
    // the result and stay unchanged while it is used.
    std::vector<const Control*> exact, trailing;
    // As typed first; then, when nothing matches so, without regard to case ("mode" is Style/Mode).
    for (bool anyCase : {false, true}) {
        const std::string wanted = anyCase ? lower(name) : name;
        for (const Control& c : controls) {
            const std::string path = anyCase ? lower(c.path) : c.path;
            if (path == wanted) exact.push_back(&c);
            // The part must begin right after a slash: "Width" matches "Stroke/Width", "idth" does
            // not.
            if (path.size() > wanted.size() && path.compare(path.size() - wanted.size(), wanted.size(), wanted) == 0 &&
                path[path.size() - wanted.size() - 1] == '/')
                trailing.push_back(&c);
        }
        // Stops after the pass as typed if it found anything, even several controls, so a match in
        // another case never makes a name ambiguous.
        if (!exact.empty() || !trailing.empty()) break;
    }
    // A single full path wins even when other paths end in the same name. Several equal full paths
    // are ambiguous, and then only they are listed.
    if (exact.size() == 1) return *exact.front();
    if (exact.empty() && trailing.size() == 1) return *trailing.front();
    std::vector<const Control*> candidates = exact.size() > 1 ? exact : trailing;
    std::string head;
    if (!candidates.empty()) {
        head = "control name \"" + name + "\" is ambiguous; it could be";
    } else {
        head = "unknown control \"" + name + "\"";
        std::string needle = lower(name);
        // Suggestions go from close to loose: paths containing the name, then the nearest
        // spellings, and last every control that holds a value.
        for (const Control& c : controls) {
            if (lower(c.path).find(needle) != std::string::npos) candidates.push_back(&c);
        }
        if (candidates.empty()) candidates = nearestControls(controls, needle);
        if (candidates.empty()) {
            head += "; the controls are";
            for (const Control& c : controls) {
                if (holdsValue(c.type)) candidates.push_back(&c);
            }
        } else {
            head += "; did you mean";
        }
    }
    for (const Control* c : candidates) head += "\n  " + c->path;
    throw Error(head);
}

// Only the first '=' splits, so "A=b=c" gives "A" and "b=c". An empty value, as in "A=", passes
// here and is left to the parser of the control's type.
std::pair<std::string, std::string> splitAssignment(const std::string& text) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        throw Error("\"" + text + "\" is not an assignment; expected NAME=VALUE, e.g. Stroke/Width=20");
    }
    return {text.substr(0, eq), text.substr(eq + 1)};
}

}  // namespace hostsim
