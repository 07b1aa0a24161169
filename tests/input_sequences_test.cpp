// Random sequences of what a user and a screen reader can do to the form, each given twice: once
// during a run, once with no run going. Input given during a run takes effect after it, in its
// order, as if given just then, so both must end alike: the field's text, the runs started and
// the text each read, the boxes shown and their messages, where the focus is, whether a menu is
// open, whether the program ended, and Qt's warnings. And each given once more with every step
// that meets an open message box given behind it, and again without those steps: the box is
// modal to every road, so both must end alike too.
//
// The sequences come from fixed seeds. A failing one is shrunk to its shortest failing form and
// printed as a line that TAVELLINE_SEQUENCE gives again (TAVELLINE_SEQUENCE="key/3 bus-insert/0").
// TAVELLINE_SEQUENCES sets how many are drawn (the platform's own windows in the end-to-end runs
// take a sample).

#include "form_fixture.h"

#include "window/background_run.h"
#include "window/field_capacity.h"
#include "window/random_form.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVersionNumber>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// What the user sees of a sequence once it has all taken effect.
struct Outcome
{
    QString field;
    QStringList runs;
    QStringList boxes;
    QString focus;
    bool menuOpen = false;
    bool ended = false;
    bool settled = true;
    QStringList warnings;
    // What each step met, for a failure's report: no part of what the user sees.
    std::string steps;

    bool operator==(const Outcome &other) const
    {
        return std::tie(field, runs, boxes, focus, menuOpen, ended, settled, warnings)
               == std::tie(other.field, other.runs, other.boxes, other.focus, other.menuOpen,
                           other.ended, other.settled, other.warnings);
    }
};

std::ostream &operator<<(std::ostream &out, const Outcome &outcome)
{
    const auto list = [](const QStringList &items) {
        QStringList shown;
        for (const QString &item : items)
            shown << (item.size() > 60 ? item.left(60) + QStringLiteral("...") : item);
        return shown.join(QStringLiteral(" | ")).toStdString();
    };
    return out << "field \"" << outcome.field.left(60).toStdString() << "\", runs ["
               << list(outcome.runs) << "], boxes [" << list(outcome.boxes) << "], focus "
               << outcome.focus.toStdString() << (outcome.menuOpen ? ", a menu open" : "")
               << (outcome.ended ? ", ended" : "")
               << (outcome.settled ? "" : ", still going after the limit") << ", warnings ["
               << list(outcome.warnings) << "]\n  step by step:" << outcome.steps;
}

// The texts the steps paste, drop, commit and write: numbers, no numbers, nothing, and one
// longer than the field takes.
const QString &textOf(int variant)
{
    static const QString texts[] = {QStringLiteral("7"),
                                    QStringLiteral("12"),
                                    QStringLiteral("x"),
                                    QString(),
                                    QStringLiteral("-1"),
                                    QStringLiteral("2.5"),
                                    QString(fieldCapacity + 4, QLatin1Char('1'))};
    return texts[variant % std::size(texts)];
}
constexpr int textCount = 7;

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
// Digits, letters and signs, editing and moving keys (P and Down choose in the field's menu), the
// keys that answer a box (Return, Escape, Space) and Tab, which moves the focus.
constexpr Key keys[] = {
    {Qt::Key_1, {}},         {Qt::Key_5, {}},      {Qt::Key_0, {}},
    {Qt::Key_A, {}},         {Qt::Key_Minus, {}},  {Qt::Key_Period, {}},
    {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}, {Qt::Key_Home, {}},
    {Qt::Key_End, {}},       {Qt::Key_Left, {}},   {Qt::Key_A, Qt::ControlModifier},
    {Qt::Key_P, {}},         {Qt::Key_Down, {}},   {Qt::Key_Z, Qt::ControlModifier},
    {Qt::Key_Return, {}},    {Qt::Key_Escape, {}}, {Qt::Key_Space, {}},
    {Qt::Key_Tab, {}},
};

class Driver;

// Offsets in the field's text: 0, 1, and one past any text's end.
constexpr int pastTheEnd(int variant)
{
    return variant < 2 ? variant : 1'000'000;
}

