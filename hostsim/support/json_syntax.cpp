// Where JSON text stops being JSON: the tokens up to the parser's stop, walked with the grammar's
// state (what may come next), so the message names the token and what was expected instead.
#include "support/json_syntax.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace hostsim {

namespace {

// Reads JSON text again after a parser refused it, to say where and why. describeJsonSyntax cuts
// the text into tokens, tests each one alone with badToken, then passes its first character to
// Walk, which tracks what the grammar allows next; expected turns that state into words.
// describeNumberOverflow uses the same tokens but ignores the grammar and looks only for a number
// too large for a double.
enum class Next { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose, End };

std::string expected(Next next, char open) {
    switch (next) {
        case Next::Value: return "a value (a string in double quotes, a number, true, false, null, [ or {)";
        case Next::ValueOrClose: return "a value or ]";
        case Next::KeyOrClose: return "a name in double quotes or }";
        case Next::Key: return "a name in double quotes";
        case Next::Colon: return "':' after the name";
        // The innermost open bracket decides which closing one is named.
        case Next::CommaOrClose: return open == '{' ? "',' or '}'" : "',' or ']'";
        case Next::End: return "nothing more: the value before it is the whole of JSON text";
    }
    return "";
}

bool structural(char c) { return c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ','; }

// The token starting at i: a structural character, a string (to its closing quote) or a run of
// anything else (a number or literal).
std::size_t tokenEnd(const std::string& text, std::size_t i) {
    if (structural(text[i])) return i + 1;
    if (text[i] == '"') {
        for (std::size_t j = i + 1; j < text.size(); ++j) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string.
            if (text[j] == '\\') ++j;
            else if (text[j] == '"') return j + 1;
        }
        return text.size();
    }
    // Callers skip white space first, so the run holds at least one character and their loops move
    // forward.
    std::size_t j = i;
    while (j < text.size() && !structural(text[j]) && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != '"') ++j;
    return j;
}

bool digitsAt(std::string_view t, std::size_t& i) {
    const std::size_t from = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    return i > from;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as JSON writes numbers.
bool jsonNumber(std::string_view t) {
    std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    // Nothing may follow a leading zero but a fraction or exponent: "01" stops after the 0 and
    // fails the length check at the end.
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digitsAt(t, i)) {
        return false;
    }
    // The increment steps over the point before digits are looked for, so "1." is refused.
    if (i < t.size() && t[i] == '.' && !digitsAt(t, ++i)) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digitsAt(t, i)) return false;
    }
    return i == t.size();
}

// Closed, no control character, only JSON's escapes.
bool jsonString(std::string_view t) {
    // A lone quote is both first and last character; the length test refuses it.
    if (t.size() < 2 || t.back() != '"') return false;
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        if (static_cast<unsigned char>(t[i]) < 0x20) return false;
        if (t[i] != '\\') continue;
        const char e = t[++i];
        if (e == 'u') {
            for (int k = 1; k <= 4; ++k) {
                if (i + k + 1 >= t.size() || !std::isxdigit(static_cast<unsigned char>(t[i + k]))) return false;
            }
            i += 4;
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// A token that is no JSON at all, wherever it stands ("tru", "01", an unclosed string).
bool badToken(std::string_view t) {
    // Punctuation is never bad by itself; whether it fits its place is for Walk to decide.
    if (structural(t[0])) return false;
    if (t[0] == '"') return !jsonString(t);
    return t != "true" && t != "false" && t != "null" && !jsonNumber(t);
}

struct Walk {
    Next next = Next::Value;
    // The brackets not yet closed, innermost last.
    std::vector<char> open;

    void afterValue() { next = open.empty() ? Next::End : Next::CommaOrClose; }
    // False where token breaks the grammar.
    bool take(char first) {
        const bool value = next == Next::Value || next == Next::ValueOrClose;
        if (value && (first == '{' || first == '[')) {
            open.push_back(first);
            next = first == '{' ? Next::KeyOrClose : Next::ValueOrClose;
        } else if (value && !structural(first)) {
            // A string, number or literal is a whole value in one token, and its spelling was
            // checked by badToken before.
            afterValue();
        } else if ((next == Next::KeyOrClose || next == Next::Key) && first == '"') {
            next = Next::Colon;
        } else if (next == Next::Colon && first == ':') {
            next = Next::Value;
        } else if (next == Next::CommaOrClose && first == ',') {
            // After a comma a closing bracket is no longer allowed, which is how "[1,]" is refused
            // while "[]" passes.
            next = open.back() == '{' ? Next::Key : Next::Value;
        } else if ((next == Next::CommaOrClose || next == Next::KeyOrClose || next == Next::ValueOrClose) &&
                   (first == '}' || first == ']') && first == (open.back() == '{' ? '}' : ']')) {
            // The states that allow closing arise only while a bracket is open, so open.back()
            // exists. The closed container then counts as a finished value of the one around it.
            open.pop_back();
            afterValue();
        } else {
            return false;
        }
        return true;
    }
};

std::string place(const std::string& text, std::size_t at) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') ++line, column = 1;
        else ++column;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// At most 16 bytes of the token, control characters and bytes past ASCII shown as '?'.
std::string shown(std::string_view token) {
    std::string s;
    for (char c : token.substr(0, 16)) s += (c >= 0x20 && c < 0x7F) ? c : '?';
    return token.size() > 16 ? s + "..." : s;
}

}  // namespace

std::string describeJsonSyntax(const std::string& text, std::size_t failedAt) {
    // The parser counts the characters it read: the last of them is where it failed.
    const std::size_t failed = failedAt > 0 ? failedAt - 1 : 0;
    Walk walk;
    for (std::size_t i = 0; i < text.size();) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const std::size_t end = tokenEnd(text, i);
        const char open = walk.open.empty() ? 0 : walk.open.back();
        const Next before = walk.next;
        const std::string_view token = std::string_view(text).substr(i, end - i);
        // Tested before the grammar, so a misspelt word is named as such even where no value may
        // stand.
        if (badToken(token)) {
            return "at " + place(text, i) + ", \"" + shown(token) + "\" is no JSON value; expected " + expected(before, open);
        }
        // The token that reaches the parser's failing character is blamed even if Walk would take
        // it. With failedAt 5 the failing offset is 4, so a token ending at 4 is still walked and
        // one ending at 5 is reported.
        if (end > failed || !walk.take(text[i])) {
            return "at " + place(text, i) + " (near \"" + shown(token) + "\"): expected " + expected(before, open);
        }
        i = end;
    }
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return "the text is empty; expected a value";
    // Every token fitted, so the text stopped too early: {"a":1 leaves one bracket open and
    // expects ',' or '}'.
    return "it ends at " + place(text, text.size()) +
           (walk.open.empty() ? "" : " with " + std::to_string(walk.open.size()) + " [ or { still open") +
           "; expected " + expected(walk.next, walk.open.empty() ? 0 : walk.open.back());
}

std::string describeNumberOverflow(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        const std::size_t end = tokenEnd(text, i);
        const std::string token = text.substr(i, end - i);
        // jsonNumber goes first because strtod also reads words such as "inf"; "1e999" passes it
        // and becomes infinite.
        if (jsonNumber(token) && !std::isfinite(std::strtod(token.c_str(), nullptr))) {
            return "at " + place(text, i) + ", the number \"" + shown(token) +
                   "\" is beyond the largest a number may be (about 1.8e308); expected a smaller one";
        }
        i = end;
    }
    return "a number is beyond the largest a number may be (about 1.8e308)";
}

}  // namespace hostsim
