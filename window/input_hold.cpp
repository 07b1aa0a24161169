#include "window/input_hold.h"

#include "window/pasted_text.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>

namespace {

// Makes an input event anew, as it was when it came.
using EventMaker = std::function<std::unique_ptr<QEvent>()>;

template <class Event>
std::unique_ptr<QEvent> made(std::unique_ptr<Event> event)
{
    return std::unique_ptr<QEvent>(std::move(event));
}

// A drop's data lives as long as its drag: the copy lives as long as the events that carry it.
std::shared_ptr<const QMimeData> copyOf(const QMimeData *data)
{
    auto copy = std::make_shared<QMimeData>();
    if (data != nullptr) {
        const QStringList formats = data->formats();
        for (const QString &format : formats)
            copy->setData(format, data->data(format));
    }
    return copy;
}

// The maker of a copy of an input event that reached the window, to deliver later, or none
// for every other event. Pointer events keep their values and are made only at delivery: in
// Qt 6 the events of one device share its points, which each later event changes. Touch and
// tablets get none: the widgets take neither, and Qt makes the clicks they give of them, which
// come through the window and are held as those.
EventMaker copyForLater(QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto &mouse = static_cast<const QMouseEvent &>(event);
        return [type = mouse.type(), position = mouse.position(), scene = mouse.scenePosition(),
                global = mouse.globalPosition(), button = mouse.button(), buttons = mouse.buttons(),
                modifiers = mouse.modifiers(), device = mouse.pointingDevice(),
                timestamp = mouse.timestamp()] {
            auto copy = std::make_unique<QMouseEvent>(type, position, scene, global, button,
                                                      buttons, modifiers, device);
            copy->setTimestamp(timestamp);
            return made(std::move(copy));
        };
    }
    case QEvent::Wheel: {
        const auto &wheel = static_cast<const QWheelEvent &>(event);
        return [position = wheel.position(), global = wheel.globalPosition(),
                pixels = wheel.pixelDelta(), angle = wheel.angleDelta(), buttons = wheel.buttons(),
                modifiers = wheel.modifiers(), phase = wheel.phase(), inverted = wheel.inverted(),
                source = wheel.source(), device = wheel.pointingDevice(),
                timestamp = wheel.timestamp()] {
            auto copy = std::make_unique<QWheelEvent>(position, global, pixels, angle, buttons,
                                                      modifiers, phase, inverted, source, device);
            copy->setTimestamp(timestamp);
            return made(std::move(copy));
        };
    }
    // The pointer's entry and its exit both wait, so that what it hovers is right afterwards.
    case QEvent::Enter: {
        const auto &enter = static_cast<const QEnterEvent &>(event);
        return [position = enter.position(), scene = enter.scenePosition(),
                global = enter.globalPosition(), device = enter.pointingDevice()] {
            return made(std::make_unique<QEnterEvent>(position, scene, global, device));
        };
    }
    case QEvent::Leave:
        return [] { return std::make_unique<QEvent>(QEvent::Leave); };
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu: {
        std::shared_ptr<const QEvent> input(event.clone());
        return [input] { return std::unique_ptr<QEvent>(input->clone()); };
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto &drop = static_cast<QDropEvent &>(event);
        // The source hears that the drop is taken, as a copy, so that it keeps what it gave
        // whatever the widget makes of it after the wait.
        if ((drop.possibleActions() & Qt::CopyAction) != 0) {
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
        }
        return [type = drop.type(), position = drop.position(), actions = drop.possibleActions(),
                data = copyOf(drop.mimeData()), buttons = drop.buttons(),
                modifiers = drop.modifiers()]() -> std::unique_ptr<QEvent> {
            if (type == QEvent::DragEnter)
                return made(std::make_unique<QDragEnterEvent>(position.toPoint(), actions,
                                                              data.get(), buttons, modifiers));
            if (type == QEvent::DragMove)
                return made(std::make_unique<QDragMoveEvent>(position.toPoint(), actions,
                                                             data.get(), buttons, modifiers));
            return made(
                std::make_unique<QDropEvent>(position, actions, data.get(), buttons, modifiers));
        };
    }
    case QEvent::DragLeave:
        return [] { return made(std::make_unique<QDragLeaveEvent>()); };
    default:
        return {};
    }
}

