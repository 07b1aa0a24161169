// The field as assistive technology reads it, through Qt's own accessibility layer on the
// offscreen platform. (The counts' announcement is proven with the real Orca.)

#include "form_fixture.h"

#include <QAccessible>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class AccessibleFormTest : public ShownFormTest
{
};

// Orca reads a field's value as far as its text-attribute runs reach: they must cover it all.
TEST_F(AccessibleFormTest, TheFieldsAttributeRunsCoverItsWholeText)
{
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