// How a step reaches the form. Keys, an input method's text and a screen reader's edits (which
// keys would make) go to an open box, or nowhere; a user gives the rest (the pointer, a screen
// reader's presses) once the box is answered. The clipboard is no input to the form: another
// program copies.
enum class Road { Key, Pointer, BusEdit, BusPress, Clipboard };

struct Action
{
    const char *name;
    Road road;
    int variants;
    // How often it is drawn, against the others: exit rarely, since it ends the sequence.
    int weight;
    void (*give)(Driver &, int);
};

struct Step
{
    std::size_t action;
    int variant;
};
using Sequence = std::vector<Step>;

enum class Mode {
    // Given with no run going, each step once the one before has taken effect, the rest after an
    // open box is answered, but keys.
    NoRun,
    // Given during a run, which goes on until all has come.
    DuringARun,
    // As NoRun, but every step is given as it comes, behind an open box too.
    BehindBoxes,
};

// A fresh form, given one sequence in one mode, from its own event loop.
class Driver : public QObject
{
public:
    Driver() { form.show(); }

    QWindow *window() const { return form.windowHandle(); }
    // Keys go to an open box, or else to the form (which hands them to an open menu): as the
    // desktop gives them, whatever the offscreen platform makes of the windows' activation.
    QWindow *keyWindow() const
    {
        QWindow *modal = QGuiApplication::modalWindow();
        return modal != nullptr ? modal : window();
    }
    // The window system gives a window that a box blocks no pointer input; a test that sends it
    // an event does what the window system would.
    bool blocked() const
    {
        const QWindow *modal = QGuiApplication::modalWindow();
        return modal != nullptr && modal != window();
    }
    void send(QEvent &event) const
    {
        if (!blocked())
            QCoreApplication::sendEvent(window(), &event);
    }
    QLineEdit *field() const { return child<QLineEdit>(form, "txtIterations"); }
    QPushButton *button(const char *name) const { return child<QPushButton>(form, name); }
    QPoint at(QWidget *control, double across = 0.5) const
    {
        return control->mapTo(
            &form, QPoint(static_cast<int>(control->width() * across), control->height() / 2));
    }
    void click(QWidget *control, Qt::MouseButton button = Qt::LeftButton, double across = 0.5) const
    {
        QTest::mouseClick(window(), button, {}, at(control, across));
    }
    // Chooses Paste in the field's menu, if one opened. With no run going the menu opens now,
    // which a newer Qt may do a pass or two of the event loop later, as held input gives it.
    void chooseInTheMenu(bool opens) const
    {
        for (int pass = 0; opens && QGuiApplication::overrideCursor() == nullptr && pass < 5
                           && QApplication::activePopupWidget() == nullptr;
             ++pass)
            QCoreApplication::processEvents();
        QTest::keyClick(keyWindow(), Qt::Key_P);
        QTest::keyClick(keyWindow(), Qt::Key_Escape);
    }
    QAccessibleInterface *fieldAccessible() const
    {
        return QAccessible::queryAccessibleInterface(field());
    }
    void press(const char *name) const
    {
        QAccessible::queryAccessibleInterface(button(name))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
    }
    void drop(const QString &text) const
    {
        QMimeData data;
        data.setText(text);
        const QPoint middle = at(field());
        QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        send(enter);
        QDragMoveEvent move(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        send(move);
        QDropEvent dropped(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        send(dropped);
    }

    Outcome give(const Sequence &sequence, Mode mode, std::vector<std::size_t> *behindBoxes);

    RandomForm form;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The box shown, whether or not the platform has activated it yet.
    [[nodiscard]] static QMessageBox *openBox()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (auto *box = qobject_cast<QMessageBox *>(window); box != nullptr && box->isVisible())
                return box;
        }
        return nullptr;
    }
    // A pass of the driver's event loop.
    void tick();
    // The box answered with its button, and the form active again, as the desktop makes it once
    // its box has gone (the offscreen platform leaves no window active).
    void answer(QMessageBox &box)
    {
        box.accept();
        m_outcome.steps += " [answered]";
        form.activateWindow();
        m_pause = 3;
    }

