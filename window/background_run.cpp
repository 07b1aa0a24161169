#include "window/background_run.h"

#include "tally/run_tally.h"
#include "tally/tally_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
// window's thread reads them only after it has seen finished; both under the mutex, which also
// guards the pointer to the waiting loop, so the worker never wakes a loop that has gone.
struct SharedRun
{
    explicit SharedRun(std::string text)
        : view(std::move(text))
    {
    }

    CopiedView view;
    std::exception_ptr error;
    std::mutex mutex;
    bool finished = false;
    QEventLoop *waiting = nullptr;
};

// Holds back the input that reaches a window while it lives, and posts it back to the same
// windows, in order, when it goes. QEventLoop::ExcludeUserInputEvents would leave it queued as
// well, but Qt's X11 plugin counts the window manager's WM_DELETE_WINDOW as user input, so a
// close would wait for the end of the run too.
class HeldInput : public QObject
{
public:
    HeldInput() { QCoreApplication::instance()->installEventFilter(this); }
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto &[window, event] : m_held) {
            if (window)
                QCoreApplication::postEvent(window, event.release());
        }
    }

protected:
    // Input reaches the widgets through their window, so holding it there holds all of it.
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!event->isInputEvent() || !receiver->isWindowType())
            return false;
        m_held.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
};

} // namespace

std::optional<RunCaptions> runInBackground(std::string iterationsText)
{
    auto run = std::make_shared<SharedRun>(std::move(iterationsText));
    QEventLoop loop;
    run->waiting = &loop;
    // Detached, and owning the shared state with the window's thread: when the program ends
    // during a run, the process exits without waiting for the draws nobody will see.
    std::thread([run] {
        try {
            tally::runTally(run->view);
        } catch (...) {
            run->error = std::current_exception();
        }
        const std::scoped_lock lock(run->mutex);
        run->finished = true;
        if (run->waiting != nullptr)
            QMetaObject::invokeMethod(run->waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();
    {
        const HeldInput held;
        // Returns at the worker's end, or when the application is asked to quit.
        loop.exec();
    }

    const std::scoped_lock lock(run->mutex);
    run->waiting = nullptr;
    if (!run->finished)
        return std::nullopt;
    if (run->error)
        std::rethrow_exception(run->error);
    return std::move(run->view.captions);
}
