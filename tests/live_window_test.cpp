// The window during a run, on a real X server (the test runs under Xvfb): a second connection,
// on a thread of the test's, acts as the user and as other windows while the run goes on.

#include "form_fixture.h"

#include "window/random_form.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Last: Xlib defines macros (None, Bool) that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// The name of one of Xlib's event types, which Qt's stands for below.
#undef KeyRelease

namespace {

using namespace std::chrono_literals;

// The run the tests start; it goes on until the test's input has all come (RunGate).
constexpr int heldRun = 300'000;

// xdotool types and clicks through the X server's test extension, as a user's device would.
void xdotool(WId window, const std::string &arguments)
{
    const std::string command =
        "xdotool mousemove --window " + std::to_string(window) + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The input that reaches the form's window while a run goes on, as the window system delivers
// it and before the window's own handling: the test looks, and lets the run end, once the last of
// its input has come, however long the X server and the helper's programs take to give it.
class InputArrivals : public QObject
{
public:
    explicit InputArrivals(const QWidget &form)
        : m_form(form)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    InputArrivals(const InputArrivals &) = delete;
    InputArrivals &operator=(const InputArrivals &) = delete;
    ~InputArrivals() override { QCoreApplication::instance()->removeEventFilter(this); }

    // How many events of the type have come, of the key or the button where one is given. From
    // any thread.
    [[nodiscard]] int count(QEvent::Type type, int keyOrButton = 0) const
    {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_came.begin(), m_came.end(), [&](const auto &came) {
            return came.first == type && (keyOrButton == 0 || came.second == keyOrButton);
        }));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_form.windowHandle() || QGuiApplication::overrideCursor() == nullptr)
            return false;
        int detail = 0;
        if (event->type() == QEvent::KeyRelease)
            detail = static_cast<const QKeyEvent *>(event)->key();
        else if (event->type() == QEvent::MouseButtonRelease)
            detail = static_cast<const QMouseEvent *>(event)->button();
        const std::lock_guard lock(m_mutex);
        m_came.emplace_back(event->type(), detail);
        return false;
    }

private:
    const QWidget &m_form;
    mutable std::mutex m_mutex;
    std::vector<std::pair<QEvent::Type, int>> m_came;
};

// Once the input has all come, with the run still going, looks at the window and lets the run
// go on to its end.
void whenInputHasCome(QObject &context, std::function<bool()> came, std::function<void()> look,
                      RunGate &gate)
{
    auto *poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, came = std::move(came), look = std::move(look), &gate] {
                         if (!came())
                             return;
                         poll->deleteLater();
                         poll->stop();
                         EXPECT_NE(QGuiApplication::overrideCursor(), nullptr)
                             << "no run went on through the input";
                         look();
                         gate.open();
                     });
    poll->start(20);
}

class LiveWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        field()->setText(QString::number(heldRun));
    }

    [[nodiscard]] QLineEdit *field() const { return child<QLineEdit>(form, "txtIterations"); }
    // Runs the event loop until a run through the gate has ended and shown the counts of the
    // iterations, and the held input has gone on (a key given then has reached the form after
    // it); the loop's status. The run must have ended: the counts of the run before are there
    // from the start, and on a busy machine the click that starts this one may come after the
    // look.
    int execUntilTheCountsOf(const RunGate &gate, int iterations)
    {
        InputSentinel sentinel;
        bool given = false;
        QTimer done;
        QObject::connect(&done, &QTimer::timeout, &done, [&] {
            if (!given && gate.runsEnded() > 0 && QGuiApplication::overrideCursor() == nullptr
                && countsSum(form) == iterations) {
                given = true;
                sentinel.give(form.windowHandle());
            } else if (given && sentinel.arrived()) {
                done.stop();
                QCoreApplication::exit(0);
            }
        });
        done.start(20);
        return execWithWatchdog(30s);
    }

    RandomForm form;
};

