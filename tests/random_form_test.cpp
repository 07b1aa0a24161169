#include "form_fixture.h"

#include "window/background_run.h"
#include "window/clipboard_text.h"
#include "window/error_handler.h"
#include "window/random_form.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The form's layout in twips, as its original designer stated it: 15 twips to a pixel at 96 dpi.
// Written here apart from the .ui, so that an edit of the .ui that moves a control fails.
constexpr int twipsPerPixel = 15;
constexpr QSize clientAreaTwips(5505, 3690);

constexpr QSize pixels(QSize twips)
{
    return {twips.width() / twipsPerPixel, twips.height() / twipsPerPixel};
}

constexpr QRect pixels(QRect twips)
{
    return {twips.x() / twipsPerPixel, twips.y() / twipsPerPixel, twips.width() / twipsPerPixel,
            twips.height() / twipsPerPixel};
}

struct Control
{
    const char *name;
    const char *className;
    const char *text;
    QRect twips;        // left, top, width, height
    const char *family; // nullptr: the window's default font
    int pointSize;
    bool bold;
    Qt::Alignment alignment; // {} where the control has none
};

using namespace std::chrono_literals;

class RandomFormTest : public ShownFormTest
{
};

TEST_F(RandomFormTest, WindowAndControlsAreLaidOutAsDesigned)
{
    EXPECT_EQ(form.objectName(), "randomForm");
    EXPECT_EQ(form.windowTitle(), "Tavelline");
    EXPECT_EQ(form.size(), pixels(clientAreaTwips));
    const QIcon icon = form.windowIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> iconSizes;
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        iconSizes.append(QSize(side, side));
    QList<QSize> available = icon.availableSizes();
    std::sort(available.begin(), available.end(),
              [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(available, iconSizes);

    const QString defaultFamily = form.font().family();
    const int defaultSize = form.font().pointSize();
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    const Control controls[] = {
        {"Label2", "QLabel", "Iterations", {2160, 120, 1215, 255}, "Arial", 12, true, topLeft},
        {"txtIterations",
         "QLineEdit",
         "100000",
         {3480, 120, 1935, 615},
         "MS Sans Serif",
         18,
         false,
         Qt::AlignCenter},
        {"randomButton", "QPushButton", "start", {480, 600, 1215, 615}, nullptr, 0, false, {}},
        {"exitButton", "QPushButton", "exit", {480, 1560, 1215, 615}, nullptr, 0, false, {}},
        {"ones", "QLabel", "ones", {960, 2640, 2055, 375}, nullptr, 0, false, topLeft},
        {"zeros", "QLabel", "zeros", {960, 3240, 2295, 375}, nullptr, 0, false, topLeft},
    };
    for (const auto &control : controls) {
        auto *widget = child<QWidget>(form, control.name);
        ASSERT_NE(widget, nullptr);
        SCOPED_TRACE(control.name);
        EXPECT_EQ(widget->parentWidget(), &form);
        EXPECT_STREQ(widget->metaObject()->className(), control.className);
        EXPECT_EQ(widget->property("text").toString(), control.text);
        EXPECT_EQ(widget->geometry(), pixels(control.twips));
        EXPECT_EQ(widget->font().family(), control.family ? control.family : defaultFamily);
        EXPECT_EQ(widget->font().pointSize(), control.family ? control.pointSize : defaultSize);
        EXPECT_EQ(widget->font().bold(), control.bold);
        if (control.alignment) {
            EXPECT_EQ(widget->property("alignment").value<Qt::Alignment>(), control.alignment);
        }
    }
    EXPECT_EQ(form.findChildren<QWidget *>().size(), std::size(controls));
    EXPECT_EQ(child<QLabel>(form, "Label2")->buddy(), field());
}

// A screen reader announces a frame as an application's window; Qt would make it a filler.
TEST_F(RandomFormTest, AssistiveTechnologySeesAWindowNamedTavellineWithItsControls)
{
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Tavelline");
    EXPECT_EQ(window->childCount(), 6);
    QAccessibleInterface *fieldAccessible = QAccessible::queryAccessibleInterface(field());
    ASSERT_NE(fieldAccessible, nullptr);
    EXPECT_EQ(fieldAccessible->role(), QAccessible::EditableText);
    EXPECT_EQ(fieldAccessible->text(QAccessible::Name), "Iterations");
    EXPECT_EQ(fieldAccessible->parent(), window);
}

TEST_F(RandomFormTest, FocusStartsOnExitAndFollowsTheDesignedOrder)
{
    EXPECT_EQ(QApplication::focusWidget(), exitButton());
    const QWidget *order[] = {startButton(), field(), exitButton()};
    for (const QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST_F(RandomFormTest, NeitherButtonIsDefaultSoEnterAndEscapeDoNothing)
{
    for (const QPushButton *button : {startButton(), exitButton()}) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    QSignalSpy started(startButton(), &QPushButton::clicked);
    QSignalSpy exited(exitButton(), &QPushButton::clicked);
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Return);
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_EQ(started.count() + exited.count(), 0);
    EXPECT_EQ(ones(), "ones");
    EXPECT_TRUE(form.isVisible());
}

TEST_F(RandomFormTest, StartShowsTheCountsOfARun)
{
    start("10");
    ASSERT_TRUE(ones().startsWith("ones ")) << ones().toStdString();
    ASSERT_TRUE(zeros().startsWith("zeros ")) << zeros().toStdString();
    EXPECT_EQ(ones().mid(5).toInt() + zeros().mid(6).toInt(), 10);

    start("0");
    EXPECT_EQ(ones(), "ones 0");
    EXPECT_EQ(zeros(), "zeros 0");
}

// A press of start that is no click, as a screen reader's through the accessibility bus, can
// come while a run goes on: it starts its run after that one, from the text as the field's
// change before it left it, so the last counts shown are its own.
TEST_F(RandomFormTest, APressDuringARunStartsTheNextRunAfterIt)
{
    RunGate gate;
    field()->setText(QStringLiteral("300000"));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    field()->setText(QStringLiteral("5"));
    startButton()->click();
    // The first run is still going: nothing is written yet.
    EXPECT_EQ(ones(), "ones");
    gate.open();
    // Done once the counts are those of 5 and no run holds the busy pointer any more.
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, &done, [this] {
        if (QGuiApplication::overrideCursor() == nullptr && countsSum() == 5)
            QCoreApplication::exit(0);
    });
    done.start(20);
    EXPECT_EQ(execWithWatchdog(), 0) << ones().toStdString() << " " << zeros().toStdString();
    // Both runs went to their end: the press did not cut the first short.
    EXPECT_EQ(gate.runsEnded(), 2);
}

// Input given during a run, as the window system and assistive technology deliver it, one
// step every few milliseconds. Each case's input takes effect after the run, in the order it
// came, as it would with no run going: the window's clicks and keys, a press of start and a
// change of the field through the accessibility bus, an input method's text, and an error's box
// that the keys after a failing start answer.
class InputDuringARunTest : public RandomFormTest
{
protected:
    // The run every case starts; it goes on until the case's input has all come.
    static constexpr int heldRun = 300'000;

    QWindow *window() const { return form.windowHandle(); }
    // Where the platform puts a click: on the window, at the middle of the control.
    void click(QWidget *control) const
    {
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          control->mapTo(&form, control->rect().center()));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::keyClick(window(), key, modifiers);
    }
    void type(const char *text) const
    {
        for (; *text != 0; ++text)
            QTest::keyClick(window(), *text);
    }
    // As the accessibility bus does it: through the control's accessible interface.
    static void pressOverTheBus(QPushButton *button)
    {
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    }
    void setTextOverTheBus(const QString &text) const
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field());
        accessible->editableTextInterface()->replaceText(
            0, accessible->textInterface()->characterCount(), text);
    }
    // As an input method does: its text goes to the focus, not through the window.
    static void commitOverTheInputMethod(const QString &text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &event);
    }
    // Clicks start, then takes the steps from the event loop, each once the one before has
    // ended, while the run goes on, and lets the run end after the last; the event loop
    // ends once no run holds the busy pointer and done says so, and the key given after the
    // last step has reached the form, so that whatever else still waited has had its turn.
    // Never two steps at once: QTest runs the event loop between a key's modifier and the key,
    // and a step already due on a busy machine would come in between.
    int runWith(const std::vector<std::function<void()>> &steps, const std::function<bool()> &done)
    {
        RunGate gate;
        InputSentinel sentinel;
        field()->setText(QString::number(heldRun));
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &done, &sentinel] {
            if (QGuiApplication::overrideCursor() == nullptr && sentinel.arrived() && done()) {
                poll.stop();
                QCoreApplication::exit(0);
            }
        });
        std::size_t taken = 0;
        std::function<void()> takeNext = [&] {
            if (taken < steps.size()) {
                steps[taken++]();
                QTimer::singleShot(0, &form, takeNext);
                return;
            }
            fieldAtTheEnd = field()->text();
            EXPECT_NE(QGuiApplication::overrideCursor(), nullptr)
                << "no run went on through the input";
            sentinel.give(window());
            gate.open();
            poll.start(5);
        };
        QTimer::singleShot(0, &form, [&] {
            click(startButton());
            QTimer::singleShot(0, &form, takeNext);
        });
        return execWithWatchdog(60s);
    }

    // The field after the last step, while the run still goes.
    QString fieldAtTheEnd;
};

