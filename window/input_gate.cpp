#include "window/input_gate.h"

#include "window/held_event.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <optional>
#include <utility>

InputGate::InputGate(QWidget &form)
    : QObject(&form)
    , m_form(form)
{
    // The form's window is made when it is first shown, and can be made anew later (a move to a
    // screen of another display does it): the form's events tell.
    m_form.installEventFilter(this);
}

InputGate *InputGate::of(const QWidget &widget)
{
    return widget.window()->findChild<InputGate *>(QString(), Qt::FindDirectChildrenOnly);
}

void InputGate::close()
{
    // The event loop ends at the end of its pass, which may hold more of the queue's steps.
    m_closed = true;
    m_steps.clear();
}

void InputGate::hold()
{
    m_holding = true;
    // A menu of the form's still open would take the keys past the hold, as the window system
    // gives them to it: it closes, as a click elsewhere would close it.
    while (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
    // The input method asks again whether the focus takes its text, which it now does.
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void InputGate::release()
{
    m_holding = false;
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    scheduleNext();
}

bool InputGate::admit(const std::function<void()> &act)
{
    if (m_closed)
        return false;
    if (m_current != nullptr)
        return true;
    if (boxOpen())
        return false;
    if (!waiting())
        return true;
    m_steps.emplace_back(false, act);
    return false;
}

void InputGate::submit(std::function<void()> act, Road road)
{
    if (m_closed || (boxOpen() && m_current == nullptr))
        return;
    // Meeting a box at its turn, an edit goes nowhere, as the keys that would make it go to the
    // box; a press waits for the box's answer, as a click does.
    Step step{road == Road::Edit, [this, act = std::move(act)] {
                  if (!boxOpen())
                      act();
              }};
    if (waiting() || m_current != nullptr) {
        m_steps.push_back(std::move(step));
        return;
    }
    if (road == Road::Edit) {
        deliver(step);
        return;
    }
    // A press can end the program or start a run: from the event loop, once the caller (a
    // screen reader waiting for its answer) has it.
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(step)]() mutable {
            if (boxOpen())
                return;
            if (waiting())
                m_steps.push_back(std::move(step));
            else
                deliver(step);
        },
        Qt::QueuedConnection);
}

void InputGate::report(std::function<void()> show)
{
    Step step{false, std::move(show)};
    if (m_current != nullptr) {
        enqueue(std::move(step));
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(step)]() mutable {
            if (waiting() || boxOpen()) {
                m_steps.push_back(std::move(step));
                scheduleNext();
            } else {
                deliver(step);
            }
        },
        Qt::QueuedConnection);
}

PastedText InputGate::pastedText(QClipboard::Mode mode) const
{
    if (m_current != nullptr && m_current->paste && m_current->pasteMode == mode)
        return *m_current->paste;
    return PastedText::read(mode);
}

bool InputGate::waiting() const
{
    return m_holding || m_closed || !m_steps.empty();
}

bool InputGate::boxOpen() const
{
    const QWindow *modal = QGuiApplication::modalWindow();
    return modal != nullptr && modal != m_form.windowHandle();
}

void InputGate::watchWindow()
{
    // An input method sends its text to the focus widget, not through the window. (A filter put
    // in twice is there once.) Other windows, as a message box, are not held.
    const QList<QWidget *> widgets = m_form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *widget : widgets) {
        if (!widget->isWindow())
            widget->installEventFilter(this);
    }
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = m_form.windowHandle();
    if (m_window)
        m_window->installEventFilter(this);
}

QObject *InputGate::keyboardFocus() const
{
    if (QWidget *menu = QApplication::activePopupWidget())
        return menu->focusWidget() != nullptr ? menu->focusWidget() : menu;
    QWindow *modal = QGuiApplication::modalWindow();
    QWindow *window = modal != nullptr ? modal : m_window.data();
    return window != nullptr ? window->focusObject() : nullptr;
}

void InputGate::scheduleNext()
{
    if (m_scheduled || m_steps.empty())
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &InputGate::deliverNext, Qt::QueuedConnection);
}

