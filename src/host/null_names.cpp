// Null names, tying expressions and the UTF-8 decoding both share, so the two always agree.
#include "host/null_names.h"

#include <algorithm>

namespace spanlet {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at pos and moves past it. An ill-formed sequence gives U+FFFD and
// consumes only its maximal well-formed prefix, so the byte that broke it is read again as the
// start of the next character (the Unicode recommendation; a lost quote or letter would
// otherwise vanish with a bad lead byte).
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;

    int trailing = 0;
    char32_t cp = 0;
    // Bounds of the first continuation byte; they exclude overlong forms, surrogates and
    // values beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        cp = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        cp = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kReplacement;  // stray continuation byte, C0, C1 or F5..FF
    }

    for (int i = 0; i < trailing; ++i) {
        if (pos >= text.size()) return kReplacement;
        const auto next = static_cast<unsigned char>(text[pos]);
        if (next < low || next > high) return kReplacement;
        cp = (cp << 6) | (next & 0x3Fu);
        ++pos;
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendUnicodeEscape(std::string& out, char32_t cp) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// Characters that cannot stand raw in a string literal, or would be invisible there: C0 and C1
// controls, DEL, and U+2028/U+2029, which older expression engines take as line breaks.
bool needsUnicodeEscape(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string textFromHostBuffer(const char* buffer, std::size_t capacity) {
    if (!buffer) return {};
    const char* end = std::find(buffer, buffer + capacity, '\0');
    return std::string(buffer, end);
}

NullNames composeNullNames(std::string_view layerName, std::string_view sourceName,
                           std::string_view effectName) {
    std::string base(layerName.empty() ? sourceName : layerName);
    base += '_';
    base += effectName;
    return NullNames{base + "_Start", base + "_End"};
}

std::string escapeForExpressionString(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        const char32_t cp = nextCodePoint(name, pos);
        switch (cp) {
            case U'\\': out += "\\\\"; break;
            case U'"': out += "\\\""; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (needsUnicodeEscape(cp)) {
                    appendUnicodeEscape(out, cp);
                } else {
                    appendUtf8(out, cp);
                }
        }
    }
    return out;
}

std::string tieExpression(std::string_view nullName) {
    return "thisComp.layer(\"" + escapeForExpressionString(nullName) + "\").toComp([0,0,0])";
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = nextCodePoint(text, pos);
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            const char32_t offset = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
    return out;
}

std::vector<A_UTF16Char> hostUtf16(std::string_view utf8Text) {
    const std::u16string units = utf8ToUtf16(utf8Text);
    std::vector<A_UTF16Char> out(units.begin(), units.end());
    out.push_back(0);
    return out;
}

}  // namespace spanlet
