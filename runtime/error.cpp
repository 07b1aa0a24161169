#include "error.h"

#include "number_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace runtime {

namespace {

constexpr std::size_t maxQuotedBytes = 40;

struct CodePointRange
{
    char32_t first;
    char32_t last;
};

// Unicode's format characters (category Cf, as of Unicode 15): invisible, yet they change how
// the text around them is shown, as the bidirectional overrides and isolates do.
constexpr std::array formatCharacters{
    CodePointRange{0xAD, 0xAD},       CodePointRange{0x600, 0x605},
    CodePointRange{0x61C, 0x61C},     CodePointRange{0x6DD, 0x6DD},
    CodePointRange{0x70F, 0x70F},     CodePointRange{0x890, 0x891},
    CodePointRange{0x8E2, 0x8E2},     CodePointRange{0x180E, 0x180E},
    CodePointRange{0x200B, 0x200F},   CodePointRange{0x202A, 0x202E},
    CodePointRange{0x2060, 0x2064},   CodePointRange{0x2066, 0x206F},
    CodePointRange{0xFEFF, 0xFEFF},   CodePointRange{0xFFF9, 0xFFFB},
    CodePointRange{0x110BD, 0x110BD}, CodePointRange{0x110CD, 0x110CD},
    CodePointRange{0x13430, 0x1343F}, CodePointRange{0x1BCA0, 0x1BCA3},
    CodePointRange{0x1D173, 0x1D17A}, CodePointRange{0xE0001, 0xE0001},
    CodePointRange{0xE0020, 0xE007F},
};

// Characters that show as a blank or as nothing at all, yet are none of the grammar's blanks (the
// space and the tab): the Unicode spaces (category Zs) but the plain space, the default ignorable
// ones that are no format character (variation selectors, fillers, the combining grapheme joiner,
// the unassigned ones among them), and the braille blank. Shown as themselves, " 5" with a no-break
// space would read as the accepted " 5".
constexpr std::array blankLookingCharacters{
    CodePointRange{0xA0, 0xA0},       CodePointRange{0x34F, 0x34F},
    CodePointRange{0x115F, 0x1160},   CodePointRange{0x1680, 0x1680},
    CodePointRange{0x17B4, 0x17B5},   CodePointRange{0x180B, 0x180F},
    CodePointRange{0x2000, 0x200A},   CodePointRange{0x202F, 0x202F},
    CodePointRange{0x205F, 0x205F},   CodePointRange{0x2065, 0x2065},
    CodePointRange{0x2800, 0x2800},   CodePointRange{0x3000, 0x3000},
    CodePointRange{0x3164, 0x3164},   CodePointRange{0xFE00, 0xFE0F},
    CodePointRange{0xFFA0, 0xFFA0},   CodePointRange{0xFFF0, 0xFFF8},
    CodePointRange{0xE0000, 0xE0FFF},
};

template <std::size_t size>
bool isIn(const std::array<CodePointRange, size> &ranges, char32_t c)
{
    const auto *range = std::lower_bound(ranges.begin(), ranges.end(), c,
                                         [](CodePointRange r, char32_t v) { return r.last < v; });
    return range != ranges.end() && range->first <= c;
}

// Characters that must not reach the message as themselves: controls (C0, DEL, C1), format
// characters, and the line and paragraph separators, all of which would move or hide the words
// around them, and the characters that look like blanks but are none.
bool needsEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029
           || isIn(formatCharacters, c) || isIn(blankLookingCharacters, c);
}

// One character decoded from the front of UTF-8 text; a byte that starts no valid sequence
// (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short) stands alone.
struct Decoded
{
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

Decoded decodeFront(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    const Decoded invalid{lead, 1, false};
    if (lead < 0x80U)
        return {lead, 1, true};
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        codePoint = lead & 0x1FU;
        smallest = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        codePoint = lead & 0x0FU;
        smallest = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        codePoint = lead & 0x07U;
        smallest = 0x10000;
    } else {
        return invalid;
    }
    if (text.size() < length)
        return invalid;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0U) != 0x80U)
            return invalid;
        codePoint = (codePoint << 6U) | (next & 0x3FU);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF
        || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return invalid;
    return {codePoint, length, true};
}

void appendHex(std::string &out, std::uint32_t value, int digits)
{
    constexpr std::string_view hex = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> static_cast<unsigned>(shift)) & 0xFU];
}

// A visible stand-in for a character the message must not show as itself: \t, \n and \r for
// the usual ones, \uXXXX (\UXXXXXXXX beyond the first plane) for every other, \xNN for a byte
// that is no UTF-8; the backslash and the quote are escaped too, so that no text can pass for an
// escape or end the quotation early.
void appendCharacter(std::string &out, std::string_view bytes, const Decoded &character)
{
    if (!character.valid) {
        out += "\\x";
        appendHex(out, character.codePoint, 2);
        return;
    }
    switch (character.codePoint) {
    case U'\t':
        out += "\\t";
        return;
    case U'\n':
        out += "\\n";
        return;
    case U'\r':
        out += "\\r";
        return;
    case U'\\':
        out += "\\\\";
        return;
    case U'"':
        out += "\\\"";
        return;
    default:
        break;
    }
    if (!needsEscape(character.codePoint)) {
        out += bytes.substr(0, character.length);
    } else if (character.codePoint <= 0xFFFF) {
        out += "\\u";
        appendHex(out, character.codePoint, 4);
    } else {
        out += "\\U";
        appendHex(out, character.codePoint, 8);
    }
}

} // namespace

Error::Error(ErrorKind kind, const std::string &message)
    : std::runtime_error(message)
    , m_kind(kind)
{
}

Error Error::typeMismatch(std::string_view text)
{
    return {ErrorKind::TypeMismatch,
            "Type mismatch: " + quoted(text)
                + " is not a number; a number is written like 100000, -2.5 or 1e5."};
}

Error Error::overflow(std::string_view detail)
{
    return {ErrorKind::Overflow, "Overflow: " + std::string(detail)};
}

std::string quoted(std::string_view text)
{
    const bool cut = text.size() > maxQuotedBytes;
    std::size_t budget = cut ? maxQuotedBytes : text.size();
    std::string out = "\"";
    while (!text.empty()) {
        const Decoded character = decodeFront(text);
        if (character.length > budget)
            break;
        appendCharacter(out, text, character);
        text.remove_prefix(character.length);
        budget -= character.length;
    }
    out += cut ? "\u2026\"" : "\"";
    return out;
}

Error Error::runNotStarted(std::string_view reason)
{
    return {
        ErrorKind::RunNotStarted,
        "The run could not start: " + std::string(reason)
            + ". The system is short of memory or threads; try again when it has more to spare."};
}

Error Error::tooLong(std::int64_t length, std::int64_t capacity)
{
    return {ErrorKind::TooLong, "Too long: the text would be " + numberToText(length)
                                    + " characters long; the field takes at most "
                                    + numberToText(capacity)
                                    + " characters, and keeps the text it had."};
}

Error Error::pasteUnread(std::string_view reason)
{
    return {ErrorKind::PasteUnread, "The paste could not be read: " + std::string(reason)
                                        + ". The field keeps the text it had; copy the text "
                                          "again and paste it."};
}

} // namespace runtime
