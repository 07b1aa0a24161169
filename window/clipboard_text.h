#pragma once
// What a paste reads: the text of the clipboard or of the primary selection. A text longer than
// the field takes keeps only its length, which is all its refusal needs, so that a paste held
// during a run holds no memory for a huge text. A text offered but not given (no memory for it,
// or the program that copied it gone in the middle of the transfer) is unread, and refused with
// its reason rather than pasted as nothing.

#include <QClipboard>
#include <QString>

#include <functional>
#include <optional>

class QEvent;
class QMimeData;

struct PastedText
{
    QString text;
    qsizetype length = 0;
    // Why the text could not be read; empty when it was.
    QString unread;

    // The system's text of the mode, now.
    [[nodiscard]] static PastedText read(QClipboard::Mode mode);
};

// The mode a paste by this input reads, as Qt's line edit has it: the paste keys the clipboard
// (Ctrl+Shift+Insert on X11 the primary selection), a middle click's release the primary
// selection where the system has one; none for any other input.
[[nodiscard]] std::optional<QClipboard::Mode> pasteModeOf(const QEvent &input);

// Where PastedText::read takes the system's data from: the clipboard's, unless a test puts in
// its own (one that fails as the system can). An empty function puts the system's back.
using ClipboardData = std::function<const QMimeData *(QClipboard::Mode)>;
void setClipboardData(ClipboardData data);
