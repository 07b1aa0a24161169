#include "window/field_guard.h"

#include "window/pasted_text.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace {

// Whether the action is the Paste of the line edit's own menu, which is then no longer Qt's:
// Qt 6.4 connects it by the names of signal and slot, later Qt by the function's address, and
// each form of connection is undone only in its own form.
bool takeOverPaste(QAction &action, QLineEdit &field)
{
    const QMetaObject &lineEdit = QLineEdit::staticMetaObject;
    const QMetaMethod pasteSlot = lineEdit.method(lineEdit.indexOfSlot("paste()"));
    return QObject::disconnect(&action, QMetaMethod::fromSignal(&QAction::triggered), &field,
                               pasteSlot)
           || QObject::disconnect(&action, &QAction::triggered, &field, &QLineEdit::paste);
}

} // namespace

FieldGuard::FieldGuard(QLineEdit &field, std::function<void(qsizetype)> refused)
    : QObject(&field)
    , m_field(field)
    , m_refused(std::move(refused))
{
    // Qt's own limit cuts what passes it without a word: it stays out of the way.
    m_field.setMaxLength(std::numeric_limits<int>::max());
    m_field.setValidator(&m_capacity);
    m_field.installEventFilter(this);
}

FieldGuard *FieldGuard::of(const QLineEdit &field)
{
    return field.findChild<FieldGuard *>(QString(), Qt::FindDirectChildrenOnly);
}

bool FieldGuard::takes(qsizetype length)
{
    if (length <= fieldCapacity)
        return true;
    m_refused(length);
    return false;
}

qsizetype FieldGuard::selectedLength() const
{
    return m_field.selectedText().size();
}

void FieldGuard::paste(const PastedText &pasted)
{
    if (m_field.isReadOnly() || (pasted.length == 0 && !m_field.hasSelectedText()))
        return;
    if (!takes(m_field.text().size() - selectedLength() + pasted.length))
        return;
    m_field.insert(pasted.text);
}

// Qt's own menu, but for its Paste: a menu opened by held input pastes the clipboard's text of
// when that input came, and any other the text of when Paste is chosen, as Qt's does.
void FieldGuard::showContextMenu(const QContextMenuEvent &event)
{
    QMenu *menu = m_field.createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<PastedText> held = ReplayedPastes::held(QClipboard::Clipboard);
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (!takeOverPaste(*action, m_field))
            continue;
        if (held)
            action->setEnabled(!m_field.isReadOnly() && held->length > 0);
        connect(action, &QAction::triggered, this,
                [this, held] { paste(held ? *held : PastedText::read(QClipboard::Clipboard)); });
    }
    menu->popup(event.globalPos());
}

// A drop inserts the dragged text where it lands; from the field itself it moves or copies its
// selection, which at most adds the selection's length.
bool FieldGuard::takesDrop(const QDropEvent &drop)
{
    const QMimeData *data = drop.mimeData();
    if (m_field.isReadOnly() || data == nullptr || !data->hasText())
        return true;
    const qsizetype moved = drop.source() == &m_field ? selectedLength() : 0;
    return takes(m_field.text().size() - moved + data->text().size());
}

// The committed text takes the place of the selection and of the text it replaces; the length
// reckoned here is never more than the field's would be, and Qt's own check has the last word.
bool FieldGuard::takesInputMethodText(const QInputMethodEvent &input)
{
    const qsizetype committed = input.commitString().size();
    if (committed == 0)
        return true;
    const qsizetype replaced = selectedLength() + std::max(0, input.replacementLength());
    return takes(std::max<qsizetype>(0, m_field.text().size() - replaced) + committed);
}

bool FieldGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_field)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->matches(QKeySequence::Paste) || m_field.isReadOnly())
            return false;
        // As Qt's line edit: Ctrl+Shift+Insert pastes the primary selection where there is one.
        const bool selection = QGuiApplication::clipboard()->supportsSelection()
                               && key->key() == Qt::Key_Insert
                               && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        paste(pastedText(selection ? QClipboard::Selection : QClipboard::Clipboard));
        key->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::MiddleButton || m_field.isReadOnly()
            || !QGuiApplication::clipboard()->supportsSelection())
            return false;
        m_field.deselect();
        paste(pastedText(QClipboard::Selection));
        mouse->accept();
        return true;
    }
    case QEvent::ContextMenu:
        showContextMenu(*static_cast<QContextMenuEvent *>(event));
        return true;
    case QEvent::Drop:
        if (takesDrop(*static_cast<QDropEvent *>(event)))
            return false;
        event->ignore();
        return true;
    case QEvent::InputMethod:
        return !takesInputMethodText(*static_cast<QInputMethodEvent *>(event));
    default:
        return false;
    }
}

FieldGuard::Capacity::Capacity(FieldGuard &guard)
    : m_guard(guard)
{
}

QValidator::State FieldGuard::Capacity::validate(QString &input, int & /*position*/) const
{
    return m_guard.takes(input.size()) ? Acceptable : Invalid;
}