using Steps = std::vector<std::function<void()>>;

// Counts the message boxes shown while it lives.
struct BoxesShown : QObject
{
    BoxesShown() { QCoreApplication::instance()->installEventFilter(this); }
    BoxesShown(const BoxesShown &) = delete;
    BoxesShown &operator=(const BoxesShown &) = delete;
    ~BoxesShown() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched) != nullptr)
            ++count;
        return false;
    }
    int count = 0;
};

struct InputCase
{
    const char *name;
    Steps steps;
    const char *field;
};

TEST_F(InputDuringARunTest, TakesEffectAfterTheRunInTheOrderItCame)
{
    const InputCase cases[] = {
        // The start fails ("abc" is no number); the Return answers its box, and the click
        // and the 9 then reach the field.
        {"a failing start with input behind it",
         Steps{[this] { click(field()); }, [this] { key(Qt::Key_A, Qt::ControlModifier); },
               [this] { type("abc"); }, [this] { click(startButton()); },
               [this] { key(Qt::Key_Return); }, [this] { click(field()); },
               [this] { key(Qt::Key_End); }, [this] { type("9"); }},
         "abc9"},
        // The press's run reads the field as it stood at the press, not the 5 typed after.
        {"a press of start over the bus, then typing",
         Steps{[this] { pressOverTheBus(startButton()); }, [this] { click(field()); },
               [this] { key(Qt::Key_A, Qt::ControlModifier); }, [this] { type("5"); }},
         "5"},
        // The focus the click gives takes the input method's text, in its place.
        {"an input method's text between keys",
         Steps{[this] { click(field()); }, [this] { key(Qt::Key_A, Qt::ControlModifier); },
               [this] { type("12"); },
               [] {
                   // Asked as an input method asks: composing is on whatever the
                   // waiting click will focus.
                   QInputMethodQueryEvent query(Qt::ImEnabled);
                   QCoreApplication::sendEvent(QGuiApplication::focusObject(), &query);
                   EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
                   commitOverTheInputMethod(QStringLiteral("\u00e9"));
               },
               [this] { type("4"); }},
         "12\u00e94"},
        {"a change of the field over the bus, then typing",
         Steps{[this] { setTextOverTheBus(QStringLiteral("7")); }, [this] { click(field()); },
               [this] { key(Qt::Key_End); }, [this] { type("8"); }},
         "78"},
    };
    for (const InputCase &inputCase : cases) {
        SCOPED_TRACE(inputCase.name);
        // An earlier case's box may have taken the activation with it.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        const QString expected = QString::fromUtf8(inputCase.field);
        BoxesShown boxes;
        const int status = runWith(inputCase.steps, [&] {
            return field()->text() == expected && QApplication::activeModalWidget() == nullptr;
        });
        EXPECT_EQ(status, 0) << field()->text().toStdString();
        // Nothing of it took effect during the run.
        EXPECT_EQ(fieldAtTheEnd, QString::number(heldRun));
        EXPECT_EQ(field()->text(), expected);
        EXPECT_EQ(countsSum(), heldRun);
        EXPECT_EQ(boxes.count, expected == "abc9" ? 1 : 0);
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    }
}

