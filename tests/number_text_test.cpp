#include "runtime/error.h"
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using runtime::ErrorKind;

struct Accepted
{
    std::string text;
    double value;
};

TEST(TextToNumber, AcceptsPlainDecimalNumbers)
{
    const std::string zeros400(400, '0');
    const Accepted cases[] = {
        {"0", 0.0},
        {"100000", 100000.0},
        {"2147483647", 2147483647.0},
        {"007", 7.0},
        {"  42  ", 42.0},
        {"\t7\t", 7.0},
        {"+5", 5.0},
        {"-5", -5.0},
        {" +12 ", 12.0},
        {"2.5", 2.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.25", -0.25},
        {"1e5", 1e5},
        {"1E5", 1e5},
        {"1e+5", 1e5},
        {"2.5e-3", 2.5e-3},
        {"1" + zeros400 + "e-400", 1.0},
        {"0." + zeros400 + "1e700", 1e299},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        // Too small for a double: zero, as the nearest double.
        {"1e-400", 0.0},
        {"100000e-330", 0.0},
        {"1e-99999999999999999999", 0.0},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(runtime::textToNumber(text), value) << '"' << text << '"';
    EXPECT_TRUE(std::signbit(runtime::textToNumber("-1e-400")));
}

std::optional<ErrorKind> errorOf(const std::string &text)
{
    try {
        (void)runtime::textToNumber(text);
    } catch (const runtime::Error &error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(TextToNumber, RejectsEverythingElse)
{
    const std::pair<std::string, ErrorKind> cases[] = {
        {"", ErrorKind::TypeMismatch},
        {"   ", ErrorKind::TypeMismatch},
        {"abc", ErrorKind::TypeMismatch},
        {"12a", ErrorKind::TypeMismatch},
        {"1,000", ErrorKind::TypeMismatch},
        {"1 000", ErrorKind::TypeMismatch},
        {"- 5", ErrorKind::TypeMismatch},
        {"+-5", ErrorKind::TypeMismatch},
        {"--5", ErrorKind::TypeMismatch},
        {"+", ErrorKind::TypeMismatch},
        {"-", ErrorKind::TypeMismatch},
        {".", ErrorKind::TypeMismatch},
        {"1.2.3", ErrorKind::TypeMismatch},
        {"1e", ErrorKind::TypeMismatch},
        {"1e+", ErrorKind::TypeMismatch},
        {"e5", ErrorKind::TypeMismatch},
        {"1e5.5", ErrorKind::TypeMismatch},
        {"0x10", ErrorKind::TypeMismatch},
        {"inf", ErrorKind::TypeMismatch},
        {"-infinity", ErrorKind::TypeMismatch},
        {"nan", ErrorKind::TypeMismatch},
        {"\n5", ErrorKind::TypeMismatch},
        {std::string{'5', '\0', '1'}, ErrorKind::TypeMismatch},
        {"\u0661\u0662", ErrorKind::TypeMismatch}, // Arabic-Indic digits
        {"\uFF15", ErrorKind::TypeMismatch},       // fullwidth 5
        {"1e309", ErrorKind::Overflow},
        {"-1e309", ErrorKind::Overflow},
        {"0.1e310", ErrorKind::Overflow},
        {"1e99999999999999999999", ErrorKind::Overflow},
    };
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(errorOf(text), kind) << '"' << text << '"';
}

std::string messageOf(const std::string &text)
{
    try {
        (void)runtime::textToNumber(text);
    } catch (const runtime::Error &error) {
        return error.what();
    }
    return "no error";
}

std::string repeated(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(TextToNumber, MessagesQuoteTheTextAsTypedCutToAReadableLength)
{
    EXPECT_EQ(messageOf(" 12a "), "Type mismatch: \" 12a \" is not a number; a number is written "
                                  "like 100000, 2.5e3 or 1e5.");
    EXPECT_EQ(messageOf("1e400"), "Overflow: \"1e400\" is beyond the range of a number.");
    const std::string longNumber = "9" + std::string(59, '0') + "e300";
    EXPECT_EQ(messageOf(longNumber), "Overflow: \"" + longNumber.substr(0, 40)
                                         + "\u2026\" is beyond the range of a number.");
    // 100 two-byte characters: the cut must not split one.
    std::string longText;
    for (int i = 0; i < 100; ++i)
        longText += "\u00e4";
    EXPECT_EQ(runtime::quoted(longText), "\"" + longText.substr(0, 40) + "\u2026\"");
    EXPECT_EQ(runtime::quoted("x" + longText), "\"x" + longText.substr(0, 38) + "\u2026\"");
}

// What the message box would show of a pasted text: every character that would be invisible,
// move the text around it or end the line is an escape, nothing is dropped, and the cut at 40
// bytes counts the text's own bytes and never splits an escape.
TEST(Quoted, ShowsEveryCharacterVisiblyAndWhole)
{
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"100"s + '\0' + "5", R"("100\u00005")"},
        {"\u202E100", R"("\u202E100")"}, // right-to-left override
        {"1\u2066"
         "2\u2069",
         R"("1\u20662\u2069")"}, // isolate and its end
        {"1\u200B"
         "0\u200D",
         R"("1\u200B0\u200D")"}, // zero-width space and joiner
        {"\uFEFF"
         "5\u00AD",
         R"("\uFEFF5\u00AD")"}, // BOM, soft hyphen
        {"\U000E0041"
         "7",
         R"("\U000E00417")"}, // a tag character
        {"\t1\n2\r", R"("\t1\n2\r")"},
        {"\x1B[31m9", R"("\u001B[31m9")"}, // ESC
        {"\x7F", R"("\u007F")"},           // DEL
        {"\u0085"
         "1\u009F",
         R"("\u00851\u009F")"}, // C1 controls
        {"1\u2028"
         "2\u2029",
         R"("1\u20282\u2029")"},                                 // line and paragraph separators
        {R"(1\u202E")", R"("1\\u202E\"")"},                      // a typed escape and quote
        {"\x80\xC3(\xED\xA0\x80", R"("\x80\xC3(\xED\xA0\x80")"}, // no UTF-8
        // Blanks of other kinds than the space and the tab, which the grammar does not take.
        {"\u00A0"
         "5",
         R"("\u00A05")"}, // no-break space
        {"\u2007"
         "1\u202F"
         "2\u3000",
         R"("\u20071\u202F2\u3000")"}, // figure, narrow no-break and ideographic spaces
        {"\u1680"
         "3\u205F",
         R"("\u16803\u205F")"}, // ogham and mathematical spaces
        {"\u3164"
         "4\u2800",
         R"("\u31644\u2800")"}, // Hangul filler, braille blank
        {"6\uFE0F"
         "\u034F",
         R"("6\uFE0F\u034F")"}, // variation selector, combining grapheme joiner
        // Combining marks, which draw onto the character before them: the quote, or a digit.
        {"\u03015", R"("\u03015")"},         // an acute over the opening quote
        {"5\u20DD", R"("5\u20DD")"},         // an enclosing circle (Me)
        {"5\u0903", R"("5\u0903")"},         // a spacing mark (Mc), Devanagari's visarga
        {"5\U0001E8D0", R"("5\U0001E8D0")"}, // a nonspacing mark beyond the first plane
        // Thirty acutes on a 5: the cut after 40 bytes keeps 19 of them, each an escape.
        {"5" + repeated("\u0301", 30), R"("5)" + repeated(R"(\u0301)", 19) + "\u2026\""},
        // The plain space is the grammar's own blank, and is shown as it is.
        {" 7 ", "\" 7 \""},
        // Printable letters, digits and symbols of any script are shown as they are.
        {"\u00e4\u0661\uFF15 \U0001F600", "\"\u00e4\u0661\uFF15 \U0001F600\""},
        // The cut counts the text's 40 bytes: 39 digits, then a NUL, and the rest cut off.
        {std::string(39, '1') + '\0' + "99", '"' + std::string(39, '1') + R"(\u0000)" + "\u2026\""},
        // A three-byte override that would pass the 40th byte is cut whole.
        {std::string(38, '1') + "\u202E5", '"' + std::string(38, '1') + "\u2026\""},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(runtime::quoted(text), shown) << shown;
    // The message holds the whole quoted text: nothing ends it at a NUL.
    const std::string nul = "100"s + '\0' + "5";
    EXPECT_EQ(messageOf(nul), R"(Type mismatch: "100\u00005" is not a number; a number is )"
                              "written like 100000, 2.5e3 or 1e5.");
    // A no-break space before a digit does not read as the accepted blank.
    EXPECT_EQ(messageOf("\u00A0"
                        "5"),
              R"(Type mismatch: "\u00A05" is not a number; a number is written like 100000, )"
              "2.5e3 or 1e5.");
}

TEST(ErrorMessages, TooLongSaysHowLongTheTextWouldBeAndWhatTheFieldTakes)
{
    const runtime::Error error = runtime::Error::tooLong(104857601, 4096);
    EXPECT_EQ(error.kind(), ErrorKind::TooLong);
    EXPECT_STREQ(error.what(), "Too long: the text would be 104857601 characters long; the field "
                               "takes at most 4096 characters, and keeps the text it had.");
}

TEST(NumberToText, WritesPlainDecimalDigits)
{
    EXPECT_EQ(runtime::numberToText(0), "0");
    EXPECT_EQ(runtime::numberToText(50123), "50123");
    EXPECT_EQ(runtime::numberToText(2147483647), "2147483647");
    EXPECT_EQ(runtime::numberToText(std::numeric_limits<std::int64_t>::min()),
              "-9223372036854775808");
}

} // namespace
