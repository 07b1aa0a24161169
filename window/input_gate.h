#pragma once
// The one place that decides, for every input to the form, whether it takes effect now, waits its
// turn, or is blocked, from the form's state:
// - idle: input takes effect as it comes;
// - a run going, or input held during one still going on after it: input waits in one queue, in
//   the order it came, and goes on after the run, a step each pass of the event loop, as if it
//   had come just then;
// - a message box open over the form, modal: keys go to the box, and the rest is blocked, by the
//   window system for what comes through the window and here for what comes by other roads. Held
//   input that meets the box at its turn gets the same, but that what a key would not reach
//   waits for the box's answer, as a click held for later does; and where the box took the
//   keyboard from the form, until the desktop has given it back.
// The roads: what the window system delivers to the form's window (held as copies, see
// held_event.h), the text an input method sends the form's widgets, and what the program does
// on the user's behalf (assistive technology's presses and edits) or says to them (a refusal's
// message).

#include "window/clipboard_text.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

class QWidget;
class QWindow;

class InputGate : public QObject
{
    Q_OBJECT

public:
    // What an act of assistive technology stands for: a press, which a click would make, or an
    // edit or a move of the text cursor, which keys would.
    enum class Road { Press, Edit };

    // The gate of form, a top-level widget, whose child it becomes.
    explicit InputGate(QWidget &form);

    // The gate of the form that the widget is on, if it has one.
    [[nodiscard]] static InputGate *of(const QWidget &widget);

    // The program ends: no input takes effect any more, held or new.
    void close();
    // A run starts: from now on input waits.
    void hold();
    // The run is over: the held input goes on.
    void release();

    // Whether an act of the form's own handlers, coming now, takes effect at once: true for the
    // caller to do it; else it waits its turn, done by the gate then, or is blocked by a box.
    bool admit(const std::function<void()> &act);
    // An act on the user's behalf that comes by a road of its own (the accessibility bus): at
    // once when the form is idle (a press from the event loop, once its caller, which waits for
    // an answer, has it), at its turn when input waits; behind a box, as the road has it.
    void submit(std::function<void()> act, Road road);
    // A message to the user (a refusal's box): next, after what the input going on now does, at
    // its turn among held input, or after the box that is open; never lost, never a second box.
    void report(std::function<void()> show);

    // The text a paste of the mode takes now: that read with the held input going on now, when
    // it came; else the system's.
    [[nodiscard]] PastedText pastedText(QClipboard::Mode mode) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Step
    {
        Step(bool keyboard, std::function<void()> action)
            : forKeyboard(keyboard)
            , act(std::move(action))
        {
        }

        // Keys, input-method text and edits are taken by a box that is open at their turn.
        bool forKeyboard;
        std::function<void()> act;
        // The kind of window-system event it holds, if it holds one.
        QEvent::Type held = QEvent::None;
        // What a paste among them read when it came, if one is.
        std::shared_ptr<const PastedText> paste;
        QClipboard::Mode pasteMode = QClipboard::Clipboard;
    };

    [[nodiscard]] bool waiting() const;
    [[nodiscard]] bool boxOpen() const;
    // Where keys go now: an open menu, the focus of an open box, or else the form's focus.
    [[nodiscard]] QObject *keyboardFocus() const;
    void watchWindow();
    void scheduleNext();
    void deliverNext();
    void deliver(const Step &step);
    // Queues the step: next if the step going on now caused it, else last.
    void enqueue(Step step);
    bool holdWindowInput(QEvent &event);

    QWidget &m_form;
    QPointer<QWindow> m_window;
    std::deque<Step> m_steps;
    bool m_holding = false;
    bool m_closed = false;
    bool m_scheduled = false;
    // A box took the keyboard from the form, which has not had it back since.
    bool m_awaitingKeyboard = false;
    // The step going on now, and how many steps it has caused, which go before the rest.
    const Step *m_current = nullptr;
    std::size_t m_caused = 0;
};