    const Sequence *m_sequence = nullptr;
    Mode m_mode = Mode::NoRun;
    std::vector<std::size_t> *m_behindBoxes = nullptr;
    std::size_t m_next = 0;
    int m_pause = 0;
    bool m_giving = false;
    int m_stuck = 0;
    // Given after the sequence: once it has reached the form, or the box, all that came before
    // it has taken effect.
    InputSentinel m_sentinel;
    bool m_sentinelGiven = false;
    bool m_done = false;
    Outcome m_outcome;
};

// Whether the platform activates windows: the offscreen one activates none of its own, and a
// Wayland client asks for nothing (the compositor gives the keyboard to the window it chooses).
bool activates()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

const Action actions[] = {
    {"key", Road::Key, static_cast<int>(std::size(keys)), 48,
     [](Driver &d, int v) { QTest::keyClick(d.keyWindow(), keys[v].key, keys[v].modifiers); }},
    {"paste-key", Road::Key, 2, 12,
     [](Driver &d, int v) {
         if (v == 0)
             QTest::keyClick(d.keyWindow(), Qt::Key_V, Qt::ControlModifier);
         else
             QTest::keyClick(d.keyWindow(), Qt::Key_Insert, Qt::ShiftModifier);
     }},
    {"input-method", Road::Key, textCount, 8,
     [](Driver &d, int v) {
         QInputMethodEvent event;
         event.setCommitString(textOf(v));
         // As the platform's input method sends it, to where keys go: an open menu, or the focus
         // of the window with the focus.
         QObject *focus = d.keyWindow()->focusObject();
         if (QWidget *menu = QApplication::activePopupWidget())
             focus = menu;
         if (focus != nullptr)
             QCoreApplication::sendEvent(focus, &event);
     }},
    {"click-start", Road::Pointer, 1, 12,
     [](Driver &d, int) { d.click(d.button("randomButton")); }},
    {"click-exit", Road::Pointer, 1, 1, [](Driver &d, int) { d.click(d.button("exitButton")); }},
    {"click-field", Road::Pointer, 3, 16,
     [](Driver &d, int v) { d.click(d.field(), Qt::LeftButton, 0.1 + 0.4 * v); }},
    // The field's menu, asked for by a right click or by the menu key, and its Paste chosen by
    // its key; Escape closes it where an empty clipboard leaves Paste disabled. A menu left open
    // would take the steps after it in ways of its own, which are Qt's.
    {"menu-paste", Road::Pointer, 1, 4,
     [](Driver &d, int) {
         // Behind a box the click opens no menu, and there is nothing to choose in.
         const bool opens = !d.blocked();
         d.click(d.field(), Qt::RightButton);
         if (opens)
             d.chooseInTheMenu(true);
     }},
    {"middle-click-field", Road::Pointer, 1, 4,
     [](Driver &d, int) { d.click(d.field(), Qt::MiddleButton); }},
    {"menu-key-paste", Road::Key, 1, 4,
     [](Driver &d, int) {
         // To the window with the keyboard, as the platform asks for the menu, which a box just
         // shown has once the desktop has activated it: Qt hands the request to the focus of the
         // active window. (A box counts as active while its form is, which is why the window
         // itself is asked.)
         if (activates())
             static_cast<void>(QTest::qWaitFor(
                 [&d] { return QGuiApplication::focusWindow() == d.keyWindow(); }, 5'000));
         QContextMenuEvent event(QContextMenuEvent::Keyboard, {}, d.form.mapToGlobal(QPoint()));
         // The field's menu, where the field has the focus and no box takes the key.
         const bool opens = !d.blocked() && d.form.focusWidget() == d.field();
         QCoreApplication::sendEvent(d.keyWindow(), &event);
         d.chooseInTheMenu(opens);
     }},
    {"wheel-field", Road::Pointer, 1, 4,
     [](Driver &d, int) {
         const QPointF at = d.at(d.field());
         QWheelEvent event(at, d.form.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
         d.send(event);
     }},
    {"drop", Road::Pointer, textCount, 8, [](Driver &d, int v) { d.drop(textOf(v)); }},
    {"copy", Road::Clipboard, textCount, 8,
     [](Driver & /*d*/, int v) {
         if (textOf(v).isEmpty())
             QGuiApplication::clipboard()->clear();
         else
             QGuiApplication::clipboard()->setText(textOf(v));
         // Copied once the system has it: on Wayland the compositor takes the copy from the
         // program, which reads it back meanwhile as nothing.
         static_cast<void>(QTest::qWaitFor(
             [v] { return QGuiApplication::clipboard()->text() == textOf(v); }, 5'000));
     }},
    {"bus-press-start", Road::BusPress, 1, 12, [](Driver &d, int) { d.press("randomButton"); }},
    {"bus-press-exit", Road::BusPress, 1, 1, [](Driver &d, int) { d.press("exitButton"); }},
    // At the start, after the first character, or past the end, which is the end of the text the
    // edit meets at its turn. (The end of the text as it is now would be another place then.)
    {"bus-insert", Road::BusEdit, textCount * 3, 12,
     [](Driver &d, int v) {
         d.fieldAccessible()->editableTextInterface()->insertText(pastTheEnd(v % 3), textOf(v / 3));
     }},
    {"bus-delete", Road::BusEdit, 3, 4,
     [](Driver &d, int v) {
         const std::pair<int, int> ranges[] = {{0, 1}, {0, pastTheEnd(2)}, {1, 3}};
         d.fieldAccessible()->editableTextInterface()->deleteText(ranges[v].first,
                                                                  ranges[v].second);
     }},
    {"bus-set-text", Road::BusEdit, textCount, 8,
     [](Driver &d, int v) { d.fieldAccessible()->setText(QAccessible::Value, textOf(v)); }},
    {"bus-caret", Road::BusEdit, 3, 4,
     [](Driver &d, int v) {
         d.fieldAccessible()->textInterface()->setCursorPosition(pastTheEnd(v));
     }},
    {"bus-focus-field", Road::BusEdit, 1, 4,
     [](Driver &d, int) {
         d.fieldAccessible()->actionInterface()->doAction(
             QAccessibleActionInterface::setFocusAction());
     }},
};

std::size_t actionNamed(const std::string &name)
{
    for (std::size_t i = 0; i < std::size(actions); ++i) {
        if (name == actions[i].name)
            return i;
    }
    ADD_FAILURE() << "no action " << name;
    return 0;
}

bool opensAMenu(const Step &step)
{
    const std::string name = actions[step.action].name;
    return name == "menu-paste" || name == "menu-key-paste";
}

// Qt gives the menu key's request to the application's focus widget, which a platform that
// leaves the windows' activation to chance leaves to chance as well: the menu key is in where
// windows are activated (X11), out elsewhere, where the window tests of the form cover it.
bool menuKeyWorks()
{
    return activates();
}

// Whether the test's copies reach the system's clipboard: a Wayland compositor takes a copy only
// from a window with the keyboard, which a virtual output without a keyboard gives none, and
// then offers a copy gone stale. There the clipboard is left out: the pastes, the copies and the
// middle click.
bool clipboardWorks()
{
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

bool usesTheClipboard(std::string_view name)
{
    return name == "copy" || name == "paste-key" || name == "menu-paste" || name == "menu-key-paste"
           || name == "middle-click-field";
}

// Whether the step may select text in the field (Ctrl+A, or Tab, whose focus selects it all),
// which on X11 makes the selection the primary one.
bool selects(const Step &step)
{
    if (std::string_view(actions[step.action].name) != "key")
        return false;
    const Key &key = keys[step.variant];
    return key.key == Qt::Key_Tab || (key.key == Qt::Key_A && key.modifiers != Qt::NoModifier);
}

// A menu's Paste reads the clipboard when it is chosen, which for a menu asked for during a run
// is after it: a sequence copies only before it first asks for a menu. A middle click pastes the
// primary selection of its moment, which the field's own selecting changes, later during a run:
// a sequence middle-clicks only before it first selects, and only where there is a primary
// selection (X11): elsewhere the middle click pastes nothing, and on Qt 6.11's offscreen
// platform it leaves the next right click without its menu.
Sequence drawn(std::uint32_t seed, std::size_t length)
{
    std::mt19937 random(seed);
    int total = 0;
    for (const Action &action : actions)
        total += action.weight;
    Sequence sequence;
    bool menuAskedFor = false;
    bool selected = false;
    while (sequence.size() < length) {
        int pick = static_cast<int>(random() % static_cast<std::uint32_t>(total));
        std::size_t index = 0;
        while (pick >= actions[index].weight)
            pick -= actions[index++].weight;
        const Step step{index, static_cast<int>(
                                   random() % static_cast<std::uint32_t>(actions[index].variants))};
        const std::string_view name = actions[index].name;
        if ((menuAskedFor && actions[index].road == Road::Clipboard)
            || (name == "menu-key-paste" && !menuKeyWorks())
            || (usesTheClipboard(name) && !clipboardWorks())
            || (name == "middle-click-field"
                && (selected || !QGuiApplication::clipboard()->supportsSelection())))
            continue;
        menuAskedFor = menuAskedFor || opensAMenu(step);
        selected = selected || selects(step);
        sequence.push_back(step);
    }
    return sequence;
}

std::string written(const Sequence &sequence)
{
    std::string line;
    for (const Step &step : sequence)
        line += (line.empty() ? "" : " ") + std::string(actions[step.action].name) + "/"
                + std::to_string(step.variant);
    return line;
}

Sequence read(const std::string &line)
{
    Sequence sequence;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const auto slash = word.find('/');
        sequence.push_back({actionNamed(word.substr(0, slash)), std::stoi(word.substr(slash + 1))});
    }
    return sequence;
}

// Qt's warnings while a sequence goes on.
QStringList *warningsSeen = nullptr;
QtMessageHandler qtHandler = nullptr;

void noteWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The offscreen platform says what it cannot do, as a window activates.
    if (warningsSeen != nullptr && type >= QtWarningMsg
        && !message.startsWith(QStringLiteral("This plugin does not support")))
        warningsSeen->append(message);
    if (qtHandler != nullptr)
        qtHandler(type, context, message);
}

bool Driver::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched) != nullptr) {
        auto *box = static_cast<QMessageBox *>(watched);
        m_outcome.boxes.append(box->text());
        m_outcome.steps += " [box \"" + box->text().left(12).toStdString() + "\" shown]";
        // As the desktop gives a new box the focus; the offscreen platform does not.
        box->activateWindow();
    }
    // What reaches the field and the buttons, and the form's activation, for a failure's report.
    const bool control =
        watched == field() || watched == button("randomButton") || watched == button("exitButton");
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (control)
            m_outcome.steps += " <" + watched->objectName().toStdString() + " "
                               + std::to_string(event->type()) + ">";
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        if (watched == &form)
            m_outcome.steps += " <form " + std::to_string(event->type()) + ">";
        break;
    default:
        break;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget == nullptr
        || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    // A key that reaches a box: what was held for it is still coming.
    if (qobject_cast<QMessageBox *>(widget->window()) != nullptr)
        m_stuck = 0;
    return false;
}

Outcome Driver::give(const Sequence &sequence, Mode mode, std::vector<std::size_t> *behindBoxes)
{
    m_sequence = &sequence;
    m_mode = mode;
    m_behindBoxes = behindBoxes;
    m_outcome = {};
    warningsSeen = &m_outcome.warnings;
    qtHandler = qInstallMessageHandler(noteWarning);
    QCoreApplication::instance()->installEventFilter(this);

    // Every run's text, as it reads it when it starts; the first, with which a sequence during a
    // run begins, waits until the sequence has all come.
    struct FirstRun
    {
        std::mutex mutex;
        std::condition_variable_any opened;
        bool open = false;
    };
    auto first = std::make_shared<FirstRun>();
    bool firstStarted = false;
    setWorkerStart([&, first](std::function<void(std::stop_token)> work) {
        const bool waits = !firstStarted && m_mode == Mode::DuringARun;
        if (firstStarted)
            m_outcome.runs.append(field()->text());
        firstStarted = true;
        return std::jthread([first, waits, work = std::move(work)](const std::stop_token &stop) {
            if (waits) {
                std::unique_lock lock(first->mutex);
                first->opened.wait(lock, stop, [&first] { return first->open; });
            }
            work(stop);
        });
    });
    const auto openFirstRun = [first] {
        {
            const std::lock_guard lock(first->mutex);
            first->open = true;
        }
        first->opened.notify_all();
    };

    form.activateWindow();
    if (!(activates() ? QTest::qWaitForWindowActive(&form) : QTest::qWaitForWindowExposed(&form)))
        m_outcome.warnings.append(QStringLiteral("the form was not shown"));
    // Every sequence begins in the same place: the field holds 0 and a run of it has begun with
    // a click on start, which has the focus then. During a run that run goes on.
    field()->setText(QStringLiteral("0"));
    click(button("randomButton"));
    if (mode != Mode::DuringARun)
        waitForRunsToEnd();

    QTimer ticks;
    connect(&ticks, &QTimer::timeout, this, [this] { tick(); });
    ticks.start(0);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(2); });
    watchdog.start(30'000);
    bool given = false;
    // The run a sequence during a run begins with ends once all of it has come.
    connect(&ticks, &QTimer::timeout, this, [&] {
        if (!given && mode == Mode::DuringARun && m_sentinelGiven) {
            given = true;
            openFirstRun();
        }
    });
    // The application's own loop, as the program's: its exit ends it.
    const int status = QApplication::exec();
    m_outcome.ended = !m_done;
    m_outcome.settled = status != 2;
    m_outcome.field = field()->text();
    // The control that has the form's focus, whether or not the platform has the form active.
    if (QWidget *focus = form.focusWidget())
        m_outcome.focus = focus->objectName();
    m_outcome.menuOpen = QApplication::activePopupWidget() != nullptr;

    openFirstRun();
    QCoreApplication::instance()->removeEventFilter(this);
    qInstallMessageHandler(qtHandler);
    warningsSeen = nullptr;
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (QMessageBox *box = openBox())
        box->accept();
    form.close();
    setWorkerStart({});
    return m_outcome;
}

