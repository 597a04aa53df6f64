// Colours as people type them: hex in its three lengths, rgb(), the CSS names.
#include "project/color_text.h"

#include <algorithm>
#include <charconv>
#include <cctype>

#include "project/css_colors.h"
#include "project/values.h"
#include "support/error.h"

namespace hostsim {

namespace {

// tolower is defined only for values of unsigned char and EOF, so the lambda takes its argument as
// unsigned char; a plain char may be negative for bytes above 127.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trimmed(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    return s.substr(begin, s.find_last_not_of(" \t") + 1 - begin);
}

// True for an empty string too, so callers have to test the length themselves.
bool hexDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// stoul throws on text without hex digits, so hexDigits must have passed first.
unsigned hexByte(const std::string& two) { return unsigned(std::stoul(two, nullptr, 16)); }

// "#RGB" doubles each digit, as CSS does: #F80 is #FF8800.
PF_Pixel fromHex(const std::string& hex) {
    // Expects 3, 6 or 8 checked digits. The text has alpha last and PF_Pixel has it first:
    // #11223380 gives alpha 0x80, then 0x11, 0x22, 0x33.
    auto channel = [&](int i) {
        return A_u_char(hex.size() == 3 ? hexByte(std::string(2, hex[i])) : hexByte(hex.substr(2 * i, 2)));
    };
    return PF_Pixel{A_u_char(hex.size() == 8 ? hexByte(hex.substr(6, 2)) : 255), channel(0), channel(1), channel(2)};
}

// "rgb(255, 128, 0)": three whole numbers 0 to 255, blanks allowed around each.
bool fromRgb(const std::string& text, PF_Pixel* out) {
    // Lowered first, so "RGB(" works as well. On false, *out is untouched and the caller can try
    // the next form.
    const std::string t = lower(text);
    if (t.rfind("rgb(", 0) != 0 || t.back() != ')') return false;
    const std::string inside = t.substr(4, t.size() - 5);
    unsigned channel[3];
    std::size_t begin = 0;
    for (int i = 0; i < 3; ++i) {
        // The third part runs to the end, so a fourth number leaves a comma inside it and fails
        // the check below.
        const std::size_t comma = i < 2 ? inside.find(',', begin) : inside.size();
        if (comma == std::string::npos) return false;
        const std::string part = trimmed(inside.substr(begin, comma - begin));
        // from_chars reads no sign into an unsigned and reports overflow, and the ptr test refuses
        // leftovers: "-1", "12a" and "255.0" all fail.
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), channel[i]);
        if (part.empty() || ec != std::errc() || ptr != part.data() + part.size() || channel[i] > 255) return false;
        begin = comma + 1;
    }
    *out = PF_Pixel{255, A_u_char(channel[0]), A_u_char(channel[1]), A_u_char(channel[2])};
    return true;
}

// The CSS names within two edits of a mistyped one ("organe": orange), nearest first.
std::string nearestNames(const std::string& name) {
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string& n : cssColorNames()) {
        const std::size_t d = editDistance(name, n);
        if (d <= 2) near.emplace_back(d, n);
    }
    // Pairs sort by distance first and then by name, so ties come out alphabetically and the list
    // is cut at three.
    std::sort(near.begin(), near.end());
    std::string list;
    for (std::size_t i = 0; i < near.size() && i < 3; ++i) list += (i ? ", " : "") + near[i].second;
    return list;
}

}  // namespace

std::string colorForms(bool withAlpha) {
    return std::string(withAlpha ? "#RRGGBB, #RRGGBBAA, #RGB" : "#RRGGBB, #RGB") + ", rgb(255,128,0) or a CSS colour name such as orange";
}

PF_Pixel parseColorText(const std::string& text, bool withAlpha, const std::string& what) {
    const std::string shown = what + ": \"" + text + "\"";
    // A leading '#' settles that hex is meant, so a bad one gets an error without name
    // suggestions.
    if (!text.empty() && text[0] == '#') {
        const std::string hex = text.substr(1);
        // Has to precede the general length test, which would accept the eight digits and return a
        // colour with an alpha.
        if (hex.size() == 8 && hexDigits(hex) && !withAlpha) {
            throw Error(shown + " has an alpha, and the module's colour controls have none (their opacity is a "
                        "control of its own); use #RRGGBB");
        }
        if ((hex.size() == 3 || hex.size() == 6 || hex.size() == 8) && hexDigits(hex)) return fromHex(hex);
        throw Error(shown + " is not a colour; use " + colorForms(withAlpha));
    }
    PF_Pixel color{};
    if (fromRgb(trimmed(text), &color)) return color;
    if (auto named = cssNamedColor(lower(trimmed(text)))) return *named;
    const std::string near = nearestNames(lower(trimmed(text)));
    throw Error(shown + " is not a colour; use " + colorForms(withAlpha) +
                (near.empty() ? "" : " (did you mean " + near + "?)"));
}

}  // namespace hostsim
