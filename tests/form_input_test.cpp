// What the user gives the field reaches the run, and the run's message, whole: no length limit of
// the toolkit's cuts it, and no character in it is lost or shown raw on the way to the box.

#include "window/random_form.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class FormInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    QLineEdit *field() const { return form.findChild<QLineEdit *>("txtIterations"); }

    // Starts a run and returns once it is over: a run shows the busy pointer until its end.
    void clickStart()
    {
        QTest::mouseClick(form.findChild<QPushButton *>("randomButton"), Qt::LeftButton);
        EXPECT_TRUE(
            QTest::qWaitFor([] { return QGuiApplication::overrideCursor() == nullptr; }, 30'000))
            << "a run did not end";
    }

    // ones + zeros of the last run, or -1 when the captions show no counts.
    int countsSum() const
    {
        const QString ones = form.findChild<QLabel *>("ones")->text();
        const QString zeros = form.findChild<QLabel *>("zeros")->text();
        if (!ones.startsWith("ones ") || !zeros.startsWith("zeros "))
            return -1;
        return ones.mid(5).toInt() + zeros.mid(6).toInt();
    }

    // The text of the box that start brings up, which is then dismissed; empty if none came.
    QString messageOfStart()
    {
        QString text;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, &answer, [&text, &answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                answer.stop();
                box->accept();
            }
        });
        answer.start(1);
        clickStart();
        // The box comes with the run's end, from the event loop.
        static_cast<void>(QTest::qWaitFor([&text] { return !text.isEmpty(); }, 10'000));
        return text;
    }

    RandomForm form;
};

// Past the 32767 characters a line edit takes by default, pasted or set as a screen reader sets
// it: the field holds the whole text, and the run is of the number it writes.
TEST_F(FormInputTest, ALongTextIsTakenWholeAndRunsAsWritten)
{
    const QString zerosThenFive = QString(32767, QLatin1Char('0')) + QLatin1Char('5');
    const QString megabyteThenSeven = QString(1 << 20, QLatin1Char('0')) + QLatin1Char('7');
    for (const auto &[text, iterations] : {std::pair{zerosThenFive, 5}, {megabyteThenSeven, 7}}) {
        SCOPED_TRACE(text.size());
        QGuiApplication::clipboard()->setText(text);
        field()->clear();
        field()->paste();
        EXPECT_EQ(field()->text().size(), text.size());
        clickStart();
        EXPECT_EQ(countsSum(), iterations);

        field()->setText(QStringLiteral("1"));
        clickStart();
        field()->setText(text);
        EXPECT_EQ(field()->text().size(), text.size());
        clickStart();
        EXPECT_EQ(countsSum(), iterations);
    }
}

// From the field's text through the run to the box: a NUL ends nothing, and the characters that
// would reorder or hide the message's own words show as escapes.
TEST_F(FormInputTest, TheMessageQuotesTheWholeTextWithEveryCharacterVisible)
{
    const QString suffix = QStringLiteral(" is not a number; a number is written like 100000, -2.5 "
                                          "or 1e5.");
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("100") + QChar(0) + QStringLiteral("5"),
         QStringLiteral(R"(Type mismatch: "100\u00005")")},
        {QStringLiteral("\u202E100"), QStringLiteral(R"(Type mismatch: "\u202E100")")},
        {QStringLiteral("\u200B1\t2\u001B"),
         QStringLiteral(R"(Type mismatch: "\u200B1\t2\u001B")")},
    };
    for (const auto &[text, shown] : cases) {
        SCOPED_TRACE(shown.toStdString());
        field()->setText(text);
        EXPECT_EQ(field()->text(), text);
        EXPECT_EQ(messageOfStart(), shown + suffix);
    }
}

} // namespace
