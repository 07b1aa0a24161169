// What the user gives the field reaches the run, and the run's message, whole: no length limit of
// the toolkit's cuts it, a text longer than the field takes is refused with a word rather than
// cut, and no character in it is lost or shown raw on the way to the box.

#include "form_fixture.h"

#include "window/clipboard_text.h"
#include "window/random_form.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <string_view>

namespace {

class FormInputTest : public ShownFormTest
{
protected:
    // The text of the box that the action brings up, which is then dismissed; empty if none came.
    static QString messageOf(const std::function<void()> &action)
    {
        return answerMessageBox(action).text;
    }
    QString messageOfStart() const
    {
        return messageOf([this] { clickStart(); });
    }
};

// The ways text reaches the field, as the platform, Qt's menu and assistive technology bring it.
struct Way
{
    const char *name;
    std::function<void(QLineEdit &, const QString &)> give;
    // A drop puts its text beside the field's, where the others put it in its place.
    bool besideTheText = false;
};

void pasteWithKey(QLineEdit &field, const QString &text, QKeyCombination key)
{
    QGuiApplication::clipboard()->setText(text);
    field.setFocus();
    field.selectAll();
    QTest::keyClick(&field, key.key(), key.keyboardModifiers());
}

// Chooses the Paste of the field's own menu, opened as a right click opens it.
void pasteFromTheMenu(QLineEdit &field, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    field.selectAll();
    QContextMenuEvent request(QContextMenuEvent::Mouse, field.rect().center(),
                              field.mapToGlobal(field.rect().center()));
    QCoreApplication::sendEvent(&field, &request);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction *paste = nullptr;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste")))
            paste = action;
    }
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
    menu->close();
}

void drop(QLineEdit &field, const QString &text)
{
    QMimeData data;
    data.setText(text);
    const QPoint middle = field.rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&field, &enter);
    QDropEvent dropped(middle, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&field, &dropped);
}

void commitOverTheInputMethod(QLineEdit &field, const QString &text)
{
    field.setFocus();
    field.selectAll();
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(&field, &event);
}

void replaceOverTheBus(QLineEdit &field, const QString &text)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&field);
    accessible->editableTextInterface()->replaceText(
        0, accessible->textInterface()->characterCount(), text);
}

void setOverTheBus(QLineEdit &field, const QString &text)
{
    QAccessible::queryAccessibleInterface(&field)->setText(QAccessible::Value, text);
}

// Types the text's last character after the rest, which is set first.
void typeTheLastCharacter(QLineEdit &field, const QString &text)
{
    field.setText(text.chopped(1));
    field.setFocus();
    field.end(false);
    QTest::keyClick(&field, text.back().toLatin1());
}

const Way ways[] = {
    {"Ctrl+V", [](QLineEdit &f, const QString &t) { pasteWithKey(f, t, Qt::CTRL | Qt::Key_V); }},
    {"Shift+Insert",
     [](QLineEdit &f, const QString &t) { pasteWithKey(f, t, Qt::SHIFT | Qt::Key_Insert); }},
    {"the context menu's Paste", pasteFromTheMenu},
    {"a drop", drop, true},
    {"an input method", commitOverTheInputMethod},
    {"a screen reader's replaced text", replaceOverTheBus},
    {"a screen reader's new value", setOverTheBus},
    {"a key", typeTheLastCharacter},
};

constexpr qsizetype capacity = 4096;

// However it comes, a text of the field's capacity is taken whole and runs as written.
TEST_F(FormInputTest, ATextOfTheFieldsCapacityIsTakenWholeAndRunsAsWritten)
{
    const QString zerosThenFive = QString(capacity - 1, QLatin1Char('0')) + QLatin1Char('5');
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        field()->setText(way.besideTheText ? QString() : QStringLiteral("1"));
        way.give(*field(), zerosThenFive);
        EXPECT_EQ(field()->text(), zerosThenFive);
        clickStart();
        EXPECT_EQ(countsSum(), 5);
    }
}

// However it comes, a longer text is refused whole, with a box that says how long the field's
// text would have been and what it takes; the field keeps what it had, and nothing is cut. A huge
// text never reaches the line edit's own editing, which would first take it in a character at a
// time (memory and seconds for a large paste) and only then undo it.
TEST_F(FormInputTest, ALongerTextIsRefusedWithAMessageAndTheFieldKeepsItsText)
{
    const QString kept = QStringLiteral("250");
    for (const qsizetype length : {capacity + 1, qsizetype{1} << 20}) {
        const QString text = QString(length - 1, QLatin1Char('0')) + QLatin1Char('7');
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(length));
            const bool typed = std::string_view(way.name) == "a key";
            if (typed && length > capacity + 1)
                continue;
            field()->setText(kept);
            const QSignalSpy takenIn(field(), &QLineEdit::inputRejected);
            const QString message = messageOf([&] { way.give(*field(), text); });
            EXPECT_EQ(message, QStringLiteral("Too long: the text would be %1 characters long; "
                                              "the field takes at most 4096 characters, and "
                                              "keeps the text it had.")
                                   .arg(length + (way.besideTheText ? kept.size() : 0)));
            EXPECT_EQ(field()->text(), typed ? text.chopped(1) : kept);
            if (!typed) {
                EXPECT_EQ(takenIn.count(), 0) << "the line edit took the text in first";
            }
        }
    }
}

