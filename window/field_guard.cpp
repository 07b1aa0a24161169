#include "window/field_guard.h"

#include "runtime/error.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <limits>
#include <memory>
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

// Whether a key inserts its text, as Qt's line edit decides (QInputControl::isAcceptableInput):
// Ctrl and Ctrl+Shift keys insert nothing, formatting and printable characters do.
bool insertsText(const QKeyEvent &key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse
           || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

} // namespace

FieldGuard::FieldGuard(QLineEdit &field, std::function<void(const runtime::Error &)> refused,
                       PasteSource pasted)
    : QObject(&field)
    , m_field(field)
    , m_refused(std::move(refused))
    , m_pasted(std::move(pasted))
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
    m_refused(runtime::Error::tooLong(length, fieldCapacity));
    return false;
}

// The field's length once the text is inserted in place of the selection.
qsizetype FieldGuard::lengthWith(qsizetype inserted) const
{
    return m_field.text().size() - m_field.selectedText().size() + inserted;
}

void FieldGuard::paste(const PastedText &pasted)
{
    if (m_field.isReadOnly())
        return;
    if (!pasted.unread.isEmpty()) {
        m_refused(runtime::Error::pasteUnread(pasted.unread.toStdString()));
        return;
    }
    if ((pasted.length == 0 && !m_field.hasSelectedText()) || !takes(lengthWith(pasted.length)))
        return;
    m_field.insert(pasted.text);
}

bool FieldGuard::refusesKey(const QKeyEvent &key)
{
    return !m_field.isReadOnly() && insertsText(key) && !takes(lengthWith(key.text().size()));
}

// Qt's own menu, but for its Paste, which reads the clipboard when it is chosen, as Qt's does,
// and is refused as every paste is.
void FieldGuard::showContextMenu(const QContextMenuEvent &event)
{
    QMenu *menu = m_field.createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (takeOverPaste(*action, m_field))
            connect(action, &QAction::triggered, this,
                    [this] { paste(PastedText::read(QClipboard::Clipboard)); });
    }
    menu->popup(event.globalPos());
}

// A drag from elsewhere is taken as a copy, whatever the field makes of it: a source that is told
// "moved" deletes what it gave, and on X11 a drop that the field refuses leaves the source with
// the answer it had when the drag last moved. Its text is read once, at the drop. A drag of the
// field's own selection stays Qt's, and at most adds the selection's length.
bool FieldGuard::handleDrag(QDropEvent &drag)
{
    const QMimeData *data = drag.mimeData();
    if (m_field.isReadOnly() || data == nullptr || !data->hasText())
        return false;
    if (drag.source() == &m_field) {
        const qsizetype added = drag.dropAction() == Qt::MoveAction ? 0 : data->text().size();
        if (drag.type() != QEvent::Drop || takes(m_field.text().size() + added))
            return false;
        drag.ignore();
        return true;
    }
    if ((drag.possibleActions() & Qt::CopyAction) == 0)
        return true;
    QMimeData text;
    std::unique_ptr<QDropEvent> copy;
    if (drag.type() == QEvent::Drop) {
        text.setText(data->text());
        if (!takes(lengthWith(text.text().size()))) {
            drag.ignore();
            return true;
        }
        copy = std::make_unique<QDropEvent>(drag.position(), Qt::CopyAction, &text, drag.buttons(),
                                            Qt::NoModifier);
    } else if (drag.type() == QEvent::DragEnter) {
        copy = std::make_unique<QDragEnterEvent>(drag.position().toPoint(), Qt::CopyAction, data,
                                                 drag.buttons(), Qt::NoModifier);
    } else {
        copy = std::make_unique<QDragMoveEvent>(drag.position().toPoint(), Qt::CopyAction, data,
                                                drag.buttons(), Qt::NoModifier);
    }
    // Straight to the field, past every filter, as the one event it stands for; without the
    // modifiers, with which Qt would propose another action than the copy.
    static_cast<QObject &>(m_field).event(copy.get());
    drag.setDropAction(copy->dropAction());
    drag.setAccepted(copy->isAccepted());
    return true;
}

// The committed text takes the place of the selection and of the text it replaces; the length
// reckoned here is never more than the field's would be, and Qt's own check has the last word.
bool FieldGuard::takesInputMethodText(const QInputMethodEvent &input)
{
    const qsizetype committed = input.commitString().size();
    if (committed == 0)
        return true;
    const qsizetype replaced = std::max(0, input.replacementLength());
    return takes(std::max<qsizetype>(0, lengthWith(0) - replaced) + committed);
}

bool FieldGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_field)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<QClipboard::Mode> mode = pasteModeOf(*key);
        if (mode && !m_field.isReadOnly())
            paste(m_pasted(*mode));
        else if (!refusesKey(*key))
            return false;
        key->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const std::optional<QClipboard::Mode> mode = pasteModeOf(*mouse);
        if (!mode || m_field.isReadOnly())
            return false;
        m_field.deselect();
        paste(m_pasted(*mode));
        mouse->accept();
        return true;
    }
    case QEvent::ContextMenu:
        showContextMenu(*static_cast<QContextMenuEvent *>(event));
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return handleDrag(*static_cast<QDropEvent *>(event));
    case QEvent::InputMethod:
        return !takesInputMethodText(*static_cast<QInputMethodEvent *>(event));
    default:
        return false;
    }
}

QValidator::State FieldGuard::Capacity::validate(QString &input, int & /*position*/) const
{
    return input.size() <= fieldCapacity ? Acceptable : Invalid;
}