void Driver::tick()
{
    // A step that waits for the window system runs the event loop, whose ticks wait for it.
    if (m_done || m_giving)
        return;
    // A step's effect may take a pass or two of the event loop (a press over the bus, a
    // refusal's box), and a run it starts all of its length: with no run going, the next comes
    // after. During a run the input all comes while it goes.
    if (m_pause > 0) {
        --m_pause;
        return;
    }
    if (m_mode != Mode::DuringARun && m_next > 0 && QGuiApplication::overrideCursor() != nullptr) {
        // And a few passes after its end, for its box to be shown and given the focus.
        m_pause = 3;
        return;
    }
    QMessageBox *box = openBox();
    // The desktop gives the form back the focus once a box or a menu of its has gone; the
    // offscreen platform leaves no window active.
    if (box == nullptr && QApplication::activePopupWidget() == nullptr && !form.isActiveWindow()
        && QGuiApplication::platformName() != QLatin1String("wayland")) {
        form.activateWindow();
        m_pause = 3;
        return;
    }
    if (m_next < m_sequence->size()) {
        const Step &step = (*m_sequence)[m_next];
        const Action &action = actions[step.action];
        const bool waitsForTheBox = action.road == Road::Pointer || action.road == Road::BusPress;
        if (box != nullptr && waitsForTheBox && m_mode != Mode::BehindBoxes) {
            // The user answers the box before going on.
            answer(*box);
            return;
        }
        if (box != nullptr && waitsForTheBox && m_behindBoxes != nullptr)
            m_behindBoxes->push_back(m_next);
        ++m_next;
        // The user points at the form as it is drawn: what a step changed is drawn first.
        QCoreApplication::sendPostedEvents(&form, QEvent::UpdateRequest);
        m_giving = true;
        action.give(*this, step.variant);
        m_giving = false;
        const QMessageBox *boxNow = openBox();
        std::ostringstream met;
        met << " " << action.name << "/" << step.variant << ": \""
            << field()->text().left(20).toStdString() << "\""
            << (QGuiApplication::overrideCursor() != nullptr ? ", running" : "")
            << (boxNow != nullptr ? ", box \"" + boxNow->text().left(12).toStdString() + "\"" : "")
            << (QApplication::activePopupWidget() != nullptr ? ", a menu" : "") << ";";
        m_outcome.steps += met.str();
        if (std::getenv("TAVELLINE_SEQUENCE_TRACE") != nullptr)
            std::cout << met.str() << "\n" << std::flush;
        m_pause = 3;
        return;
    }
    if (!m_sentinelGiven) {
        m_sentinel.give(keyWindow());
        m_sentinelGiven = true;
        return;
    }
    // What still waits for an open box: the box is answered, a few passes after the last key
    // held for it reached it, as a user answers it when they are done.
    if (box != nullptr) {
        if (++m_stuck > 5) {
            answer(*box);
            m_stuck = 0;
        }
        return;
    }
    m_stuck = 0;
    if (!m_sentinel.arrived() || QGuiApplication::overrideCursor() != nullptr)
        return;
    m_done = true;
    QCoreApplication::exit(0);
}

