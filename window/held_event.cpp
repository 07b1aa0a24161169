#include "window/held_event.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QWheelEvent>

#include <utility>

namespace {

// The device of an event, or the system's first one if it is gone by the delivery.
class HeldDevice
{
public:
    explicit HeldDevice(const QInputDevice *device)
        : m_device(device)
    {
    }
    [[nodiscard]] const QPointingDevice *pointing() const
    {
        const auto *device = qobject_cast<const QPointingDevice *>(m_device.data());
        return device != nullptr ? device : QPointingDevice::primaryPointingDevice();
    }
    [[nodiscard]] const QInputDevice *keyboard() const
    {
        return m_device ? m_device.data() : QInputDevice::primaryKeyboard();
    }

private:
    QPointer<const QInputDevice> m_device;
};

template <class Event>
std::unique_ptr<QEvent> made(std::unique_ptr<Event> event)
{
    return std::unique_ptr<QEvent>(std::move(event));
}

// The formats of a drag on its way, without their data: on X11 each read is a transfer from the
// dragging program, and a widget decides on the formats' names alone until the drop.
std::shared_ptr<QMimeData> formatsOf(const QMimeData *data)
{
    auto copy = std::make_shared<QMimeData>();
    if (data != nullptr) {
        const QStringList formats = data->formats();
        for (const QString &format : formats)
            copy->setData(format, {});
    }
    return copy;
}

// What the field takes of a drop, its text, read once.
std::shared_ptr<QMimeData> textOf(const QMimeData *data)
{
    auto copy = std::make_shared<QMimeData>();
    if (data != nullptr && data->hasText())
        copy->setText(data->text());
    return copy;
}

HeldEvent holdDrag(QDropEvent &drop)
{
    if ((drop.possibleActions() & Qt::CopyAction) != 0) {
        drop.setDropAction(Qt::CopyAction);
        drop.accept();
    }
    const QEvent::Type type = drop.type();
    std::shared_ptr<QMimeData> data =
        type == QEvent::Drop ? textOf(drop.mimeData()) : formatsOf(drop.mimeData());
    return
        [type, position = drop.position(), actions = drop.possibleActions(), data = std::move(data),
         buttons = drop.buttons(), modifiers = drop.modifiers()]() -> std::unique_ptr<QEvent> {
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

} // namespace

HeldEvent holdEvent(QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // Qt 6's events of one device share its points, which each later event changes: the
        // values are kept, not the event.
        const auto &mouse = static_cast<const QMouseEvent &>(event);
        return [type = mouse.type(), position = mouse.position(), scene = mouse.scenePosition(),
                global = mouse.globalPosition(), button = mouse.button(), buttons = mouse.buttons(),
                modifiers = mouse.modifiers(), device = HeldDevice(mouse.device()),
                timestamp = mouse.timestamp()] {
            auto copy = std::make_unique<QMouseEvent>(type, position, scene, global, button,
                                                      buttons, modifiers, device.pointing());
            copy->setTimestamp(timestamp);
            return made(std::move(copy));
        };
    }
    case QEvent::Wheel: {
        const auto &wheel = static_cast<const QWheelEvent &>(event);
        return [position = wheel.position(), global = wheel.globalPosition(),
                pixels = wheel.pixelDelta(), angle = wheel.angleDelta(), buttons = wheel.buttons(),
                modifiers = wheel.modifiers(), phase = wheel.phase(), inverted = wheel.inverted(),
                source = wheel.source(), device = HeldDevice(wheel.device()),
                timestamp = wheel.timestamp()] {
            auto copy =
                std::make_unique<QWheelEvent>(position, global, pixels, angle, buttons, modifiers,
                                              phase, inverted, source, device.pointing());
            copy->setTimestamp(timestamp);
            return made(std::move(copy));
        };
    }
    // The pointer's entry and its exit both wait, so that what it hovers is right afterwards.
    case QEvent::Enter: {
        const auto &enter = static_cast<const QEnterEvent &>(event);
        return [position = enter.position(), scene = enter.scenePosition(),
                global = enter.globalPosition(), device = HeldDevice(enter.device())] {
            return made(std::make_unique<QEnterEvent>(position, scene, global, device.pointing()));
        };
    }
    case QEvent::Leave:
        return [] { return std::make_unique<QEvent>(QEvent::Leave); };
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(event);
        return [type = key.type(), code = key.key(), modifiers = key.modifiers(),
                scanCode = key.nativeScanCode(), virtualKey = key.nativeVirtualKey(),
                nativeModifiers = key.nativeModifiers(), text = key.text(),
                autoRepeat = key.isAutoRepeat(), count = static_cast<quint16>(key.count()),
                device = HeldDevice(key.device()), timestamp = key.timestamp()] {
            auto copy = std::make_unique<QKeyEvent>(type, code, modifiers, scanCode, virtualKey,
                                                    nativeModifiers, text, autoRepeat, count,
                                                    device.keyboard());
            copy->setTimestamp(timestamp);
            return made(std::move(copy));
        };
    }
    case QEvent::ContextMenu: {
        const auto &menu = static_cast<const QContextMenuEvent &>(event);
        return [reason = menu.reason(), position = menu.pos(), global = menu.globalPos(),
                modifiers = menu.modifiers()] {
            return made(std::make_unique<QContextMenuEvent>(reason, position, global, modifiers));
        };
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return holdDrag(static_cast<QDropEvent &>(event));
    case QEvent::DragLeave:
        return [] { return made(std::make_unique<QDragLeaveEvent>()); };
    default:
        return {};
    }
}
