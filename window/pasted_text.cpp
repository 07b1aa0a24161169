#include "window/pasted_text.h"

#include "window/field_guard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

namespace {

// The pastes of the input that goes on now; one at a time, on the window's thread.
const HeldPastes *replayed = nullptr;

std::size_t slot(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? 1 : 0;
}

bool supportsSelection()
{
    return QGuiApplication::clipboard()->supportsSelection();
}

} // namespace

PastedText PastedText::read(QClipboard::Mode mode)
{
    QString text = QGuiApplication::clipboard()->text(mode);
    const qsizetype length = text.size();
    if (length > fieldCapacity)
        text.clear();
    return {text, length};
}

// The mode of the paste that a key makes in the field, as Qt's line edit reads it: the paste
// keys take the clipboard, but Ctrl+Shift+Insert on X11, which takes the primary selection.
HeldPastes HeldPastes::readFor(const QEvent &input)
{
    HeldPastes pastes;
    const auto hold = [&pastes](QClipboard::Mode mode) {
        pastes.m_texts.at(slot(mode)) = PastedText::read(mode);
    };
    switch (input.type()) {
    case QEvent::KeyPress: {
        const auto &key = static_cast<const QKeyEvent &>(input);
        if (key.matches(QKeySequence::Paste)) {
            const bool selection = supportsSelection() && key.key() == Qt::Key_Insert
                                   && key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
            hold(selection ? QClipboard::Selection : QClipboard::Clipboard);
        } else if (key.key() == Qt::Key_Menu) {
            hold(QClipboard::Clipboard);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto &mouse = static_cast<const QMouseEvent &>(input);
        // A middle click pastes the selection at its release; the right button opens the context
        // menu, at its press or its release as the platform has it, and the menu's Paste comes
        // from the clipboard as it was then.
        if (mouse.button() == Qt::MiddleButton && input.type() == QEvent::MouseButtonRelease
            && supportsSelection())
            hold(QClipboard::Selection);
        else if (mouse.button() == Qt::RightButton)
            hold(QClipboard::Clipboard);
        break;
    }
    case QEvent::ContextMenu:
        hold(QClipboard::Clipboard);
        break;
    default:
        break;
    }
    return pastes;
}

ReplayedPastes::ReplayedPastes(const HeldPastes &pastes)
    : m_outer(replayed)
{
    replayed = &pastes;
}

ReplayedPastes::~ReplayedPastes()
{
    replayed = m_outer;
}

std::optional<PastedText> ReplayedPastes::held(QClipboard::Mode mode)
{
    if (replayed == nullptr)
        return std::nullopt;
    return replayed->m_texts.at(slot(mode));
}

PastedText pastedText(QClipboard::Mode mode)
{
    if (std::optional<PastedText> text = ReplayedPastes::held(mode))
        return *std::move(text);
    return PastedText::read(mode);
}
