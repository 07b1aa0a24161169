/*
 * Drives the form under test through real Qt events and keeps each wait for a run, a box or the
 * event loop within a time bound. Starting a run clicks the button and then pumps events until the
 * busy pointer is gone. RunGate wraps each run's work in a thread that first waits on state shared
 * with the gate.
 */
#include "form_fixture.h"

#include "window/background_run.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stop_token>
#include <thread>
#include <utility>

int countsSum(const QWidget &form)
{
    const QString ones = child<QLabel>(form, "ones")->text();
    const QString zeros = child<QLabel>(form, "zeros")->text();
    if (!ones.startsWith(QStringLiteral("ones ")) || !zeros.startsWith(QStringLiteral("zeros ")))
        return -1;
    // "ones 2" and "zeros 3" give 2 + 3 = 5; a tail that is no number counts as 0.
    return ones.mid(5).toInt() + zeros.mid(6).toInt();
}

void waitForRunsToEnd()
{
    QDeadlineTimer deadline(30'000);
    while (QGuiApplication::overrideCursor() != nullptr && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A failed ASSERT leaves only this function, so the caller still goes on.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a run did not end";
}

int execWithWatchdog(std::chrono::milliseconds bound)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [] { QCoreApplication::exit(-1); });
    watchdog.start(bound);
    return QApplication::exec();
}

MessageBoxSeen answerMessageBox(const std::function<void()> &action)
{
    MessageBoxSeen seen;
    // Looks for the box until it is there; if the action opens none, the timer dies with it.
    QTimer answer;
    // A modal box runs its own event loop, where this timer still fires, so an action that blocks
    // on its box is answered too.
    QObject::connect(&answer, &QTimer::timeout, &answer, [&seen, &answer] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen = {true, box->windowTitle(), box->text(), box->textFormat(),
                    QAccessible::queryAccessibleInterface(box)->role()};
            answer.stop();
            box->accept();
        }
    });
    answer.start(1);
    action();
    static_cast<void>(QTest::qWaitFor([&seen] { return seen.shown; }, 10'000));
    return seen;
}

void InputSentinel::give(QWindow *window)
{
    m_arrived = false;
    QTest::keyClick(window, key);
}

bool InputSentinel::eventFilter(QObject *watched, QEvent *event)
{
    // The window object gets the key before any widget does, so its events don't count.
    if (event->type() == QEvent::KeyRelease && watched->isWidgetType()
        && static_cast<QKeyEvent *>(event)->key() == key)
        m_arrived = true;
    return false;
}

RunGate::RunGate()
{
    // The copied shared pointer keeps the state alive for a thread that outlasts the gate.
    setWorkerStart([state = m_state](std::function<void(std::stop_token)> work) {
        return std::jthread([state, work = std::move(work)](const std::stop_token &stop) {
            {
                std::unique_lock lock(state->mutex);
                // A stop request also ends this wait, and the lock is released before the work
                // runs.
                state->opened.wait(lock, stop, [&state] { return state->isOpen; });
            }
            work(stop);
            const std::lock_guard lock(state->mutex);
            state->ended += stop.stop_requested() ? 0 : 1;
        });
    });
}

RunGate::~RunGate()
{
    open();
    setWorkerStart({});
}

void RunGate::open()
{
    {
        // Set under the mutex, or a worker about to wait could miss the notification.
        const std::lock_guard lock(m_state->mutex);
        m_state->isOpen = true;
    }
    m_state->opened.notify_all();
}

int RunGate::runsEnded() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

void ShownFormTest::SetUp()
{
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

void ShownFormTest::clickStart() const
{
    QTest::mouseClick(startButton(), Qt::LeftButton);
    waitForRunsToEnd();
}

void ShownFormTest::start(const QString &text) const
{
    field()->setText(text);
    clickStart();
}
