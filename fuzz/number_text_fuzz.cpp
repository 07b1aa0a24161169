// Checks runtime::textToNumber against its own reading of the number form, and its values against
// strtod_l in the "C" locale, which rounds correctly on glibc.
#include "runtime/error.h"
#include "runtime/number_text.h"

#include <array>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits], blanks already trimmed.
bool isNumber(std::string_view s)
{
    std::size_t i = 0;
    const auto skipSign = [&] {
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
    };
    const auto skipDigits = [&] {
        const std::size_t start = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        return i - start;
    };
    skipSign();
    std::size_t mantissaDigits = skipDigits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissaDigits += skipDigits();
    }
    if (mantissaDigits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        skipSign();
        if (skipDigits() == 0)
            return false;
    }
    return i == s.size();
}

// Strict UTF-8: no overlong forms, surrogates or code points beyond U+10FFFF.
bool isUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        // Sequence length, payload bits of the lead byte, and the least code point it may carry.
        std::size_t length = 1;
        char32_t point = lead;
        char32_t least = 0;
        if (lead >= 0xF0 && lead <= 0xF7) {
            length = 4;
            point = lead & 0x07U;
            least = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0FU;
            least = 0x800;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1FU;
            least = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        if (s.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0U) != 0x80U)
                return false;
            point = (point << 6) | (next & 0x3FU);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

struct Outcome
{
    std::optional<runtime::ErrorKind> error; // no value when the call returned one
    double value = 0.0;
    std::string message;
};

std::string describe(const Outcome &outcome)
{
    std::array<char, 96> text{};
    if (!outcome.error) {
        std::snprintf(text.data(), text.size(), "the value %a (bits 0x%016llx)", outcome.value,
                      static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(outcome.value)));
        return text.data();
    }
    const char *kind =
        *outcome.error == runtime::ErrorKind::Overflow ? "an overflow" : "a type mismatch";
    return std::string(kind) + (outcome.message.empty() ? "" : " \"" + outcome.message + "\"");
}

bool sameOutcome(const Outcome &a, const Outcome &b)
{
    if (a.error || b.error)
        return a.error == b.error;
    // Bit for bit, so that -0.0 and 0.0 differ.
    return std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
}

[[noreturn]] void fail(std::string_view input, const std::string &expected, const std::string &got)
{
    std::fputs("textToNumber(\"", stderr);
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            std::fprintf(stderr, "\\%c", c);
        else if (byte >= 0x20 && byte < 0x7F)
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02x", byte);
    }
    std::fprintf(stderr, "\")\n  expected %s\n  got %s\n", expected.c_str(), got.c_str());
    __builtin_trap();
}

// What strtod_l makes of a well-formed number: an overflow, or the correctly rounded value.
Outcome reference(std::string_view input, std::string_view number)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string copy(number);
    char *end = nullptr;
    errno = 0;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    // Stopping short means the matcher above accepted too much: a fault of this fuzzer.
    if (end != copy.c_str() + copy.size())
        fail(input, "strtod_l to read the whole number", "it stopped early");
    if (errno == ERANGE && std::fabs(value) == HUGE_VAL)
        return {runtime::ErrorKind::Overflow, 0.0, {}};
    return {std::nullopt, value, {}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string_view number = trimBlanks(input);
    const Outcome expected = isNumber(number) ? reference(input, number)
                                              : Outcome{runtime::ErrorKind::TypeMismatch, 0.0, {}};

    Outcome got;
    try {
        got.value = runtime::textToNumber(input);
    } catch (const runtime::Error &error) {
        got.error = error.kind();
        got.message = error.what();
    } catch (const std::exception &error) {
        fail(input, describe(expected), std::string("a foreign exception: ") + error.what());
    }

    if (!sameOutcome(got, expected))
        fail(input, describe(expected), describe(got));
    // The message quotes the input, so it may only be broken UTF-8 if the input was.
    if (got.error && isUtf8(input) && !isUtf8(got.message))
        fail(input, "a message in valid UTF-8", describe(got));
    return 0;
}
