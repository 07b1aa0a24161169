// The form at the user's text size: whatever the default font and its size, from 8 to 20 points,
// every text a control can show is drawn whole (its ink as wide and as high as the whole text's,
// short of the control's edge), no two controls overlap, and the frame stays fixed; at the sizes
// desktops start with, the form keeps its design.

#include "text_ink.h"

#include "window/random_form.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr QSize designedSize(367, 246);

// Every ten-digit count a label may show is no wider than one of these in any font: the widest
// digit repeated after a leading 1, and the largest count itself.
QStringList widestNumbers()
{
    QStringList numbers{QStringLiteral("2147483647")};
    for (char digit = '0'; digit <= '9'; ++digit)
        numbers.append(QLatin1Char('1') + QString(9, QLatin1Char(digit)));
    return numbers;
}

class FormFontsTest : public testing::Test
{
protected:
    void TearDown() override { QApplication::setFont(defaultFont); }

    // The form made and shown with the application's font at the family and size.
    static std::unique_ptr<RandomForm> formIn(const QString &family, double points)
    {
        QApplication::setFont(fontOf(family, points));
        auto form = std::make_unique<RandomForm>();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    static QFont fontOf(const QString &family, double points)
    {
        QFont font(family);
        font.setPointSizeF(points);
        return font;
    }

    // Fails unless the control shows the text whole: its ink on the control's picture as large as
    // that of the text drawn whole in the control's font, and, for a label, which cuts its text
    // at its right edge, stopping short of it.
    static void expectWhole(QWidget &control, const QString &text)
    {
        SCOPED_TRACE(text.toStdString());
        control.setProperty("text", QString());
        const QImage withoutText = control.grab().toImage();
        control.setProperty("text", text);
        const QImage picture = control.grab().toImage();
        const QRect ink = inkBox(picture, withoutText);
        const QSize whole = wholeTextInk(control.font(), text, control.devicePixelRatioF());
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        EXPECT_GE(ink.width(), whole.width() - 1)
            << "cut: drawn " << ink.width() << " of " << whole.width() << " pixels wide";
        EXPECT_GE(ink.height(), whole.height() - 1)
            << "cut: drawn " << ink.height() << " of " << whole.height() << " pixels high";
        if (qobject_cast<QLabel *>(&control) != nullptr) {
            EXPECT_LT(ink.right(), picture.width() - 1) << "the text runs into the label's edge";
        }
    }

    static void expectEveryTextWhole(RandomForm &form)
    {
        const auto controls = form.findChildren<QWidget *>();
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QRect place = controls[i]->geometry();
            EXPECT_TRUE(form.rect().contains(place)) << controls[i]->objectName().toStdString();
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(place.intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " overlaps "
                    << controls[j]->objectName().toStdString();
            }
        }
        EXPECT_EQ(form.minimumSize(), form.size());
        EXPECT_EQ(form.maximumSize(), form.size());
        expectWhole(*form.findChild<QLabel *>("Label2"), QStringLiteral("Iterations"));
        expectWhole(*form.findChild<QLineEdit *>("txtIterations"), QStringLiteral("2147483647"));
        expectWhole(*form.findChild<QPushButton *>("randomButton"), QStringLiteral("start"));
        expectWhole(*form.findChild<QPushButton *>("exitButton"), QStringLiteral("exit"));
        for (const QString &number : widestNumbers()) {
            expectWhole(*form.findChild<QLabel *>("ones"), QStringLiteral("ones ") + number);
            expectWhole(*form.findChild<QLabel *>("zeros"), QStringLiteral("zeros ") + number);
        }
    }

    const QFont defaultFont = QApplication::font();
};

// The families of the desktops' defaults, where installed (fontconfig stands in for the others),
// at every size a desktop's font settings offer from 8 to 20 points.
TEST_F(FormFontsTest, EveryTextShowsWholeAtEveryTextSize)
{
    for (const char *family : {"DejaVu Sans", "Liberation Sans", "Nimbus Sans", "Cantarell"}) {
        for (double points = 8; points <= 20; points += 1) {
            SCOPED_TRACE(std::string(family) + " at " + std::to_string(points) + " points");
            const auto form = formIn(QString::fromLatin1(family), points);
            ASSERT_EQ(form->findChild<QLabel *>("ones")->font().pointSizeF(), points)
                << "the counts are not in the default font at its size";
            expectEveryTextWhole(*form);
            if (points <= 10) {
                EXPECT_EQ(form->size(), designedSize)
                    << "the form left its design at a size that fits";
            }
        }
    }
}

// A change of the desktop's font while the program runs: the form follows it both ways.
TEST_F(FormFontsTest, TheFormFollowsAChangeOfTheDefaultFont)
{
    const auto form = formIn(QStringLiteral("DejaVu Sans"), 9);
    ASSERT_EQ(form->size(), designedSize);
    QApplication::setFont(fontOf(QStringLiteral("DejaVu Sans"), 18));
    QApplication::processEvents();
    EXPECT_GT(form->width(), designedSize.width());
    expectEveryTextWhole(*form);
    QApplication::setFont(fontOf(QStringLiteral("DejaVu Sans"), 9));
    QApplication::processEvents();
    EXPECT_EQ(form->size(), designedSize);
    expectEveryTextWhole(*form);
}

} // namespace