// From the field's text through the run to the box: a NUL ends nothing, and the characters that
// would reorder or hide the message's own words, or pass for a blank, show as escapes.
TEST_F(FormInputTest, TheMessageQuotesTheWholeTextWithEveryCharacterVisible)
{
    const QString suffix = QStringLiteral(" is not a number; a number is written like 100000, "
                                          "2.5e3 or 1e5.");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("100") + QChar(0) + QStringLiteral("5"),
         QStringLiteral(R"(Type mismatch: "100\u00005")")},
        {QStringLiteral("\u202E100"), QStringLiteral(R"(Type mismatch: "\u202E100")")},
        {QStringLiteral("\u200B1\t2\u001B"),
         QStringLiteral(R"(Type mismatch: "\u200B1\t2\u001B")")},
        // A no-break space, which would read as the blank the grammar takes.
        {QStringLiteral("\u00A05"), QStringLiteral(R"(Type mismatch: "\u00A05")")},
    };
    for (const auto &[text, shown] : cases) {
        SCOPED_TRACE(shown.toStdString());
        field()->setText(text);
        EXPECT_EQ(field()->text(), text);
        EXPECT_EQ(messageOfStart(), shown + suffix);
    }
}

// A paste whose text the system cannot give (no memory for it, or the program that copied it
// gone in the middle of the transfer) is refused with a message that says why: the field keeps
// its text and its selection, rather than losing the selection to a paste of nothing.
TEST_F(FormInputTest, APasteThatCannotBeReadIsRefusedAndTheFieldKeepsItsSelection)
{
    QMimeData offeredButEmpty;
    offeredButEmpty.setData(QStringLiteral("text/plain"), {});
    const std::pair<const char *, ClipboardData> failures[] = {
        {"there is not enough memory for it",
         [](QClipboard::Mode) -> const QMimeData * { throw std::bad_alloc(); }},
        {"the program it was copied from did not give it",
         [&offeredButEmpty](QClipboard::Mode) { return &offeredButEmpty; }},
    };
    const Way pastes[] = {ways[0], ways[1], ways[2]};
    for (const auto &[reason, data] : failures) {
        for (const Way &way : pastes) {
            SCOPED_TRACE(std::string(way.name) + ": " + reason);
            field()->setText(QStringLiteral("12345"));
            setClipboardData(data);
            // The paste selects the whole text first: only what it reads may replace it.
            const QString message = messageOf([&] { way.give(*field(), QStringLiteral("9")); });
            setClipboardData({});
            EXPECT_TRUE(message.startsWith(QStringLiteral("The paste could not be read: ")
                                           + QString::fromLatin1(reason)))
                << message.toStdString();
            EXPECT_EQ(field()->text(), QStringLiteral("12345"));
            EXPECT_EQ(field()->selectedText(), QStringLiteral("12345"));
        }
    }
}

// A drag from another program is taken as a copy, whatever it proposes: a source told "moved"
// deletes what it gave, and one whose drop the field refuses must keep its text.
TEST_F(FormInputTest, ADragFromElsewhereIsTakenAsACopyAndARefusedDropTakesNothing)
{
    for (const qsizetype length : {qsizetype{3}, capacity + 1}) {
        SCOPED_TRACE(length);
        field()->setText(QString());
        QMimeData data;
        data.setText(QString(length, QLatin1Char('1')));
        const QPoint middle = field()->rect().center();
        // Shift proposes a move.
        QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::ShiftModifier);
        QCoreApplication::sendEvent(field(), &enter);
        QDragMoveEvent move(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::ShiftModifier);
        QCoreApplication::sendEvent(field(), &move);
        for (const QDropEvent *answered :
             {static_cast<QDropEvent *>(&enter), static_cast<QDropEvent *>(&move)}) {
            EXPECT_TRUE(answered->isAccepted());
            EXPECT_EQ(answered->dropAction(), Qt::CopyAction);
        }
        QDropEvent drop(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::ShiftModifier);
        const bool fits = length <= capacity;
        const auto dropIt = [&] { QCoreApplication::sendEvent(field(), &drop); };
        // A box comes only for the refusal.
        const QString message = fits ? (dropIt(), QString()) : messageOf(dropIt);
        if (fits) {
            EXPECT_TRUE(drop.isAccepted());
            EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
            EXPECT_EQ(field()->text(), data.text());
        } else {
            EXPECT_FALSE(drop.isAccepted());
            EXPECT_TRUE(message.startsWith(QStringLiteral("Too long: "))) << message.toStdString();
            EXPECT_TRUE(field()->text().isEmpty());
        }
    }
}

} // namespace
