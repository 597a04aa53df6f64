// The host's expression form and its string literal read as JavaScript reads it; UTF-8/UTF-16 edges.
#include <gtest/gtest.h>

#include <string>

#include "project/expression.h"
#include "support/utf_text.h"

namespace hostsim {
namespace {

// Checks a parser that takes a layer name out of one fixed expression form, and the UTF-8/UTF-16
// helpers that names pass through. wrap puts a JavaScript literal into the accepted form, so a row
// of the first table can fail only through its literal; refusals are given as whole texts, because
// there the form itself is often what is wrong. The later tests check conversion in both
// directions, the cut to a fixed buffer and the bounded read of a UTF-16 name.
std::string wrap(const std::string& literal) { return "thisComp.layer(" + literal + ").toComp([0,0,0])"; }

// The name each literal stands for, worked out by hand from the JavaScript string grammar.
TEST(Expression, StringLiteralIsUnescapedAsJavaScriptDoes) {
    // Raw strings show the escapes as the parser receives them; ordinary ones are used where a
    // real line break or raw byte must reach it. Octal takes the longest run up to 377: \4012 is
    // \40 (a space) then "12", \3777 is \377 (U+00FF) then "7", and \08 is NUL then "8", since 8
    // is no octal digit.
    struct Case {
        const char* name;
        std::string literal;
        // UTF-16 units, because a lone surrogate has no valid UTF-8 form. Rows holding a NUL give
        // their length, or the constructor would stop at it.
        std::u16string expected;
    } cases[] = {
        {"plain", "\"Solid 1_Spanlet_Start\"", u"Solid 1_Spanlet_Start"},
        {"single quotes", "'Curve_Spanlet_End'", u"Curve_Spanlet_End"},
        {"escaped double quote", R"("say \"hi\"")", u"say \"hi\""},
        {"escaped single quote", R"('it\'s')", u"it's"},
        {"other quote raw", R"("it's")", u"it's"},
        {"escaped backslash", R"("a\\b")", u"a\\b"},
        {"backslash before quote", R"("a\\\"b")", u"a\\\"b"},
        {"control escapes", R"("\b\f\n\r\t\v")", u"\b\f\n\r\t\v"},
        {"nul", R"("a\0b")", std::u16string(u"a\0b", 3)},
        {"hex", R"("\x41\x7a")", u"Az"},
        {"unicode 4", R"("\u00e9\u00C9")", u"\u00e9\u00c9"},
        {"unicode braces beyond the BMP", R"("\u{1F600}")", u"\U0001F600"},
        {"lone surrogate stays a unit", R"("\uD800")", std::u16string(1, char16_t(0xD800))},
        {"legacy octal", R"("\101\7\08")", std::u16string(u"A\u0007\u00008", 4)},
        {"octal: two digits after 4-7", R"("\4012")", u" 12"},
        {"octal: three digits up to 377", R"("\3777")", u"\u00ff7"},
        {"identity escapes", R"("\q\8\$")", u"q8$"},
        {"line continuation", "\"a\\\nb\\\r\nc\"", u"abc"},
        {"raw two-byte UTF-8", "\"K\xC3\xBCrve\"", u"K\u00fcrve"},
        {"raw four-byte UTF-8", "\"\xF0\x9F\x98\x80\"", u"\U0001F600"},
        {"escaped non-ASCII stands for itself", "\"\\\xC3\xA9\"", u"\u00e9"},
        {"raw U+2028 is allowed", "\"a\xE2\x80\xA8z\"", u"a\u2028z"},
        {"escaped U+2028 continues the line", "\"a\\\xE2\x80\xA8z\"", u"az"},
        {"empty", "\"\"", u""},
    };
    for (const Case& c : cases) {
        std::string why;
        auto name = parseLayerToComp(wrap(c.literal), &why);
        // Fatal, as the next line dereferences the optional.
        ASSERT_TRUE(name.has_value()) << c.name << ": " << why;
        EXPECT_EQ(*name, c.expected) << c.name;
    }
}

TEST(Expression, SpacingAndASemicolonAreTaken) {
    auto name = parseLayerToComp(" thisComp . layer ( \"X\" ) .toComp( [ 0 , 0,0 ] ) ; \n", nullptr);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, u"X");
}