// A click on the field, keys, and exit, all during a run: none takes effect until the run is
// over, and then each does, in order: the keys reach the field the click gave the focus to, the
// counts are those of the text the run read at its start, and exit ends the program last.
TEST_F(LiveWindowTest, InputDuringARunWaitsAndThenTakesEffectInOrder)
{
    RunGate gate;
    InputArrivals arrivals(form);
    const WId window = form.winId();
    bool countsDuringTheRun = true;
    QString fieldDuringTheRun;
    std::thread user([&] {
        xdotool(window, "72 60 click 1");                 // start
        xdotool(window, "296 28 click 1 key End type 0"); // the field
        xdotool(window, "72 124 click 1");                // exit
    });
    // Looks while the run goes on, once the exit click has come: the window's thread answers
    // timers during the run.
    whenInputHasCome(
        form, [&arrivals] { return arrivals.count(QEvent::MouseButtonRelease) == 2; },
        [&] {
            countsDuringTheRun = countsSum(form) != -1;
            fieldDuringTheRun = field()->text();
            if (QGuiApplication::overrideCursor() != nullptr) {
                EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
        },
        gate);
    EXPECT_EQ(execWithWatchdog(30s), 0);
    user.join();
    EXPECT_FALSE(countsDuringTheRun);
    EXPECT_EQ(fieldDuringTheRun, QString::number(heldRun));
    EXPECT_EQ(countsSum(form), heldRun);
    EXPECT_EQ(field()->text(), QString::number(heldRun) + QLatin1Char('0'));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The pointer leaves the window during a run, comes back over exit and leaves again: each entry
// and exit takes effect after the run, in that order, so that exit is not left drawn as hovered
// with the pointer elsewhere.
TEST_F(LiveWindowTest, ThePointersEntryAndItsExitDuringARunBothTakeEffect)
{
    RunGate gate;
    InputArrivals arrivals(form);
    const WId window = form.winId();
    auto *exitButton = child<QWidget>(form, "exitButton");
    bool hoveredDuringTheRun = true;
    std::thread user([&] {
        xdotool(window, "72 60 click 1");                        // start
        ASSERT_EQ(std::system("xdotool mousemove 1000 740"), 0); // off the window
        xdotool(window, "72 124");                               // over exit
        ASSERT_EQ(std::system("xdotool mousemove 1000 740"), 0); // off again
    });
    whenInputHasCome(
        form, [&arrivals] { return arrivals.count(QEvent::Leave) == 2; },
        [&] { hoveredDuringTheRun = exitButton->underMouse(); }, gate);
    EXPECT_EQ(execUntilTheCountsOf(gate, heldRun), 0);
    user.join();
    EXPECT_FALSE(hoveredDuringTheRun);
    EXPECT_FALSE(exitButton->underMouse());
    EXPECT_FALSE(form.underMouse());
}

// Keys typed during a run through Qt's compose input method, a dead key among them: the text
// reaches the field after the run, whole and in order, on the focus the held click gives.
TEST_F(LiveWindowTest, AnInputMethodsTextDuringARunWaitsAndKeepsItsAccent)
{
    if (qgetenv("QT_IM_MODULE") != "compose")
        GTEST_SKIP() << "run with QT_IM_MODULE=compose";
    // The dead key on a key of its own for the whole test: the server's keymap has none, and
    // xdotool would map one for the moment of its press only, which a busy program may look up
    // once it is taken back, and then see no dead key.
    ASSERT_EQ(std::system("xmodmap -e 'keycode any = dead_acute'"), 0);
    RunGate gate;
    InputArrivals arrivals(form);
    const WId window = form.winId();
    QString fieldDuringTheRun;
    std::thread user([&] {
        xdotool(window, "72 60 click 1"); // start
        xdotool(window, "296 28 click 1 key ctrl+a type 123");
        xdotool(window, "296 28 key dead_acute e type 4");
    });
    whenInputHasCome(
        form, [&arrivals] { return arrivals.count(QEvent::KeyRelease, Qt::Key_4) == 1; },
        [&] { fieldDuringTheRun = field()->text(); }, gate);
    EXPECT_EQ(execUntilTheCountsOf(gate, heldRun), 0);
    user.join();
    EXPECT_EQ(fieldDuringTheRun, QString::number(heldRun));
    // The held keys go on a step at a time, for as long as a busy machine makes them take.
    const QString typed = QStringLiteral("123\u00e94");
    static_cast<void>(QTest::qWaitFor([this, &typed] { return field()->text() == typed; }, 30'000));
    EXPECT_EQ(field()->text(), typed);
}

// Another program's copy of a text: it owns an X selection (the clipboard, or the primary
// selection that a middle click pastes) on a connection and a thread of its own, and gives the
// text to whoever asks, until it copies another or quits.
class SelectionOwner
{
public:
    // How it answers: with the text, or by quitting once asked for it (after it has named its
    // formats), as a program that dies in the middle of the transfer.
    enum class Answer { Text, Quit };

    SelectionOwner(const char *selection, std::string text, Answer answer = Answer::Text)
        : m_display(XOpenDisplay(nullptr))
        , m_text(std::move(text))
        , m_answer(answer)
    {
        if (m_display == nullptr)
            return;
        m_selection = XInternAtom(m_display, selection, False);
        m_targets = XInternAtom(m_display, "TARGETS", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        m_window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
        XSync(m_display, False);
        m_serving = std::thread([this] { serve(); });
    }
    SelectionOwner(const SelectionOwner &) = delete;
    SelectionOwner &operator=(const SelectionOwner &) = delete;
    ~SelectionOwner() { quit(); }

    [[nodiscard]] bool owns() const { return m_display != nullptr; }
    // Another text copied: the selection is taken anew with it, by the time this returns.
    void copy(std::string text)
    {
        std::unique_lock lock(m_mutex);
        m_text = std::move(text);
        m_copied = true;
        m_taken.wait(lock, [this] { return !m_copied; });
    }
    // The program is gone, and with it its window and the selection.
    void quit()
    {
        if (m_display == nullptr)
            return;
        m_quit = true;
        m_serving.join();
        if (m_window != 0)
            XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
        m_display = nullptr;
    }

private:
    void serve()
    {
        while (!m_quit) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_copied) {
                    XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
                    XSync(m_display, False);
                    m_copied = false;
                    m_taken.notify_all();
                }
            }
            if (XPending(m_display) == 0) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent &request = event.xselectionrequest;
            if (m_answer == Answer::Quit && request.target != m_targets) {
                // Gone without a word: its window, and with it the selection.
                XDestroyWindow(m_display, m_window);
                XSync(m_display, False);
                m_window = 0;
                return;
            }
            answer(request);
        }
    }
    // The list of formats, or the text in the format asked for (all of them text).
    void answer(const XSelectionRequestEvent &request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        const Atom property = request.property != None ? request.property : request.target;
        if (request.target == m_targets) {
            const Atom formats[] = {m_targets, m_utf8, XA_STRING};
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(formats), 3);
            reply.property = property;
        } else if (request.target == m_utf8 || request.target == XA_STRING) {
            const std::lock_guard lock(m_mutex);
            XChangeProperty(m_display, request.requestor, property, request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(m_text.data()),
                            static_cast<int>(m_text.size()));
            reply.property = property;
        }
        XSendEvent(m_display, request.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
        XFlush(m_display);
    }

    Display *m_display;
    Atom m_selection = 0;
    Atom m_targets = 0;
    Atom m_utf8 = 0;
    Window m_window = 0;
    std::mutex m_mutex;
    std::condition_variable m_taken;
    std::string m_text;
    Answer m_answer;
    bool m_copied = false;
    std::atomic<bool> m_quit = false;
    std::thread m_serving;
};

// A paste during a run, of another program's copy: Ctrl+V of the clipboard, and a middle click
// of the primary selection. At its turn the paste gives the text it would have given when it
// came, although meanwhile another text was copied, or the program that had copied it quit.
TEST_F(LiveWindowTest, APasteDuringARunGivesTheTextOfWhenItCame)
{
    struct Paste
    {
        const char *name;
        const char *selection;
        const char *input;
        // The release that is the paste's last input.
        QEvent::Type last;
        int keyOrButton;
        QString field;
    };
    const QString running = QString::number(heldRun);
    // The middle click's paste goes where it clicks, amid the digits.
    const Paste pastes[] = {
        {"Ctrl+V", "CLIPBOARD", "296 28 click 1 key ctrl+a key ctrl+v", QEvent::KeyRelease,
         Qt::Key_V, QStringLiteral("777")},
        {"a middle click", "PRIMARY", "296 28 click 2", QEvent::MouseButtonRelease,
         Qt::MiddleButton, running + QStringLiteral("777")},
    };
    for (const Paste &paste : pastes) {
        for (const bool ownerQuits : {false, true}) {
            SCOPED_TRACE(std::string(paste.name) + (ownerQuits ? ", the owner gone" : ", changed"));
            RunGate gate;
            InputArrivals arrivals(form);
            field()->setText(running);
            SelectionOwner owner(paste.selection, "777");
            ASSERT_TRUE(owner.owns());
            const WId window = form.winId();
            std::atomic<bool> changed = false;
            std::thread user([&] {
                xdotool(window, "72 60 click 1"); // start
                xdotool(window, paste.input);
                // The copy changes once the paste has come, while the run still goes.
                for (int look = 0;
                     look < 3000 && arrivals.count(paste.last, paste.keyOrButton) == 0; ++look)
                    std::this_thread::sleep_for(10ms);
                if (ownerQuits)
                    owner.quit();
                else
                    owner.copy("55");
                changed = true;
            });
            QString fieldDuringTheRun;
            whenInputHasCome(
                form, [&changed] { return changed.load(); },
                [&] { fieldDuringTheRun = field()->text(); }, gate);
            EXPECT_EQ(execUntilTheCountsOf(gate, heldRun), 0);
            user.join();
            EXPECT_EQ(fieldDuringTheRun, running);
            QString pasted = field()->text();
            // Where the middle click lands among the digits is the font's affair.
            if (paste.selection == std::string_view("PRIMARY") && pasted.contains("777"))
                pasted = pasted.remove(QStringLiteral("777")) + QStringLiteral("777");
            EXPECT_EQ(pasted.toStdString(), paste.field.toStdString());
        }
    }
}

// A paste whose owner quits before it gives the text it named (as a program that crashes in the
// middle of the transfer) is refused with a message; the field keeps its text and its selection,
// which Qt's own paste of nothing would delete.
TEST_F(LiveWindowTest, APasteWhoseOwnerGoesMidTransferIsRefusedAndTheSelectionStays)
{
    SelectionOwner owner("CLIPBOARD", "777", SelectionOwner::Answer::Quit);
    ASSERT_TRUE(owner.owns());
    field()->setText(QStringLiteral("12345"));
    const WId window = form.winId();
    std::thread user([window] { xdotool(window, "296 28 click 1 key ctrl+a key ctrl+v"); });
    // The box comes once Qt has given up waiting for the text.
    const MessageBoxSeen seen = answerMessageBox([] {});
    user.join();
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("The paste could not be read: ")))
        << seen.text.toStdString();
    EXPECT_EQ(field()->text(), QStringLiteral("12345"));
    EXPECT_EQ(field()->selectedText(), QStringLiteral("12345"));
}