// The events of the kinds below that reach the form's controls, each with whether a run was
// going when it came.
class EventsSeen : public QObject
{
public:
    explicit EventsSeen(const QWidget &form)
        : m_form(form)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    EventsSeen(const EventsSeen &) = delete;
    EventsSeen &operator=(const EventsSeen &) = delete;
    ~EventsSeen() override { QCoreApplication::instance()->removeEventFilter(this); }

    void note(QEvent::Type type)
    {
        types.push_back(type);
        duringARun += QGuiApplication::overrideCursor() != nullptr ? 1 : 0;
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        static const QEvent::Type kinds[] = {QEvent::Wheel,     QEvent::ContextMenu,
                                             QEvent::DragEnter, QEvent::DragMove,
                                             QEvent::DragLeave, QEvent::Drop};
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget != nullptr && widget->parentWidget() == &m_form
            && std::find(std::begin(kinds), std::end(kinds), event->type()) != std::end(kinds))
            note(event->type());
        return false;
    }

    std::vector<QEvent::Type> types;
    int duringARun = 0;

private:
    const QWidget &m_form;
};

// Each kind of input the window holds, as the platform hands it to the window: none reaches a
// control during the run, and each reaches it after, in the order it came. A shortcut's key fires
// the shortcut after the run, not during it; a menu a right click or the menu key asks for opens
// after it; the drop's text reaches the field.
TEST_F(InputDuringARunTest, EveryKindOfInputWaitsForTheRun)
{
    QMimeData dragged;
    dragged.setText(QStringLiteral("7"));
    const auto drag = [this, &dragged](QEvent::Type type) {
        const QPoint at = field()->mapTo(&form, field()->rect().center());
        std::unique_ptr<QEvent> event;
        if (type == QEvent::DragEnter)
            event = std::make_unique<QDragEnterEvent>(at, Qt::CopyAction, &dragged, Qt::LeftButton,
                                                      Qt::NoModifier);
        else if (type == QEvent::DragMove)
            event = std::make_unique<QDragMoveEvent>(at, Qt::CopyAction, &dragged, Qt::LeftButton,
                                                     Qt::NoModifier);
        else if (type == QEvent::Drop)
            event = std::make_unique<QDropEvent>(at, Qt::CopyAction, &dragged, Qt::LeftButton,
                                                 Qt::NoModifier);
        else
            event = std::make_unique<QDragLeaveEvent>();
        QCoreApplication::sendEvent(window(), event.get());
    };
    const auto wheel = [this] {
        const QPointF at = field()->mapTo(&form, field()->rect().center());
        QWheelEvent event(at, form.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window(), &event);
    };
    const auto rightClick = [this] {
        QTest::mouseClick(window(), Qt::RightButton, {},
                          field()->mapTo(&form, field()->rect().center()));
    };
    // As the platform's menu key asks for a menu: of the widget with the focus.
    const auto menuKey = [this] {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, {}, form.mapToGlobal(QPoint()));
        QCoreApplication::sendEvent(window(), &event);
    };
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_J), &form);
    struct Kind
    {
        const char *name;
        Steps steps;
        std::vector<QEvent::Type> seen;
        bool menu;
    };
    using T = QEvent::Type;
    const Kind kinds[] = {
        {"the wheel", Steps{wheel, wheel, wheel}, {T::Wheel, T::Wheel, T::Wheel}, false},
        {"a right click's menu", Steps{rightClick}, {T::ContextMenu}, true},
        {"the menu key's menu", Steps{[this] { click(field()); }, menuKey}, {T::ContextMenu}, true},
        {"a drag that passes over the field, and one that drops on it",
         Steps{[drag] { drag(T::DragEnter); }, [drag] { drag(T::DragMove); },
               [drag] { drag(T::DragLeave); }, [drag] { drag(T::DragEnter); },
               [drag] { drag(T::DragMove); }, [drag] { drag(T::Drop); }},
         {T::DragEnter, T::DragMove, T::DragLeave, T::DragEnter, T::DragMove, T::Drop},
         false},
        {"a shortcut",
         Steps{[this] { key(Qt::Key_J, Qt::ControlModifier); }},
         {T::Shortcut},
         false},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        exitButton()->setFocus();
        EventsSeen seen(form);
        const auto connection = QObject::connect(&shortcut, &QShortcut::activated, &form,
                                                 [&seen] { seen.note(QEvent::Shortcut); });
        bool menuAfterTheRun = false;
        const int status = runWith(kind.steps, [&] {
            menuAfterTheRun = qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr;
            return seen.types.size() >= kind.seen.size();
        });
        QObject::disconnect(connection);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(seen.duringARun, 0);
        EXPECT_EQ(seen.types, kind.seen);
        EXPECT_EQ(menuAfterTheRun, kind.menu);
        if (kind.seen.back() == T::Drop) {
            EXPECT_EQ(field()->text().count(QLatin1Char('7')), 1) << field()->text().toStdString();
        }
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
}

