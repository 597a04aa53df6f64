// UTF-8 and UTF-16 conversions with U+FFFD for ill-formed input, and fixed-size name buffers.
#include "support/utf_text.h"

#include <cstdio>
#include <cstring>

namespace hostsim {

namespace {

// Converts text between UTF-8 and UTF-16 and fits it to name buffers and terminals, replacing
// ill-formed input instead of failing. The UTF-8 readers step a position through the text with
// decodeUtf8 and write each code point in the target encoding; encodeUtf8 also serves as the
// output side of the UTF-16 reader. printable passes its text through validUtf8 first, so its own
// byte tests can rely on well-formed sequences. No state is kept between calls.
constexpr char32_t kReplacement = 0xFFFD;

// The code point at pos, moving pos past it; an ill-formed sequence gives U+FFFD and consumes
// only its well-formed prefix (at least one byte), as the Unicode standard recommends.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    const unsigned char lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // the first continuation byte's bounds
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 0; i < more; ++i) {
        if (pos >= text.size()) return kReplacement;
        const unsigned char next = static_cast<unsigned char>(text[pos]);
        // Returning before pos moves leaves the offending byte to be read as a lead next time: E2
        // 41 gives U+FFFD and then 'A'.
        if (next < low || next > high) return kReplacement;
        cp = (cp << 6) | (next & 0x3F);
        ++pos;
        // The narrowed bounds apply to the first continuation byte only.
        low = 0x80, high = 0xBF;
    }
    return cp;
}

// The length follows from the size of cp, with six bits per continuation byte: U+20AC becomes E2
// 82 AC. Surrogates are not checked for, so callers must have replaced them already.
void encodeUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = decodeUtf8(text, pos);
        if (cp < 0x10000) {
            out += char16_t(cp);
        } else {
            // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give D83D and its low ten,
            // 0x200, give DE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) encodeUtf8(out, decodeUtf8(text, pos));
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // falls to the replacement branch.
        if (isHigh(u) && i + 1 < text.size() && isLow(text[i + 1])) {
            encodeUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHigh(u) || isLow(u)) {
            encodeUtf8(out, kReplacement);
        } else {
            encodeUtf8(out, u);
        }
    }
    return out;
}

// On false, out holds the maxUnits units read; a terminator just past the bound is not looked at.
bool readUtf16Name(const A_UTF16Char* name, std::size_t maxUnits, std::u16string* out) {
    out->clear();
    for (std::size_t i = 0; i < maxUnits; ++i) {
        if (name[i] == 0) return true;
        out->push_back(char16_t(name[i]));
    }
    return false;
}

void copyToNameBuffer(const std::string& text, A_char* buffer, std::size_t capacity) {
    if (!buffer || capacity == 0) return;
    // One byte is kept for the terminator. The bytes 61 C3 A9 with capacity 3 start at n = 2, back
    // off from A9 to C3 and leave only 61 to copy.
    std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // Back off over continuation bytes so the cut never splits a character.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string printable(std::string_view text, bool keepNewlines) {
    const std::string valid = validUtf8(text);
    std::string out;
    out.reserve(valid.size());
    char code[8];
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        const auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
        if ((c < 0x20 && !(c == '\n' && keepNewlines)) || c == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080 to U+009F
            std::snprintf(code, sizeof code, "\\u%04X", next);
            out += code;
            ++i;
        } else {
            out += char(c);
        }
    }
    return out;
}

}  // namespace hostsim
