#pragma once
// What the window's tests share: the form shown and active, its controls by name, a start that
// returns once the run is over, the counts it shows, the box an action brings up, the event loop
// under a watchdog, and runs held at their start for as long as a test needs them to go on.

#include "window/random_form.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

template <class T>
T *child(const QWidget &form, const char *name)
{
    auto *widget = form.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The sum of the counts the form shows, or -1 where its captions hold none.
int countsSum(const QWidget &form);

// A run shows the busy pointer from its start to its end: waits, within a bound, until no run
// shows it.
void waitForRunsToEnd();

// The event loop's exit status, or -1 when it has not ended within the bound, so that a fault
// shows as a failure rather than a test that never ends.
int execWithWatchdog(std::chrono::milliseconds bound = std::chrono::seconds(10));

struct MessageBoxSeen
{
    bool shown = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QAccessible::Role role = QAccessible::NoRole;
};

// Runs the action, which is to bring up a message box, from the event loop or within itself:
// the box is read and dismissed. Nothing shown within the bound leaves shown false.
MessageBoxSeen answerMessageBox(const std::function<void()> &action);

// A key that no control takes, given after a test's input: once it has reached a widget, all the
// input given before it has taken effect, however long a busy machine made it wait.
class InputSentinel : public QObject
{
public:
    static constexpr Qt::Key key = Qt::Key_F13;

    InputSentinel() { QCoreApplication::instance()->installEventFilter(this); }
    InputSentinel(const InputSentinel &) = delete;
    InputSentinel &operator=(const InputSentinel &) = delete;
    ~InputSentinel() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Gives the key to the window, as a keyboard would.
    void give(QWindow *window);
    [[nodiscard]] bool arrived() const { return m_arrived; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_arrived = false;
};

// While it lives, every run waits at its start, on its own thread, until open() is called: the
// run goes on, to the window, for as long as the test's input takes to come, on a fast machine as
// on a busy one. Its end lets the runs go and puts the usual start back.
class RunGate
{
public:
    RunGate();
    RunGate(const RunGate &) = delete;
    RunGate &operator=(const RunGate &) = delete;
    ~RunGate();

    void open();
    // The runs that went to their end, none of them stopped on the way.
    [[nodiscard]] int runsEnded() const;

private:
    struct State
    {
        mutable std::mutex mutex;
        std::condition_variable_any opened;
        bool isOpen = false;
        int ended = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The form, shown and active, as every window test starts from.
class ShownFormTest : public testing::Test
{
protected:
    void SetUp() override;

    [[nodiscard]] QLineEdit *field() const { return child<QLineEdit>(form, "txtIterations"); }
    [[nodiscard]] QPushButton *startButton() const
    {
        return child<QPushButton>(form, "randomButton");
    }
    [[nodiscard]] QPushButton *exitButton() const { return child<QPushButton>(form, "exitButton"); }
    [[nodiscard]] QString ones() const { return child<QLabel>(form, "ones")->text(); }
    [[nodiscard]] QString zeros() const { return child<QLabel>(form, "zeros")->text(); }
    [[nodiscard]] int countsSum() const { return ::countsSum(form); }

    // Clicks start and returns once the run is over, its counts or its error shown.
    void clickStart() const;
    // The same, with the text in the field first.
    void start(const QString &text) const;

    RandomForm form;
};