// A paste key or a middle click during a run pastes the clipboard's text of when it came,
// whatever the clipboard holds at its turn: another text copied meanwhile, or none once its owner
// is gone. A menu asked for during the run opens after it, and its Paste, chosen then, pastes what
// the clipboard holds when it is chosen, as it would with no run: the clipboard is read for a
// paste alone, never for a click that may open a menu.
TEST_F(InputDuringARunTest, APasteTakesTheClipboardAsItWasWhenItCame)
{
    struct Paste
    {
        const char *name;
        std::function<void()> give;
        bool fromTheMenu;
    };
    const Paste pastes[] = {
        {"Ctrl+V", [this] { key(Qt::Key_V, Qt::ControlModifier); }, false},
        {"Shift+Insert", [this] { key(Qt::Key_Insert, Qt::ShiftModifier); }, false},
        // The menu's Paste, chosen by its key.
        {"the menu's Paste",
         [this] {
             QTest::mouseClick(window(), Qt::RightButton, {},
                               field()->mapTo(&form, field()->rect().center()));
             key(Qt::Key_P);
         },
         true},
    };
    struct Change
    {
        const char *name;
        std::function<void()> make;
        // What the clipboard holds after it, which the menu's Paste takes.
        const char *held;
    };
    const Change meanwhile[] = {
        {"another text copied", [] { QGuiApplication::clipboard()->setText(QStringLiteral("55")); },
         "55"},
        {"the clipboard emptied", [] { QGuiApplication::clipboard()->clear(); }, nullptr},
    };
    for (const Paste &paste : pastes) {
        for (const Change &change : meanwhile) {
            SCOPED_TRACE(std::string(paste.name) + ", then " + change.name);
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            const QString copied = QStringLiteral("777");
            QGuiApplication::clipboard()->setText(copied);
            const Steps steps{[this] { click(field()); },
                              [this] { key(Qt::Key_A, Qt::ControlModifier); }, paste.give,
                              change.make};
            QString expected = copied;
            if (paste.fromTheMenu)
                // An empty clipboard leaves the menu's Paste disabled, and the field as it was.
                expected = change.held != nullptr ? QString::fromLatin1(change.held)
                                                  : QString::number(heldRun);
            // Held input goes on a step at a time after the run, however long a busy machine
            // keeps the program from its turn: the case waits for the paste, up to the limit,
            // and, where the field is to stay as it was, for the menu.
            const bool staysAsItWas = expected == QString::number(heldRun);
            const int status = runWith(steps, [&] {
                return field()->text() == expected
                       && (!staysAsItWas || QApplication::activePopupWidget() != nullptr);
            });
            EXPECT_EQ(status, 0) << field()->text().toStdString();
            EXPECT_EQ(fieldAtTheEnd, QString::number(heldRun));
            EXPECT_EQ(field()->text(), expected);
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        }
    }
}