// The shortest form of a failing sequence: steps left out one at a time for as long as it still
// fails.
Sequence shrunk(Sequence failing, const std::function<bool(const Sequence &)> &fails)
{
    for (bool shorter = true; shorter;) {
        shorter = false;
        for (std::size_t i = 0; i < failing.size() && !shorter; ++i) {
            Sequence candidate = failing;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i));
            if (fails(candidate)) {
                failing = std::move(candidate);
                shorter = true;
            }
        }
    }
    return failing;
}

Outcome given(const Sequence &sequence, Mode mode, std::vector<std::size_t> *behindBoxes = nullptr)
{
    // Each begins with the same copies: the field of the sequence before may have left its
    // selection as the primary one.
    // Where the clipboard is left out, it is not touched: Qt 6.4's Wayland plugin, which has no
    // keyboard's seat to give a copy to, keeps each copy for ever.
    if (clipboardWorks()) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("3"));
        if (clipboard->supportsSelection())
            clipboard->setText(QStringLiteral("4"), QClipboard::Selection);
        // Once the system has them: a window system may take them from the program first.
        static_cast<void>(QTest::qWaitFor(
            [clipboard] {
                return clipboard->text() == QStringLiteral("3")
                       && (!clipboard->supportsSelection()
                           || clipboard->text(QClipboard::Selection) == QStringLiteral("4"));
            },
            5'000));
    }
    Driver driver;
    return driver.give(sequence, mode, behindBoxes);
}

