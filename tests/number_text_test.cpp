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

TEST(TextToNumber, MessagesQuoteTheTextAsTypedCutToAReadableLength)
{
    EXPECT_EQ(messageOf(" 12a "), "Type mismatch: \" 12a \" is not a number; a number is written "
                                  "like 100000, -2.5 or 1e5.");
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

TEST(NumberToText, WritesPlainDecimalDigits)
{
    EXPECT_EQ(runtime::numberToText(0), "0");
    EXPECT_EQ(runtime::numberToText(50123), "50123");
    EXPECT_EQ(runtime::numberToText(2147483647), "2147483647");
    EXPECT_EQ(runtime::numberToText(std::numeric_limits<std::int64_t>::min()),
              "-9223372036854775808");
}

} // namespace
