#include "number_text.h"

#include "error.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace runtime {

namespace {

constexpr std::string_view blanks = " \t";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Whether a well-formed unsigned number that from_chars found out of range is too large (rather
// than too small) for a double: the sign of the decimal exponent of its leading digit decides.
bool isTooLarge(std::string_view number)
{
    // Far beyond any double's exponent, yet small enough that adding a digit count cannot wrap.
    constexpr long long exponentCap = 1LL << 53;
    long long exponent = 0;
    const auto e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        if (digits.front() == '+')
            digits.remove_prefix(1);
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        if (ec == std::errc::result_out_of_range)
            exponent = digits.front() == '-' ? -exponentCap : exponentCap;
        exponent = std::clamp(exponent, -exponentCap, exponentCap);
    }
    const std::string_view mantissa = number.substr(0, e);
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const auto leading = whole.find_first_not_of('0');
    if (leading != std::string_view::npos)
        return exponent + static_cast<long long>(whole.size() - leading - 1) > 0;
    // Out of range with no significant digit before the point: the first one comes after it.
    const std::string_view fraction = mantissa.substr(point + 1);
    return exponent - static_cast<long long>(fraction.find_first_not_of('0') + 1) > 0;
}

} // namespace

double textToNumber(std::string_view text)
{
    const std::string_view number = trimBlanks(text);
    // from_chars takes no plus sign but does take inf and nan: look past the sign first so that
    // only digits or a point can start what it parses.
    const bool hasSign = !number.empty() && (number.front() == '+' || number.front() == '-');
    const std::string_view unsignedPart = number.substr(hasSign ? 1 : 0);
    if (unsignedPart.empty() || !(isDigit(unsignedPart.front()) || unsignedPart.front() == '.'))
        throw Error::typeMismatch(text);
    const bool negative = number.front() == '-';
    const std::string_view parsed = negative ? number : unsignedPart;

    double value = 0.0;
    const char *end = parsed.data() + parsed.size();
    const auto [stop, ec] = std::from_chars(parsed.data(), end, value);
    if (ec == std::errc::invalid_argument || stop != end)
        throw Error::typeMismatch(text);
    if (ec == std::errc::result_out_of_range) {
        if (isTooLarge(unsignedPart))
            throw Error::overflow(quoted(text) + " is beyond the range of a number.");
        return negative ? -0.0 : 0.0;
    }
    return value;
}

std::string numberToText(std::int64_t value)
{
    std::array<char, std::numeric_limits<std::int64_t>::digits10 + 2> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), end};
}

} // namespace runtime
