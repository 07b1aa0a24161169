#pragma once
// The program's one error type. A routine that meets bad input raises it with the kind of error
// and a message for the user; the window's error handler is the only place that catches it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace runtime {

enum class ErrorKind {
    TypeMismatch,  // a text that should be a number is not one
    Overflow,      // a number beyond what the value or counter that takes it can hold
    RunNotStarted, // the system refused what a run needs to start (a thread, memory)
    TooLong,       // a text longer than the control that would take it holds
    PasteUnread,   // a paste whose text the system could not give
};

class Error : public std::runtime_error
{
public:
    Error(ErrorKind kind, const std::string &message);

    [[nodiscard]] ErrorKind kind() const noexcept { return m_kind; }

    // "Type mismatch: "<text>" is not a number; ..." with the text cut to a readable length.
    [[nodiscard]] static Error typeMismatch(std::string_view text);
    // "Overflow: <detail>"; the detail is a sentence saying what was too large for what.
    [[nodiscard]] static Error overflow(std::string_view detail);

    // "The run could not start: <reason>. ..." with the system's reason, and what to do about it.
    [[nodiscard]] static Error runNotStarted(std::string_view reason);

    // "Too long: the text would be <length> characters long; ..." with what the field takes.
    [[nodiscard]] static Error tooLong(std::int64_t length, std::int64_t capacity);

    // "The paste could not be read: <reason>. ..." and that the field keeps its text.
    [[nodiscard]] static Error pasteUnread(std::string_view reason);

private:
    ErrorKind m_kind;
};

// The text in double quotes, whole up to its 40th byte, NULs included, and cut at a character
// boundary after that, so that a pasted novel stays readable in a message box. Controls, format
// characters (bidirectional overrides, zero-width ones, the BOM), line separators, the characters
// that look like blanks but are none of the space and the tab (the no-break space, the other
// Unicode spaces, fillers, variation selectors), the backslash, the quote and bytes that are no
// UTF-8 are written as escapes such as \u202E, \u00A0, \t or \x80, so that the text can neither
// hide nor reorder the words of the message around it, nor pass for one the field takes.
[[nodiscard]] std::string quoted(std::string_view text);

} // namespace runtime
