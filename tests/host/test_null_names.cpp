// Null names, the tying expression's escaping, host name buffers and UTF-8 to UTF-16.
#include "host/null_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace spanlet {
namespace {

TEST(NullNames, BaseIsTheLayerNameOrElseTheSourceName) {
    struct Case {
        const char* name;
        const char* layer;
        const char* source;
        const char* effect;
        const char* start;
        const char* end;
    };
    // The two underscores are added whatever the parts hold. In the last row the base and the
    // effect name are both empty, which is no error and leaves "__Start" and "__End".
    const Case cases[] = {
        {"unnamed layer takes its source", "", "Solid 1", "Spanlet", "Solid 1_Spanlet_Start",
         "Solid 1_Spanlet_End"},
        {"named layer, whatever its source", "Curve", "Solid 1", "Spanlet", "Curve_Spanlet_Start",
         "Curve_Spanlet_End"},
        {"renamed effect instance", "Curve", "Solid 1", "Spanlet 2", "Curve_Spanlet 2_Start",
         "Curve_Spanlet 2_End"},
        {"nothing obtained", "", "", "", "__Start", "__End"},
    };
    for (const Case& c : cases) {
        const NullNames names = composeNullNames(c.layer, c.source, c.effect);
        EXPECT_EQ(names.start, c.start) << c.name;
        EXPECT_EQ(names.end, c.end) << c.name;
    }
}

TEST(HostBuffer, StopsAtTheTerminatorOrTheBufferEnd) {
    constexpr std::size_t kSize = 64;
    // On the heap at its exact size, so the sanitizer build catches a read past the end.
    auto buffer = std::make_unique<char[]>(kSize);

    // The length is 5 characters, the embedded terminator and 7 more characters, 13 in all. It is
    // given by hand because a string copy would stop at the terminator and never place the garbage
    // behind it.
    std::memcpy(buffer.get(), "Curve\0garbage", 13);
    EXPECT_EQ(textFromHostBuffer(buffer.get(), kSize), "Curve");

    // Only the first byte changes, so the rest of the old name is still in the buffer and must not
    // show up in the result.
    buffer[0] = '\0';
    EXPECT_EQ(textFromHostBuffer(buffer.get(), kSize), "");

    std::memset(buffer.get(), 'x', kSize);  // a host that left the buffer unterminated
    EXPECT_EQ(textFromHostBuffer(buffer.get(), kSize), std::string(kSize, 'x'));

    // A null buffer gives an empty string even though the size passed with it is not zero.
    EXPECT_EQ(textFromHostBuffer(nullptr, kSize), "");
}

TEST(Utf8ToUtf16, DecodesWellFormedTextAndReplacesEachIllFormedPart) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A sequence that breaks off gives one U+FFFD for the part that was valid so far: E2 82 at the
    // end gives one. E0 80 AF gives three, because 80 can't follow E0 and so each byte stands
    // alone. Beyond the BMP a pair is due: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
    // give D83D and lower ten bits 0x200 give DE00. Some literals are split because a hex escape
    // would otherwise take in a following letter such as A or b.
    const Case cases[] = {
        {"ascii", "Solid 1", u"Solid 1"},
        {"two bytes", "Kurve \xC3\xBC", u"Kurve \u00FC"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"last of the BMP", "\xEF\xBF\xBF", u"\uFFFF"},
        {"four bytes", "\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
        {"first beyond the BMP", "\xF0\x90\x80\x80", std::u16string{0xD800, 0xDC00}},
        {"last code point", "\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},
        {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four bytes", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes never used", "\xF5\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated at the end, three bytes", "x\xE2\x82", u"x\uFFFD"},
        {"truncated at the end, four bytes", "x\xF0\x9F\x98", u"x\uFFFD"},
        {"truncated, the breaking byte is kept", "\xE2\x82" "A", u"\uFFFD" "A"},
        {"lead after lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
        // The Unicode Standard's own example of replacing maximal subparts.
        {"mixed", "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
    }
}

TEST(Utf8ToUtf16, HostFormIsTerminated) {
    // The terminator is an element of the vector. Five bytes of UTF-8 become four units here: the
    // letter, a surrogate pair and the zero. Empty text still gives one element.
    EXPECT_EQ(hostUtf16("A\xF0\x9F\x98\x80"), (std::vector<A_UTF16Char>{0x41, 0xD83D, 0xDE00, 0}));
    EXPECT_EQ(hostUtf16(""), (std::vector<A_UTF16Char>{0}));
}

TEST(ExpressionString, EscapesWhatWouldEndOrBreakTheLiteral) {
    struct Case {
        const char* name;
        std::string input;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain name unchanged", "Solid 1_Spanlet_Start", "Solid 1_Spanlet_Start"},
        {"double quotes", "My \"Best\" Layer", "My \\\"Best\\\" Layer"},
        {"backslash", "C:\\temp", "C:\\\\temp"},
        // Unescaped, a final backslash would swallow the closing quote.
        {"trailing backslash", "a\\", "a\\\\"},
        {"single quote needs nothing", "it's", "it's"},
        {"line breaks and tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"other controls", "\x01|\x1F|\x7F", "\\u0001|\\u001F|\\u007F"},
        {"C1 control", "\xC2\x85", "\\u0085"},
        {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
        {"non-ASCII kept as UTF-8", "Kurve \xC3\xBC \xF0\x9F\x98\x80", "Kurve \xC3\xBC \xF0\x9F\x98\x80"},
        {"ill-formed byte becomes U+FFFD", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"quote after a truncated sequence is still escaped", "\xE2\"", "\xEF\xBF\xBD\\\""},
        {"code injection", "x\"); app.quit(); (\"", "x\\\"); app.quit(); (\\\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeForExpressionString(c.input), c.escaped) << c.name;
    }
}

// Reads the string argument of thisComp.layer("...") the way a script engine would: the literal
// ends at the first unescaped quote, and raw line breaks are not allowed inside it. Gives the
// characters as UTF-16, or nothing when the expression is not one call on one string.
std::optional<std::u16string> layerArgument(const std::string& expression) {
    // The head ends with the opening quote and the tail begins with the closing one, so what lies
    // between them is just the escaped name.
    const std::string head = "thisComp.layer(\"";
    const std::string tail = "\").toComp([0,0,0])";
    if (expression.compare(0, head.size(), head) != 0) return std::nullopt;
    // Decoding comes first so that the line and paragraph separators, three bytes each in UTF-8,
    // can be tested as single units in the loop.
    const std::u16string text = utf8ToUtf16(expression.substr(head.size()));
    std::u16string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            // The closing quote at i is already consumed, so the tail is compared without its
            // first character. The match must be exact: a name that closed the literal early would
            // leave other text here and give no value.
            if (utf8ToUtf16(tail.substr(1)) != text.substr(i + 1)) return std::nullopt;
            return value;
        }
        if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029) return std::nullopt;
        if (c != u'\\') {
            value += c;
            continue;
        }
        // Steps from the backslash to the character it escapes. A backslash as the last character
        // has nothing to escape.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case u'n': value += u'\n'; break;
            case u'r': value += u'\r'; break;
            case u't': value += u'\t'; break;
            case u'u':
                // The four digits sit at i + 1 to i + 4, so i + 4 has to be a valid index.
                if (i + 4 >= text.size()) return std::nullopt;
                value += static_cast<char16_t>(std::stoi(std::string(text.begin() + static_cast<long>(i) + 1,
                                                                     text.begin() + static_cast<long>(i) + 5),
                                                         nullptr, 16));
                // Leaves i on the last digit, and the loop's own increment then moves past it.
                i += 4;
                break;
            default: value += text[i];
        }
    }
    // Reached only when no unescaped quote ended the literal.
    return std::nullopt;
}

TEST(TieExpression, NamesExactlyTheNullThatWasCreated) {
    EXPECT_EQ(tieExpression("Solid 1_Spanlet_Start"),
              "thisComp.layer(\"Solid 1_Spanlet_Start\").toComp([0,0,0])");

    // Whatever the user typed, the engine must read back the null's own UTF-16 name.
    const std::string hostile[] = {
        "x\"); app.quit(); (\"", "back\\slash\\", "two\nlines\r", "\x01\x7F\xC2\x85",
        "\xE2\x80\xA8 sep", "Kurve \xC3\xBC \xF0\x9F\x98\x80", "bad \xFF\xE2\" byte",
    };
    for (const std::string& name : hostile) {
        // Both sides pass through utf8ToUtf16, so ill-formed input is judged by its replaced form.
        // In the last name, FF and the E2 before the quote each become U+FFFD, and the quote
        // itself has to survive the round trip.
        EXPECT_EQ(layerArgument(tieExpression(name)), utf8ToUtf16(name)) << name;
    }
}

}  // namespace
}  // namespace spanlet
