#pragma once
// Every way text reaches the iterations field: keys, pastes (the paste keys, the context menu's
// Paste, a middle click's primary selection), drops, an input method's text, and the edits of
// assistive technology, which ask takes() first. The field takes at most fieldCapacity
// characters; a text it cannot take whole is refused with a message that says how long it would
// be, and a paste whose text cannot be read with one that says why: nothing is cut or lost
// silently, and the field keeps its text and its selection.

#include "window/clipboard_text.h"
#include "window/field_capacity.h"

#include <QObject>
#include <QValidator>

#include <functional>

class QContextMenuEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;

namespace runtime {
class Error;
}

class FieldGuard : public QObject
{
    Q_OBJECT

public:
    // What a paste of the mode takes now.
    using PasteSource = std::function<PastedText(QClipboard::Mode)>;

    // Guards the field, whose child it becomes; refused is told each refusal, as the error to
    // show, and pasted gives what the paste keys and the middle click paste.
    FieldGuard(QLineEdit &field, std::function<void(const runtime::Error &)> refused,
               PasteSource pasted);

    // The guard of a field, or none.
    [[nodiscard]] static FieldGuard *of(const QLineEdit &field);

    // Whether the field takes a text of the length; if not, the refusal is told, and false given.
    bool takes(qsizetype length);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The last word on every edit Qt makes itself: an edit past the capacity is undone. It only
    // tells: Qt asks it at will, for text the program sets as for edits it would undo.
    class Capacity : public QValidator
    {
    public:
        State validate(QString &input, int &position) const override;
    };

    [[nodiscard]] qsizetype lengthWith(qsizetype inserted) const;
    // As Qt's paste: the text in place of the selection, nothing for an empty text and none.
    void paste(const PastedText &pasted);
    bool refusesKey(const QKeyEvent &key);
    void showContextMenu(const QContextMenuEvent &event);
    bool handleDrag(QDropEvent &drag);
    bool takesInputMethodText(const QInputMethodEvent &input);

    QLineEdit &m_field;
    std::function<void(const runtime::Error &)> m_refused;
    PasteSource m_pasted;
    Capacity m_capacity;
};
