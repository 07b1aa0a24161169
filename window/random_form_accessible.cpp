#include "window/random_form_accessible.h"

#include "window/field_guard.h"
#include "window/random_form.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

namespace {

// A single-line field as Qt's own interface shows it, but for two things. Its attribute runs: the
// field has one font and no other attributes, so a single run spans its whole text (Qt 6.4's own
// runs are empty, and Orca before 48 then reads nothing). And its edits: Qt's own set the text
// whatever its length, which is laid out before anything can refuse it, so they are asked of the
// field's guard first, as every other way text reaches the field is.
class FieldAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface
{
public:
    explicit FieldAccessible(QLineEdit *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
    }

    [[nodiscard]] QLineEdit *field() const { return static_cast<QLineEdit *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return field()->text();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value || field()->isReadOnly())
            QAccessibleWidget::setText(t, text);
        else if (takes(text.size()))
            field()->setText(text);
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && field()->hasSelectedText()) {
            *startOffset = field()->selectionStart();
            *endOffset = *startOffset + field()->selectionLength();
        }
    }
    [[nodiscard]] int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    [[nodiscard]] int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    [[nodiscard]] QString text(int startOffset, int endOffset) const override
    {
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    [[nodiscard]] int characterCount() const override
    {
        return static_cast<int>(field()->text().size());
    }
    // Measured from the text cursor, the one place in the text whose position Qt makes public.
    [[nodiscard]] QRect characterRect(int offset) const override
    {
        const QString text = field()->text();
        if (offset < 0 || offset >= text.size())
            return {};
        const QFontMetrics metrics(field()->font());
        const QRect cursor = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.x() + metrics.horizontalAdvance(text.left(offset))
                      - metrics.horizontalAdvance(text.left(field()->cursorPosition()));
        const QRect local(x, cursor.y(), metrics.horizontalAdvance(text.at(offset)),
                          cursor.height());
        return {field()->mapToGlobal(local.topLeft()), local.size()};
    }
    [[nodiscard]] int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = field()->mapFromGlobal(point);
        if (!field()->rect().contains(local))
            return -1;
        return field()->cursorPositionAt(local);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        field()->setCursorPosition(endIndex);
        field()->setCursorPosition(startIndex);
    }
    QString attributes(int /*offset*/, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (field()->isReadOnly())
            return;
        QString whole = field()->text();
        const qsizetype start = std::clamp<qsizetype>(startOffset, 0, whole.size());
        const qsizetype end = std::clamp<qsizetype>(endOffset, start, whole.size());
        if (takes(whole.size() - (end - start) + text.size()))
            field()->setText(whole.replace(start, end - start, text));
    }

private:
    [[nodiscard]] bool takes(qsizetype length) const
    {
        FieldGuard *guard = FieldGuard::of(*field());
        return guard == nullptr || guard->takes(length);
    }
};

} // namespace

QAccessibleInterface *randomFormAccessible(const QString & /*className*/, QObject *object)
{
    if (auto *form = qobject_cast<RandomForm *>(object); form != nullptr && form->isWindow())
        // Everything else, the name (the window title) and the children included, stays Qt's.
        return new QAccessibleWidget(form, QAccessible::Window);
    if (auto *field = qobject_cast<QLineEdit *>(object);
        field != nullptr && qobject_cast<RandomForm *>(field->parent()) != nullptr)
        return new FieldAccessible(field);
    return nullptr;
}