// Anything else is refused with a reason, so the host can say why the stored value is used.
TEST(Expression, OtherTextIsRefusedWithAReason) {
    struct Case {
        const char* text;
        // Matched as a substring, so the wording around it may change.
        const char* reason;  // part of the message
    } cases[] = {
        {"[100, 200]", "thisComp"},
        {"thisComp.layer(\"X\").toComp([0,0,1])", "[0,0,0]"},
        {"thisComp.layer(\"X\").toComp([0.0,0,0])", "[0,0,0]"},
        {"thisComp.layer(\"X\").toComp([0,0,0]) + [1,1]", "after the expression"},
        {"thisComp.layer(\"X\").toWorld([0,0,0])", "toComp"},
        {"thisComp.layer(1).toComp([0,0,0])", "string literal"},
        {"thisComp.layer(\"X).toComp([0,0,0])", "not closed"},
        {"thisComp.layer(\"X\nY\").toComp([0,0,0])", "not closed"},
        {"thisComp.layer(\"\\x4g\").toComp([0,0,0])", "\\x"},
        {"thisComp.layer(\"\\u12\").toComp([0,0,0])", "\\u"},
        {"thisComp.layer(\"\\u{110000}\").toComp([0,0,0])", "U+10FFFF"},
        {"thisComp.layer(\"\\u{}\").toComp([0,0,0])", "\\u{"},
        {"thisComp.layer(\"X\")", "."},
        {"", "thisComp"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so a reason left by an earlier one cannot satisfy the search.
        std::string why;
        EXPECT_FALSE(parseLayerToComp(c.text, &why).has_value()) << c.text;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
    }
}

TEST(UtfText, IllFormedInputBecomesReplacementCharacters) {
    // Each byte that cannot start or continue a sequence gets its own U+FFFD, but a valid prefix
    // cut short gets one: E2 82 before a quote gives one, while ED A0 80 gives three because ED
    // cannot be followed by A0. "\x80" and "a" are separate literals, since the hex escape would
    // otherwise swallow the letter.
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"ASCII", "Solid 1", u"Solid 1"},
        {"three bytes", "\xE2\x82\xAC", u"\u20ac"},
        {"surrogate pair", "\xF0\x90\x80\x80", u"\U00010000"},
        {"stray continuation keeps the next letter", "\x80" "a", u"\ufffda"},
        {"truncated sequence keeps the quote after it", "\xE2\x82\"", u"\ufffd\""},
        {"overlong", "\xC0\xAF", u"\ufffd\ufffd"},
        {"encoded surrogate", "\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
        // The repaired text is valid UTF-8 saying the same thing.
        EXPECT_EQ(utf8ToUtf16(validUtf8(c.utf8)), c.utf16) << c.name;
        EXPECT_EQ(utf16ToUtf8(c.utf16), validUtf8(c.utf8)) << c.name;
    }
    // A low surrogate first and a high one last are both unpaired; each becomes EF BF BD and the
    // letter between survives.
    EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xDC00), u'a', char16_t(0xD800)}), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}

TEST(UtfText, NameBuffersAreCutAtACharacterBoundary) {
    // Five bytes of text and the terminator.
    char buffer[6];
    copyToNameBuffer("abc\xC3\xA9z", buffer, sizeof buffer);  // 6 bytes do not fit 5
    EXPECT_STREQ(buffer, "abc\xC3\xA9");
    copyToNameBuffer("abcd\xC3\xA9", buffer, sizeof buffer);  // the e-acute would be split
    EXPECT_STREQ(buffer, "abcd");
    // Shorter than what the buffer already holds, so without a new terminator it would still read
    // "abcd".
    copyToNameBuffer("ab", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ab");
}

TEST(UtfText, UnterminatedUtf16NamesAreNoticed) {
    const A_UTF16Char named[] = {'N', 'u', 'l', 'l', 0};
    // No zero within the four units passed; searching further would read beyond the array.
    const A_UTF16Char endless[] = {'N', 'u', 'l', 'l'};
    std::u16string out;
    EXPECT_TRUE(readUtf16Name(named, 5, &out));
    EXPECT_EQ(out, u"Null");
    EXPECT_FALSE(readUtf16Name(endless, 4, &out));
}

}  // namespace
}  // namespace hostsim