// Whether the sequence ends alike during a run and with no run going.
bool endsAlikeDuringARun(const Sequence &sequence, std::string *difference = nullptr)
{
    const Outcome noRun = given(sequence, Mode::NoRun);
    const Outcome duringARun = given(sequence, Mode::DuringARun);
    if (noRun == duringARun && noRun.settled)
        return true;
    if (difference != nullptr) {
        std::ostringstream out;
        out << "with no run:  " << noRun << "\nduring a run: " << duringARun;
        *difference = out.str();
    }
    return false;
}

// Whether the sequence ends alike with the steps that meet an open box given behind it and
// without them.
bool endsAlikeBehindBoxes(const Sequence &sequence, std::string *difference = nullptr)
{
    std::vector<std::size_t> behind;
    const Outcome withThem = given(sequence, Mode::BehindBoxes, &behind);
    if (behind.empty() && withThem.settled)
        return true;
    Sequence without;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (std::find(behind.begin(), behind.end(), i) == behind.end())
            without.push_back(sequence[i]);
    }
    const Outcome withoutThem = given(without, Mode::BehindBoxes);
    if (withThem == withoutThem && withThem.settled)
        return true;
    if (difference != nullptr) {
        std::ostringstream out;
        out << "with the steps behind a box:    " << withThem
            << "\nwithout the steps behind a box: " << withoutThem;
        *difference = out.str();
    }
    return false;
}

