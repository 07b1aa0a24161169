#include "window/background_run.h"

#include "tally/run_tally.h"
#include "tally/tally_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWheelEvent>

#include <array>
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What the worker sees of the window: the text as it was at the press of start, and the captions
// it writes, kept for the window's thread.
class CopiedView : public tally::TallyView
{
public:
    explicit CopiedView(std::string text)
        : m_text(std::move(text))
    {
    }

    [[nodiscard]] std::string iterationsText() const override { return m_text; }
    void setOnesCaption(const std::string &caption) override { captions.ones = caption; }
    void setZerosCaption(const std::string &caption) override { captions.zeros = caption; }

    RunCaptions captions;

private:
    std::string m_text;
};

// No data race: the worker alone touches the view and the error until it sets finished, and the
// window's thread reads them only after it has seen finished, both under the mutex. The worker
// touches nothing of Qt's: it wakes the window's thread by a byte down a pipe, which the shared
// state keeps open for as long as either side holds it.
struct SharedRun
{
    explicit SharedRun(std::string text)
        : view(std::move(text))
    {
        if (pipe2(wake.data(), O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    SharedRun(const SharedRun &) = delete;
    SharedRun &operator=(const SharedRun &) = delete;
    ~SharedRun()
    {
        close(wake[0]);
        close(wake[1]);
    }

    CopiedView view;
    std::exception_ptr error;
    std::mutex mutex;
    bool finished = false;
    std::array<int, 2> wake{};
};

// Makes a user's click, key or wheel turn anew, as it was when it came.
using EventMaker = std::function<std::unique_ptr<QEvent>()>;

// The maker of a copy of the event, to deliver later; none for other input (touch and tablets,
// which reach the widgets as clicks, and so get held as those). A pointer event keeps its values
// and is made at delivery only: in Qt 6 every pointer event of a device shares that device's
// points, which each later event changes.
EventMaker copyForLater(const QEvent &event)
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
            return std::unique_ptr<QEvent>(std::move(copy));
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
            return std::unique_ptr<QEvent>(std::move(copy));
        };
    }
    case QEvent::Enter: {
        const auto &enter = static_cast<const QEnterEvent &>(event);
        return [position = enter.position(), scene = enter.scenePosition(),
                global = enter.globalPosition(), device = enter.pointingDevice()] {
            return std::unique_ptr<QEvent>(
                std::make_unique<QEnterEvent>(position, scene, global, device));
        };
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        std::shared_ptr<const QEvent> key(event.clone());
        return [key] { return std::unique_ptr<QEvent>(key->clone()); };
    }
    default:
        return {};
    }
}

// Holds back the input that reaches a window while it lives, and delivers it to the same
// windows, in order, after the code that made it has returned to the event loop. (Qt's
// QEventLoop::ExcludeUserInputEvents would leave it queued as well, but Qt's X11 plugin counts
// the window manager's WM_DELETE_WINDOW as user input, so a close would wait for the end of the
// run too.)
class HeldInput : public QObject
{
public:
    HeldInput() { QCoreApplication::instance()->installEventFilter(this); }
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        // Queued calls run in the order they were queued; each makes its event just before it
        // is sent. One that starts another run gets the rest held again behind that run.
        for (auto &[window, make] : m_held) {
            if (window) {
                QMetaObject::invokeMethod(
                    window,
                    [window = window.data(), make = std::move(make)] {
                        const std::unique_ptr<QEvent> event = make();
                        QCoreApplication::sendEvent(window, event.get());
                    },
                    Qt::QueuedConnection);
            }
        }
    }

protected:
    // Input reaches the widgets through their window, so holding it there holds all of it.
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!receiver->isWindowType())
            return false;
        EventMaker make = copyForLater(*event);
        if (!make)
            return false;
        m_held.emplace_back(receiver, std::move(make));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, EventMaker>> m_held;
};

} // namespace

std::optional<RunCaptions> runInBackground(std::string iterationsText)
{
    auto run = std::make_shared<SharedRun>(std::move(iterationsText));
    QEventLoop loop;
    QSocketNotifier woken(run->wake[0], QSocketNotifier::Read);
    QObject::connect(&woken, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    // Detached, and owning the shared state with the window's thread: when the program ends
    // during a run, the process exits without waiting for the draws nobody will see.
    std::thread([run] {
        try {
            tally::runTally(run->view);
        } catch (...) {
            run->error = std::current_exception();
        }
        {
            const std::scoped_lock lock(run->mutex);
            run->finished = true;
        }
        const char byte = 0;
        while (write(run->wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }).detach();
    {
        const HeldInput held;
        // Returns at the worker's end, or when the application is asked to quit.
        loop.exec();
    }

    const std::scoped_lock lock(run->mutex);
    if (!run->finished)
        return std::nullopt;
    if (run->error)
        std::rethrow_exception(run->error);
    return std::move(run->view.captions);
}
