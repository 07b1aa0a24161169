#include "error.h"

namespace runtime {

namespace {

constexpr std::size_t maxQuotedBytes = 40;

bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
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
    if (text.size() <= maxQuotedBytes)
        return '"' + std::string(text) + '"';
    std::size_t cut = maxQuotedBytes;
    while (cut > 0 && isUtf8Continuation(text[cut]))
        --cut;
    return '"' + std::string(text.substr(0, cut)) + "\u2026\"";
}

Error Error::runNotStarted(std::string_view reason)
{
    return {ErrorKind::RunNotStarted, "The run could not start: " + std::string(reason)};
}

} // namespace runtime