// Faults these comparisons found, given before the drawn sequences.
const char *const foundBefore[] = {
    // A screen reader's edit during a run waits as the edit it was: the 5 typed before it stays.
    "click-field/1 key/9 key/1 bus-insert/0",
    // A screen reader's press and edit behind a box are blocked, as a click and keys would be;
    // the press came to the box already open.
    "bus-set-text/2 bus-press-start/0 bus-set-text/1 bus-press-start/0",
    // Each refused paste has its box, at its turn.
    "copy/6 click-field/1 paste-key/0 key/15 paste-key/0 key/15",
};

std::vector<Sequence> sequencesToGive()
{
    if (const char *line = std::getenv("TAVELLINE_SEQUENCE"))
        return {read(line)};
    const char *count = std::getenv("TAVELLINE_SEQUENCES");
    const int sequences = count != nullptr ? std::atoi(count) : 400;
    std::vector<Sequence> all;
    for (const char *line : foundBefore) {
        const Sequence sequence = read(line);
        const bool usable = std::all_of(sequence.begin(), sequence.end(), [](const Step &step) {
            return clipboardWorks() || !usesTheClipboard(actions[step.action].name);
        });
        if (usable)
            all.push_back(sequence);
    }
    for (int seed = 1; seed <= sequences; ++seed)
        all.push_back(drawn(static_cast<std::uint32_t>(seed), 16));
    return all;
}

