#pragma once
// Holds the user's input to one window while the window is busy, and then lets it go on, in the
// order it came, as if it had come just then. It holds what reaches the window from the window
// system (the pointer, keys, the wheel, touch and tablets as the clicks Qt makes of them, drops),
// the text an input method sends the window's widgets, and the actions the window's own code
// defers to it (those of assistive technology, which reach the widgets without the window). What
// held input may paste (a paste key, a middle click, what opens a menu with Paste) is read from
// the clipboard when it comes, and pasted at its turn; a window made anew is followed.

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class QEvent;
class QWidget;
class QWindow;

class InputHold : public QObject
{
public:
    // Holds the input of form, a top-level widget, and of its widgets.
    explicit InputHold(QWidget &form);

    // From now on, input waits.
    void hold();
    // The held input goes on, each step from the event loop, behind any that is still going on.
    // Input meant for the window waits while a modal window (an error's box) blocks it, and then
    // goes on; keys, as they would, reach that modal window.
    void release();

    // Whether input that comes now would wait: while held, and while held input still goes on.
    [[nodiscard]] bool waiting() const;
    // Does the action at its turn when input waits, and returns true; otherwise returns false at
    // once, for the caller to act.
    bool defer(std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Step
    {
        // Keys and input-method text go to the window that has the keyboard when they go on.
        bool forKeyboard;
        std::function<void()> deliver;
    };

    void watchWindow();
    void scheduleNext();
    void deliverNext();

    QWidget &m_form;
    QPointer<QWindow> m_window;
    std::deque<Step> m_steps;
    bool m_holding = false;
    bool m_scheduled = false;
    // The number of steps being delivered: what they cause goes through, however deep.
    int m_delivering = 0;
};
