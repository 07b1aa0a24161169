#pragma once
// Conversions between numbers and the texts the user types and reads. A number is written as
// optional blanks (spaces, tabs), an optional + or -, digits with an optional decimal point ('.',
// whatever the locale) and fraction, or a point and digits, then an optional exponent (e or E,
// optional sign, digits) and optional blanks. Nothing else is a number.

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The text's value. Raises a type mismatch for a text that is not a number, and an overflow for
// one beyond the range of a double. A value too small for a double becomes zero of its sign.
[[nodiscard]] double textToNumber(std::string_view text);

// Decimal digits, with a minus sign for negative values and nothing else.
[[nodiscard]] std::string numberToText(std::int64_t value);

} // namespace runtime
