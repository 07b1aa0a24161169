#include "window/random_form_accessible.h"

#include "window/field_guard.h"
#include "window/input_gate.h"
#include "window/random_form.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// An act of assistive technology on a control of the form, through the form's gate, which has it
// wait for a run or blocks it behind a box as it would the same act by keyboard or pointer.
void throughTheGate(QWidget *control, InputGate::Road road, std::function<void()> act)
{
    if (InputGate *gate = InputGate::of(*control))
        gate->submit(std::move(act), road);
    else
        act();
}

// The one action Qt gives every widget: the focus, as Tab or a click would move it.
void focusThroughTheGate(QWidget *widget)
{
    throughTheGate(widget, InputGate::Road::Edit, [focused = QPointer<QWidget>(widget)] {
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    });
}

// A push button as Qt's own interface shows it, but that its press is a click through the gate,
// taking its place in the order of input at the press. (Qt animates a press, clicking a tenth of
// a second later, when other input may have come first.)
class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(QPushButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    [[nodiscard]] QPushButton *button() const { return static_cast<QPushButton *>(widget()); }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text().remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        return state;
    }
    [[nodiscard]] QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction();
        return names << QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        if (!widget()->isEnabled())
            return;
        if (actionName == pressAction()) {
            throughTheGate(button(), InputGate::Road::Press,
                           [pressed = QPointer<QPushButton>(button())] {
                               if (pressed)
                                   pressed->click();
                           });
        } else if (actionName == setFocusAction()) {
            focusThroughTheGate(widget());
        }
    }
};

// A single-line field as Qt's own interface shows it, but for two things. Its attribute runs: the
// field has one font and no other attributes, so a single run spans its whole text (Qt 6.4's own
// runs are empty, and Orca before 48 then reads nothing). And what assistive technology does to
// it, its edits, the text cursor's moves and the focus: each goes through the form's gate, as
// what it did (where, what it removed, what it inserted), and is done at its turn on the text as
// it stands then, so that keys held before and after it all take effect; an edit is asked of the
// field's guard first, as every other way text reaches the field is, since Qt's own set any text.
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
        if (t == QAccessible::Value)
            edit(0, -1, text);
        else
            QAccessibleWidget::setText(t, text);
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == setFocusAction() && widget()->isEnabled())
            focusThroughTheGate(widget());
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
            move([](QLineEdit &f) { f.deselect(); });
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            move([startOffset, endOffset](QLineEdit &f) {
                f.setSelection(startOffset, endOffset - startOffset);
            });
    }
    [[nodiscard]] int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override
    {
        move([position](QLineEdit &f) { f.setCursorPosition(position); });
    }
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
        move([startIndex, endIndex](QLineEdit &f) {
            f.setCursorPosition(endIndex);
            f.setCursorPosition(startIndex);
        });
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
        edit(startOffset, endOffset, text);
    }

private:
    // A move of the text cursor or of the selection, at its turn.
    void move(std::function<void(QLineEdit &)> moveIt) const
    {
        throughTheGate(field(), InputGate::Road::Edit,
                       [field = QPointer<QLineEdit>(field()), moveIt = std::move(moveIt)] {
                           if (field)
                               moveIt(*field);
                       });
    }
    // The text from one offset to another (-1: the end of the text) replaced by the text, at its
    // turn, on the text as it stands then; as with Qt's own edits, the text cursor ends at the end.
    void edit(int from, int to, const QString &inserted) const
    {
        throughTheGate(field(), InputGate::Road::Edit,
                       [field = QPointer<QLineEdit>(field()), from, to, inserted] {
                           if (!field || field->isReadOnly())
                               return;
                           QString whole = field->text();
                           const qsizetype start = std::clamp<qsizetype>(from, 0, whole.size());
                           const qsizetype end =
                               to < 0 ? whole.size()
                                      : std::clamp<qsizetype>(to, start, whole.size());
                           FieldGuard *guard = FieldGuard::of(*field);
                           if (guard == nullptr
                               || guard->takes(whole.size() - (end - start) + inserted.size()))
                               field->setText(whole.replace(start, end - start, inserted));
                       });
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
    if (auto *button = qobject_cast<QPushButton *>(object);
        button != nullptr && qobject_cast<RandomForm *>(button->parent()) != nullptr)
        return new ButtonAccessible(button);
    return nullptr;
}