// During a run the clipboard is read for a paste alone, when the paste comes: a right click, on a
// label or on the field, opens its menu after the run, and nothing reads the clipboard for it
// meanwhile (a huge copy, or one whose program hangs, would hold the window for nothing).
TEST_F(InputDuringARunTest, OnlyAPasteReadsTheClipboardDuringARun)
{
    int readsDuringTheRun = 0;
    setClipboardData([&readsDuringTheRun](QClipboard::Mode mode) {
        readsDuringTheRun += QGuiApplication::overrideCursor() != nullptr ? 1 : 0;
        return QGuiApplication::clipboard()->mimeData(mode);
    });
    QGuiApplication::clipboard()->setText(QStringLiteral("8"));
    const auto rightClick = [this](QWidget *on) {
        QTest::mouseClick(window(), Qt::RightButton, {}, on->mapTo(&form, on->rect().center()));
    };
    int readsBeforeThePaste = -1;
    const Steps steps{[&] { rightClick(child<QLabel>(form, "ones")); },
                      [&] { rightClick(field()); },
                      [this] { key(Qt::Key_Escape); },
                      [this] { click(field()); },
                      [this] { key(Qt::Key_A, Qt::ControlModifier); },
                      [&] { readsBeforeThePaste = readsDuringTheRun; },
                      [this] { key(Qt::Key_V, Qt::ControlModifier); }};
    EXPECT_EQ(runWith(steps, [this] { return field()->text() == QStringLiteral("8"); }), 0);
    setClipboardData({});
    EXPECT_EQ(readsBeforeThePaste, 0);
    EXPECT_EQ(readsDuringTheRun, 1);
}