// Delivers an event made anew for a step; a receiver gone meanwhile gets nothing.
void replay(QObject *receiver, QEvent &event)
{
    if (receiver != nullptr)
        QCoreApplication::sendEvent(receiver, &event);
}

bool isKeyboardInput(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease;
}

} // namespace

InputHold::InputHold(QWidget &form)
    : m_form(form)
{
}

void InputHold::hold()
{
    watchWindow();
    m_holding = true;
    // The input method asks again whether the focus takes its text, which it now does.
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void InputHold::release()
{
    m_holding = false;
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    scheduleNext();
}

bool InputHold::waiting() const
{
    return m_holding || !m_steps.empty();
}

bool InputHold::defer(std::function<void()> action)
{
    if (m_delivering > 0 || !waiting())
        return false;
    m_steps.push_back({false, std::move(action)});
    return true;
}

// The window can be made anew (a change of screen can do it): the hold follows it.
void InputHold::watchWindow()
{
    // An input method sends its text to the focus widget, not through the window. (A filter
    // put in twice is there once.) Other windows, as an error's box, are not held.
    m_form.installEventFilter(this);
    const QList<QWidget *> widgets = m_form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *widget : widgets) {
        if (!widget->isWindow())
            widget->installEventFilter(this);
    }
    QWindow *window = m_form.windowHandle();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void InputHold::scheduleNext()
{
    if (m_scheduled || m_steps.empty())
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &InputHold::deliverNext, Qt::QueuedConnection);
}

void InputHold::deliverNext()
{
    m_scheduled = false;
    if (m_holding || m_steps.empty())
        return;
    QWindow *modal = QGuiApplication::modalWindow();
    const bool blocked = modal != nullptr && modal != m_window;
    // The rest waits for the window to be unblocked, which the filter sees.
    if (blocked && !m_steps.front().forKeyboard)
        return;
    const Step step = std::move(m_steps.front());
    m_steps.pop_front();
    // Scheduled first: should this step open a modal box, the keys after it reach the box from
    // within the box's own loop.
    scheduleNext();
    ++m_delivering;
    step.deliver();
    --m_delivering;
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowUnblocked) {
        scheduleNext();
        return false;
    }
    // The form's window made anew during a run: the rest of the run's input comes through the
    // new one, and the held input goes on to it.
    if (watched == &m_form && event->type() == QEvent::WinIdChange) {
        watchWindow();
        return false;
    }
    if (m_delivering > 0 || !waiting())
        return false;
    if (watched == m_window) {
        // Accepted, a shortcut override keeps the shortcut map out: the key comes through as a
        // key, waits with the rest, and is read by the widgets after the wait.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        EventMaker make = copyForLater(*event);
        if (!make)
            return false;
        const bool forKeyboard = isKeyboardInput(event->type());
        // What the input may paste is read now: at its turn the clipboard may hold another text,
        // or nothing once the program that owned it is gone.
        m_steps.push_back(
            {forKeyboard,
             [this, forKeyboard, make = std::move(make), pastes = HeldPastes::readFor(*event)] {
                 const ReplayedPastes replaying(pastes);
                 const std::unique_ptr<QEvent> copy = make();
                 QWindow *modal = QGuiApplication::modalWindow();
                 replay(forKeyboard && modal != nullptr ? modal : m_window.data(), *copy);
             }});
        return true;
    }
    switch (event->type()) {
    case QEvent::InputMethod: {
        std::shared_ptr<const QEvent> text(event->clone());
        m_steps.push_back({true, [text] {
                               const std::unique_ptr<QEvent> copy(text->clone());
                               replay(QGuiApplication::focusObject(), *copy);
                           }});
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