void InputGate::deliverNext()
{
    m_scheduled = false;
    if (m_holding || m_closed || m_steps.empty())
        return;
    // The rest waits for the box's answer, which the window's unblocking tells, and for the
    // keyboard that the box took, which the form's activation tells.
    if (boxOpen() ? !m_steps.front().forKeyboard : m_awaitingKeyboard)
        return;
    const Step step = std::move(m_steps.front());
    m_steps.pop_front();
    scheduleNext();
    // The form as the user would see it at the input's turn, drawn anew since the step before:
    // a click lands on the character it would land on then (a field's text is laid out as it is
    // painted).
    QCoreApplication::sendPostedEvents(&m_form, QEvent::UpdateRequest);
    deliver(step);
    // A click goes on whole, from its press to its release, in this pass: a change of focus that
    // the window system delivers in between (a desktop activating a window late) would take the
    // button's press away, and the click with it.
    for (bool clicking = step.held == QEvent::MouseButtonPress;
         clicking && !m_steps.empty() && !m_holding && !m_closed && !boxOpen();) {
        const QEvent::Type next = m_steps.front().held;
        if (next != QEvent::MouseButtonDblClick && next != QEvent::MouseButtonRelease)
            break;
        clicking = next != QEvent::MouseButtonRelease;
        const Step part = std::move(m_steps.front());
        m_steps.pop_front();
        deliver(part);
    }
}

void InputGate::deliver(const Step &step)
{
    const Step *outer = std::exchange(m_current, &step);
    const std::size_t outerCaused = std::exchange(m_caused, 0);
    step.act();
    m_current = outer;
    m_caused = outerCaused;
}

void InputGate::enqueue(Step step)
{
    const auto at = m_steps.begin() + static_cast<std::ptrdiff_t>(m_caused++);
    m_steps.insert(at, std::move(step));
    scheduleNext();
}

bool InputGate::holdWindowInput(QEvent &event)
{
    // Accepted, a shortcut override keeps the shortcut map out: the key comes through as a key,
    // waits with the rest, and is read by the widgets after the wait.
    if (event.type() == QEvent::ShortcutOverride) {
        event.accept();
        return true;
    }
    HeldEvent held = holdEvent(event);
    if (!held)
        return false;
    // The menu key's request goes where keys go.
    const QEvent::Type type = event.type();
    const bool menuKey =
        type == QEvent::ContextMenu
        && static_cast<QContextMenuEvent &>(event).reason() == QContextMenuEvent::Keyboard;
    const bool forKeyboard = menuKey || type == QEvent::KeyPress || type == QEvent::KeyRelease;
    Step step{forKeyboard, [this, forKeyboard, menuKey, held = std::move(held)] {
                  const std::unique_ptr<QEvent> copy = held();
                  QObject *receiver = m_window.data();
                  if (menuKey)
                      receiver = keyboardFocus();
                  else if (QWindow *modal = QGuiApplication::modalWindow(); forKeyboard && modal)
                      receiver = modal;
                  if (receiver != nullptr)
                      QCoreApplication::sendEvent(receiver, copy.get());
              }};
    step.held = type;
    // A paste reads its text now: at its turn the clipboard may hold another, or nothing once
    // the program that owned it is gone. Only a paste: other input leaves the clipboard alone.
    if (const std::optional<QClipboard::Mode> mode = pasteModeOf(event)) {
        step.paste = std::make_shared<const PastedText>(PastedText::read(*mode));
        step.pasteMode = *mode;
    }
    m_steps.push_back(std::move(step));
    return true;
}

bool InputGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_form && m_form.windowHandle() != m_window)
        watchWindow();
    if (watched == m_window && event->type() == QEvent::WindowUnblocked) {
        // The form asks for the keyboard back, as a window manager gives it, for a display with
        // none.
        if (m_awaitingKeyboard)
            m_form.activateWindow();
        scheduleNext();
        return false;
    }
    // A box that takes the keyboard from the form gives it back once answered, as the desktop
    // activates the form again: held input goes on then, to the form as it is when active.
    if (watched == &m_form && event->type() == QEvent::WindowDeactivate && boxOpen())
        m_awaitingKeyboard = true;
    if (watched == &m_form && event->type() == QEvent::WindowActivate) {
        m_awaitingKeyboard = false;
        scheduleNext();
        return false;
    }
    if (m_current != nullptr || !waiting())
        return false;
    if (watched == m_window)
        return holdWindowInput(*event);
    switch (event->type()) {
    case QEvent::InputMethod: {
        std::shared_ptr<const QEvent> text(event->clone());
        // To where keys go at its turn: a menu that is open then, or the focus of a box that
        // is, or else the form's, whether or not the desktop has given the form back its
        // activation by then.
        m_steps.emplace_back(true, [this, text] {
            const std::unique_ptr<QEvent> copy(text->clone());
            if (QObject *focus = keyboardFocus())
                QCoreApplication::sendEvent(focus, copy.get());
        });
        return true;
    }
    case QEvent::InputMethodQuery: {
        // Whatever the waiting clicks will focus, the input method composes its text now, as it
        // would for a field: the text then goes to the focus of its turn.
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        if ((query->queries() & Qt::ImEnabled) == 0)
            return false;
        watched->event(event);
        query->setValue(Qt::ImEnabled, true);
        return true;
    }
    default:
        return false;
    }
}