// The form's window made anew during a run (as a move to a screen of another display does): the
// input that comes through the new window waits as well, so that the field's menu, asked for
// there by a right click, opens after the run.
TEST_F(InputDuringARunTest, InputThroughAWindowMadeAnewDuringARunWaits)
{
    QWidget elsewhere;
    bool menuDuringTheRun = true;
    const Steps steps{
        [this, &elsewhere] {
            // Made a child and a window again, the form is given a new window.
            const QPointer<QWindow> before = window();
            form.setParent(&elsewhere);
            form.setParent(nullptr, Qt::Window);
            form.show();
            EXPECT_TRUE(before.isNull()) << "the window was not made anew";
        },
        [this] {
            QTest::mouseClick(window(), Qt::RightButton, {},
                              field()->mapTo(&form, field()->rect().center()));
        },
        [&menuDuringTheRun] { menuDuringTheRun = QApplication::activePopupWidget() != nullptr; }};
    bool menuAfterTheRun = false;
    EXPECT_EQ(runWith(steps,
                      [&menuAfterTheRun] {
                          menuAfterTheRun = QApplication::activePopupWidget() != nullptr;
                          return menuAfterTheRun;
                      }),
              0);
    EXPECT_FALSE(menuDuringTheRun);
    EXPECT_TRUE(menuAfterTheRun);
    EXPECT_EQ(countsSum(), heldRun);
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// An exit pressed over the accessibility bus waits for the run, as an exit click does: the
// program ends after the run has shown its counts.
TEST_F(InputDuringARunTest, AnExitOverTheBusWaitsForTheRun)
{
    RunGate gate;
    field()->setText(QString::number(heldRun));
    // The press after the click has ended: QTest runs the event loop between press and release.
    QTimer::singleShot(0, &form, [this, &gate] {
        click(startButton());
        QTimer::singleShot(0, &form, [this, &gate] {
            pressOverTheBus(exitButton());
            // Not ended by the press: the run still goes.
            EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
            gate.open();
        });
    });
    EXPECT_EQ(execWithWatchdog(60s), 0);
    EXPECT_EQ(countsSum(), heldRun);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// When the system cannot give a run its thread, or the memory for it, the run is an error shown
// in the box, and the window and its captions stay as they were.
TEST_F(RandomFormTest, ARunThatCannotStartIsAnErrorAndTheWindowStays)
{
    const std::pair<std::function<void()>, const char *> failures[] = {
        {[] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
         },
         "The run could not start: "},
        {[] { throw std::bad_alloc(); }, "The run could not start: out of memory"},
    };
    start("6");
    const QString onesBefore = ones();
    const QString zerosBefore = zeros();
    for (const auto &[fail, message] : failures) {
        setWorkerStart([&fail = fail](const std::function<void(std::stop_token)> &) {
            fail();
            return std::jthread();
        });
        const MessageBoxSeen seen = answerMessageBox([this] { start("6"); });
        setWorkerStart({});
        SCOPED_TRACE(message);
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(seen.text.startsWith(message)) << seen.text.toStdString();
        EXPECT_EQ(ones(), onesBefore);
        EXPECT_EQ(zeros(), zerosBefore);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(form.isVisible());
    }
    // And the next run, with a thread, goes as ever.
    start("6");
    EXPECT_EQ(ones().mid(5).toInt() + zeros().mid(6).toInt(), 6);
}

TEST_F(RandomFormTest, TypingHasNoEffectUntilStart)
{
    QTest::keyClicks(field(), "5");
    EXPECT_EQ(field()->text(), "1000005");
    EXPECT_EQ(ones(), "ones");
    EXPECT_EQ(zeros(), "zeros");
}

TEST_F(RandomFormTest, AnErrorIsShownAndTheWindowCarriesOnAsItWas)
{
    start("4");
    const QString onesBefore = ones();
    const QString zerosBefore = zeros();
    const std::pair<QString, QString> errors[] = {
        {"12a", "Type mismatch: "},
        {"", "Type mismatch: "},
        {"<b>2.5</b>", "Type mismatch: "}, // markup, which the box must show as it is
        {"-3", "Overflow: "},
    };
    for (const auto &[text, prefix] : errors) {
        const MessageBoxSeen seen = answerMessageBox([this, &typed = text] { start(typed); });
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Tavelline");
        EXPECT_EQ(seen.format, Qt::PlainText);
        EXPECT_EQ(seen.role, QAccessible::AlertMessage);
        EXPECT_TRUE(seen.text.startsWith(prefix)) << seen.text.toStdString();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(field()->text(), text);
        EXPECT_EQ(ones(), onesBefore);
        EXPECT_EQ(zeros(), zerosBefore);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RandomFormTest, ExitAndClosingTheWindowEndTheEventLoopWithStatusZero)
{
    QTimer::singleShot(0, exitButton(),
                       [this] { QTest::mouseClick(exitButton(), Qt::LeftButton); });
    EXPECT_EQ(execWithWatchdog(), 0);

    QTimer::singleShot(0, &form, [this] { form.close(); });
    EXPECT_EQ(execWithWatchdog(), 0);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(RandomFormTest, AnUnexpectedErrorIsShownAndEndsTheEventLoopWithStatusOne)
{
    MessageBoxSeen seen;
    QTimer::singleShot(0, &form, [&] {
        seen = answerMessageBox(
            [&] { runHandler(form, [] { throw std::logic_error("no such thing"); }); });
    });
    EXPECT_EQ(execWithWatchdog(), 1);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.text.contains("no such thing")) << seen.text.toStdString();
}

// The frame is fixed, so that tiling desktops float the window rather than stretch it: a resize
// leaves the window and every control as they were.
TEST_F(RandomFormTest, TheFrameIsFixedAndResizingLeavesEverythingWhereItIs)
{
    EXPECT_EQ(form.minimumSize(), pixels(clientAreaTwips));
    EXPECT_EQ(form.maximumSize(), pixels(clientAreaTwips));
    QList<QRect> before;
    const auto widgets = form.findChildren<QWidget *>();
    for (const QWidget *widget : widgets)
        before.append(widget->geometry());
    for (const QSize size : {QSize(800, 600), QSize(200, 120), pixels(clientAreaTwips)}) {
        form.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(form.size(), pixels(clientAreaTwips));
        for (qsizetype i = 0; i < widgets.size(); ++i)
            EXPECT_EQ(widgets[i]->geometry(), before[i]) << widgets[i]->objectName().toStdString();
    }
}

// The largest count, and the widest ten-digit numbers, show whole in the field at its 18 points:
// the text is no wider than the field's text area (its contents less the line edit's own margins
// of 2 by 1 pixels, as it paints them), and moving the cursor from end to end does not scroll it.
// Run at scale 1, and at scale 2 through QT_SCALE_FACTOR, where hinting rounds differently.
TEST_F(RandomFormTest, TheFieldShowsTheLargestCountWhole)
{
    QLineEdit *box = field();
    EXPECT_EQ(QFontInfo(box->font()).pointSize(), 18);
    // As QLineEdit's own (protected) initStyleOption fills it in.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->contentsRect();
    option.lineWidth =
        box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect textArea = box->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, box)
                               .marginsRemoved(box->textMargins())
                               .adjusted(2, 1, -2, -1);
    std::cout << "scale " << form.devicePixelRatio() << ", field font "
              << QFontInfo(box->font()).family().toStdString() << ", text area " << textArea.width()
              << " pixels wide\n";
    for (const char *digits : {"2147483647", "1000000000", "8888888888", "0000000000"}) {
        SCOPED_TRACE(digits);
        box->setText(QString::fromLatin1(digits));
        const int width = box->fontMetrics().horizontalAdvance(box->text());
        EXPECT_LE(width, textArea.width());
        box->setCursorPosition(0);
        const QRect first = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        box->setCursorPosition(static_cast<int>(box->text().size()));
        const QRect last = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Unscrolled, the cursor moves across the text's whole width; scrolled, by less.
        EXPECT_EQ(last.center().x() - first.center().x(), width);
    }
}

// Many presses through the real window: every run's captions are right, and the error path
// leaves nothing behind.
TEST_F(RandomFormTest, SoakStartTenThousandTimes)
{
    for (int press = 0; press < 10'000; ++press) {
        const int iterations = press % 50;
        start(QString::number(iterations));
        const QString onesText = ones();
        const QString zerosText = zeros();
        ASSERT_TRUE(onesText.startsWith("ones ") && zerosText.startsWith("zeros "))
            << onesText.toStdString() << " / " << zerosText.toStdString();
        bool onesOk = false;
        bool zerosOk = false;
        const int onesCount = onesText.mid(5).toInt(&onesOk);
        const int zerosCount = zerosText.mid(6).toInt(&zerosOk);
        ASSERT_TRUE(onesOk && zerosOk && onesCount >= 0 && zerosCount >= 0);
        ASSERT_EQ(onesCount + zerosCount, iterations) << "press " << press;
    }
}

TEST_F(RandomFormTest, SoakTheErrorPathAThousandTimes)
{
    start("3");
    const QString onesBefore = ones();
    const auto objectsBefore = form.findChildren<QObject *>().size();
    for (int error = 0; error < 1'000; ++error) {
        const MessageBoxSeen seen = answerMessageBox([&] { start(error % 2 ? "x" : "-1"); });
        ASSERT_TRUE(seen.shown) << "error " << error;
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.findChildren<QObject *>().size(), objectsBefore);
    EXPECT_EQ(ones(), onesBefore);
}

} // namespace
