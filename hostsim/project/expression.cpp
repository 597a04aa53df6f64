// A parser for thisComp.layer("NAME").toComp([0,0,0]) that reads the name as JavaScript would.
#include "project/expression.h"

#include <cctype>

#include "support/utf_text.h"

namespace hostsim {

namespace {

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\v' || text_[pos_] == '\f'))
            ++pos_;
    }
    // The token after optional whitespace.
    bool token(std::string_view t) {
        skipSpace();
        if (text_.substr(pos_, t.size()) != t) return false;
        pos_ += t.size();
        return true;
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    char take() { return text_[pos_++]; }
    std::size_t pos() const { return pos_; }
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
}

// Reads n hex digits; false when any is missing.
bool hexDigits(Cursor& c, int n, char32_t* value) {
    *value = 0;
    for (int i = 0; i < n; ++i) {
        int d = hexValue(c.peek());
        if (d < 0) return false;
        c.take();
        *value = *value * 16 + char32_t(d);
    }
    return true;
}

// After \u: four hex digits, or a code point in braces.
bool unicodeEscape(Cursor& c, std::u16string& out, std::string* why) {
    char32_t v = 0;
    if (c.peek() != '{') {
        if (!hexDigits(c, 4, &v)) return *why = "\\u must be followed by four hex digits or {...}", false;
        out += char16_t(v);  // a lone surrogate is a valid JavaScript string unit
        return true;
    }
    c.take();
    int digits = 0;
    while (hexValue(c.peek()) >= 0) {
        v = v * 16 + char32_t(hexValue(c.take()));
        if (v > 0x10FFFF) return *why = "\\u{...} names a code point above U+10FFFF", false;
        ++digits;
    }
    if (digits == 0 || c.peek() != '}') return *why = "\\u{ must hold hex digits and end with }", false;
    c.take();
    appendCodePoint(out, v);
    return true;
}

// Legacy octal escapes of sloppy-mode scripts, after the first digit e: up to three digits, at
// most \377.
void octalEscape(Cursor& c, char e, std::u16string& out) {
    unsigned v = unsigned(e - '0');
    if (isOctal(c.peek())) {
        v = v * 8 + unsigned(c.take() - '0');
        if (e <= '3' && isOctal(c.peek())) v = v * 8 + unsigned(c.take() - '0');
    }
    out += char16_t(v);
}

// Any other character stands for itself (\" \' \\ \8 \9 \q ...), except that U+2028 and
// U+2029 after a backslash are line continuations like a line break. Its first byte is taken.
void literalEscape(Cursor& c, std::u16string& out) {
    const std::size_t start = c.pos() - 1;
    while (!c.atEnd() && (static_cast<unsigned char>(c.peek()) & 0xC0) == 0x80) c.take();
    const std::string_view raw = c.text().substr(start, c.pos() - start);
    if (raw == "\xE2\x80\xA8" || raw == "\xE2\x80\xA9") return;
    out += utf8ToUtf16(raw);
}

// After the backslash. Appends what the escape stands for; false with *why when malformed.
bool escape(Cursor& c, std::u16string& out, std::string* why) {
    if (c.atEnd()) return *why = "the string literal ends in a lone backslash", false;
    const char e = c.take();
    switch (e) {
        case 'b': out += u'\b'; return true;
        case 'f': out += u'\f'; return true;
        case 'n': out += u'\n'; return true;
        case 'r': out += u'\r'; return true;
        case 't': out += u'\t'; return true;
        case 'v': out += u'\v'; return true;
        case '\n': return true;  // line continuation
        case '\r':
            if (c.peek() == '\n') c.take();
            return true;
        case 'x': {
            char32_t v;
            if (!hexDigits(c, 2, &v)) return *why = "\\x must be followed by two hex digits", false;
            out += char16_t(v);
            return true;
        }
        case 'u': return unicodeEscape(c, out, why);
        default: break;
    }
    if (isOctal(e)) {
        octalEscape(c, e, out);
    } else {
        literalEscape(c, out);
    }
    return true;
}

// The token t after optional whitespace, or false with *why saying what was expected where.
bool expect(Cursor& c, std::string_view t, std::string* why) {
    if (c.token(t)) return true;
    *why = "expected \"" + std::string(t) + "\" at character " + std::to_string(c.pos() + 1);
    return false;
}

// The layer's name: a string literal on one line, in either quote, its escapes read as JavaScript does.
std::optional<std::u16string> stringLiteral(Cursor& c, std::string* why) {
    c.skipSpace();
    const char quote = c.peek();
    if (quote != '"' && quote != '\'') {
        *why = "expected a string literal (the layer's name) at character " + std::to_string(c.pos() + 1);
        return std::nullopt;
    }
    c.take();
    std::u16string name;
    std::size_t runStart = c.pos();
    auto flushRun = [&](std::size_t end) { name += utf8ToUtf16(c.text().substr(runStart, end - runStart)); };
    for (;;) {
        if (c.atEnd() || c.peek() == '\n' || c.peek() == '\r') {
            *why = "the layer name's string literal is not closed on its line";
            return std::nullopt;
        }
        if (c.peek() == quote) {
            flushRun(c.pos());
            c.take();
            return name;
        }
        if (c.peek() == '\\') {
            flushRun(c.pos());
            c.take();
            if (!escape(c, name, why)) return std::nullopt;
            runStart = c.pos();
            continue;
        }
        c.take();
    }
}

// "[0,0,0]": the one point this host evaluates, each coordinate a bare 0.
bool originPoint(Cursor& c, std::string* why) {
    if (!expect(c, "[", why)) return false;
    for (int i = 0; i < 3; ++i) {
        if (i && !expect(c, ",", why)) return false;
        c.skipSpace();
        const char after = c.peek(1);
        if (c.peek() != '0' || std::isalnum(static_cast<unsigned char>(after)) || after == '.' || after == '_') {
            *why = "only the point [0,0,0] is evaluated by this host (character " + std::to_string(c.pos() + 1) + ")";
            return false;
        }
        c.take();
    }
    return expect(c, "]", why);
}

}  // namespace

std::optional<std::u16string> parseLayerToComp(std::string_view expression, std::string* why) {
    std::string ignored;
    if (!why) why = &ignored;
    Cursor c(expression);
    for (std::string_view t : {"thisComp", ".", "layer", "("}) {
        if (!expect(c, t, why)) return std::nullopt;
    }
    std::optional<std::u16string> name = stringLiteral(c, why);
    if (!name) return std::nullopt;
    for (std::string_view t : {")", ".", "toComp", "("}) {
        if (!expect(c, t, why)) return std::nullopt;
    }
    if (!originPoint(c, why) || !expect(c, ")", why)) return std::nullopt;
    c.token(";");
    c.skipSpace();
    if (!c.atEnd()) {
        *why = "unexpected text after the expression at character " + std::to_string(c.pos() + 1);
        return std::nullopt;
    }
    return name;
}

}  // namespace hostsim
