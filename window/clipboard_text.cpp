/*
 * Maps an input event to the clipboard mode it pastes from, and a mode to the text to paste. The
 * data comes from one replaceable source shared by the process, or from Qt's clipboard while that
 * source is empty.
 */
#include "window/clipboard_text.h"

#include "window/field_capacity.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>

#include <new>
#include <utility>

namespace {

ClipboardData &clipboardData()
{
    // Built empty at the first call, so reads use the system's clipboard until setClipboardData
    // puts in a function.
    static ClipboardData data;
    return data;
}

bool supportsSelection()
{
    return QGuiApplication::clipboard()->supportsSelection();
}

} // namespace

void setClipboardData(ClipboardData data)
{
    clipboardData() = std::move(data);
}

PastedText PastedText::read(QClipboard::Mode mode)
{
    try {
        const QMimeData *data =
            clipboardData() ? clipboardData()(mode) : QGuiApplication::clipboard()->mimeData(mode);
        // Having no text is no failure: unread stays empty and length 0.
        if (data == nullptr || !data->hasText())
            return {};
        QString text = data->text();
        // The owner named a text among its formats, and then gave none.
        if (text.isEmpty())
            return {{}, 0, QStringLiteral("the program it was copied from did not give it")};
        // Taken before the clearing below: 5000 characters give an empty text with length 5000,
        // which FieldGuard::takes refuses against 4096.
        const qsizetype length = text.size();
        if (length > fieldCapacity)
            text.clear();
        return {std::move(text), length, {}};
    } catch (const std::bad_alloc &) {
        return {{}, 0, QStringLiteral("there is not enough memory for it")};
    }
}

std::optional<QClipboard::Mode> pasteModeOf(const QEvent &input)
{
    if (input.type() == QEvent::KeyPress) {
        const auto &key = static_cast<const QKeyEvent &>(input);
        if (!key.matches(QKeySequence::Paste))
            return std::nullopt;
        // Without a primary selection, a matching Ctrl+Shift+Insert falls back to the clipboard.
        const bool selection = supportsSelection() && key.key() == Qt::Key_Insert
                               && key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        return selection ? QClipboard::Selection : QClipboard::Clipboard;
    }
    // The type is tested first because the static_cast checks nothing.
    if (input.type() == QEvent::MouseButtonRelease
        && static_cast<const QMouseEvent &>(input).button() == Qt::MiddleButton
        && supportsSelection())
        return QClipboard::Selection;
    return std::nullopt;
}
