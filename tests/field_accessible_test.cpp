// The field as assistive technology reads it, through Qt's own accessibility layer on the
// offscreen platform. (The counts' announcement is proven with the real Orca.)

#include "window/random_form.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AccessibleFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    QLineEdit *field() const
    {
        return form.findChild<QLineEdit *>(QStringLiteral("txtIterations"));
    }
    RandomForm form;
};

// Orca reads a field's value as far as its text-attribute runs reach: they must cover it all.
TEST_F(AccessibleFormTest, TheFieldsAttributeRunsCoverItsWholeText)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    GTEST_SKIP() << "Qt 6.8 gives the field its own runs, which Orca 48 reads whole";
#endif
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field());
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface *text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    for (const char *value : {"100000", "12a", "1", ""}) {
        field()->setText(QString::fromLatin1(value));
        const int length = static_cast<int>(qstrlen(value));
        ASSERT_EQ(text->characterCount(), length) << value;
        EXPECT_EQ(text->text(0, length), QString::fromLatin1(value));
        int covered = 0;
        for (int offset = 0; offset < length;) {
            int start = -1;
            int end = -1;
            text->attributes(offset, &start, &end);
            ASSERT_LE(start, offset) << value << " at " << offset;
            ASSERT_GT(end, offset) << value << " at " << offset;
            covered = end;
            offset = end;
        }
        EXPECT_EQ(covered, length) << value;
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromLatin1(value));
    }
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Iterations"));
}

} // namespace