// What the sequences given came to, with no run going: how much of each thing they did.
struct Tally
{
    int sequences = 0;
    int steps = 0;
    int runs = 0;
    int boxes = 0;
    int ended = 0;
    int menus = 0;
};

// Qt 6.4's Wayland plugin frees a window whose frame callback its event thread may be handling
// (QWaylandWindow::reset takes no lock; 6.8 takes one): hundreds of windows made and closed here
// crash it now and then, in Qt, on a busy machine.
bool waylandPluginSurvivesClosedWindows()
{
    return QGuiApplication::platformName() != QLatin1String("wayland")
           || QLibraryInfo::version() >= QVersionNumber(6, 8);
}

void expectEachEndsAlike(bool (*endsAlike)(const Sequence &, std::string *))
{
    if (!waylandPluginSurvivesClosedWindows())
        GTEST_SKIP() << "Qt " << qVersion()
                     << "'s Wayland plugin frees a closed window while its frame callback may "
                        "still be handled; on Qt 6.8 and later the sequences run here";
    Tally tally;
    for (const Sequence &sequence : sequencesToGive()) {
        const Outcome outcome = given(sequence, Mode::NoRun);
        ++tally.sequences;
        tally.steps += static_cast<int>(sequence.size());
        tally.runs += static_cast<int>(outcome.runs.size());
        tally.boxes += static_cast<int>(outcome.boxes.size());
        tally.ended += outcome.ended ? 1 : 0;
        tally.menus += outcome.menuOpen ? 1 : 0;
        std::string difference;
        if (endsAlike(sequence, &difference))
            continue;
        const Sequence shortest =
            shrunk(sequence, [endsAlike](const Sequence &s) { return !endsAlike(s, nullptr); });
        std::string shortestDifference;
        if (endsAlike(shortest, &shortestDifference))
            ADD_FAILURE() << "TAVELLINE_SEQUENCE=\"" << written(sequence)
                          << "\" (its shortest form passed when given again)\n"
                          << difference;
        else
            ADD_FAILURE() << "TAVELLINE_SEQUENCE=\"" << written(shortest) << "\"\n"
                          << shortestDifference;
        // One fault, shrunk, says more than the same fault found again and again.
        return;
    }
    std::cout << tally.sequences << " sequences of " << tally.steps
              << " steps, with no run going: " << tally.runs << " runs, " << tally.boxes
              << " boxes, " << tally.ended << " ended by exit, " << tally.menus
              << " with a menu open at the end\n";
}

TEST(InputSequencesTest, EachEndsAlikeDuringARunAndWithNone)
{
    expectEachEndsAlike(endsAlikeDuringARun);
}

TEST(InputSequencesTest, EachEndsAlikeWithTheStepsBehindABoxAndWithoutThem)
{
    expectEachEndsAlike(endsAlikeBehindBoxes);
}

} // namespace