// Another window covers the form during a run and goes away: the form draws itself again at
// once, as it was, rather than keeping the other window's pixels until the run is over.
TEST_F(LiveWindowTest, WhatIsUncoveredDuringARunIsRepainted)
{
    RunGate gate;
    InputArrivals arrivals(form);
    const WId window = form.winId();
    const QPoint origin = form.mapToGlobal(QPoint(0, 0));
    const QSize size = form.size() * form.devicePixelRatio();
    std::atomic<bool> stillRed = true;
    std::atomic<bool> looked = false;
    std::thread other([&] {
        xdotool(window, "72 60 click 1"); // start
        // Covered once the run goes: the pointer's moves over the window come while it does.
        xdotool(window, "10 10");
        for (int look = 0; look < 3000 && arrivals.count(QEvent::MouseMove) == 0; ++look)
            std::this_thread::sleep_for(10ms);
        Display *display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const int screen = DefaultScreen(display);
        const unsigned long red = 0xff0000;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = red;
        const Window cover =
            XCreateWindow(display, RootWindow(display, screen), origin.x(), origin.y(),
                          static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()),
                          0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        std::this_thread::sleep_for(200ms);
        XDestroyWindow(display, cover);
        XSync(display, False);
        // Bounded, not timed: the repaint comes as soon as the window's thread sees the expose.
        for (int look = 0; look < 200 && stillRed; ++look) {
            std::this_thread::sleep_for(50ms);
            XImage *image = XGetImage(display, RootWindow(display, screen), origin.x(), origin.y(),
                                      static_cast<unsigned>(size.width()),
                                      static_cast<unsigned>(size.height()), AllPlanes, ZPixmap);
            ASSERT_NE(image, nullptr);
            int redPixels = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x)
                    redPixels += (XGetPixel(image, x, y) & 0xffffff) == red ? 1 : 0;
            }
            XDestroyImage(image);
            stillRed = redPixels > 0;
        }
        XCloseDisplay(display);
        looked = true;
    });
    // Ends the test's event loop once the helper has looked, with the run still going: only a
    // window that repaints during a run passes.
    whenInputHasCome(
        form, [&looked] { return looked.load(); }, [] { QCoreApplication::exit(0); }, gate);
    const int status = execWithWatchdog(30s);
    other.join();
    EXPECT_FALSE(stillRed);
    EXPECT_EQ(status, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    // The real X server the test runs on, not Qt's offscreen stand-in.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
