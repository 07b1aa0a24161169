#pragma once
// Every way text reaches the iterations field: keys, pastes (the paste keys, the context menu's
// Paste, a middle click's primary selection), drops, an input method's text, and what assistive
// technology writes. The field takes at most fieldCapacity characters, and a text it cannot take
// whole is refused with a message that says how long it would be; nothing is cut silently. A
// paste takes its text as pastedText() gives it, so that a held paste keeps what it pasted.

#include <QObject>
#include <QString>
#include <QValidator>

#include <functional>

class QContextMenuEvent;
class QDropEvent;
class QInputMethodEvent;
class QLineEdit;
struct PastedText;

// Each repaint of a line edit lays out its whole text: beyond a few thousand characters the
// window spends its idle time on that, and its answers to the desktop come late. A number of
// iterations needs a few dozen at most.
constexpr qsizetype fieldCapacity = 4096;

class FieldGuard : public QObject
{
    Q_OBJECT

public:
    // Guards the field, whose child it becomes; refused is told the length a refused text would
    // have given the field, and shows the error from the event loop.
    FieldGuard(QLineEdit &field, std::function<void(qsizetype)> refused);

    // The guard of a field, or none.
    [[nodiscard]] static FieldGuard *of(const QLineEdit &field);

    // Whether the field takes a text of the length; if not, the refusal is told, and false given.
    bool takes(qsizetype length);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The last word on every edit Qt makes itself: an edit past the capacity is undone.
    class Capacity : public QValidator
    {
    public:
        explicit Capacity(FieldGuard &guard);
        State validate(QString &input, int &position) const override;

    private:
        FieldGuard &m_guard;
    };

    [[nodiscard]] qsizetype selectedLength() const;
    // As Qt's paste: the text in place of the selection, nothing for an empty text and none.
    void paste(const PastedText &pasted);
    void showContextMenu(const QContextMenuEvent &event);
    bool takesDrop(const QDropEvent &drop);
    bool takesInputMethodText(const QInputMethodEvent &input);

    QLineEdit &m_field;
    std::function<void(qsizetype)> m_refused;
    Capacity m_capacity{*this};
};
