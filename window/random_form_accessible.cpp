#include "window/random_form_accessible.h"

#include "window/random_form.h"

#include <QAccessibleWidget>

QAccessibleInterface *randomFormAccessible(const QString & /*className*/, QObject *object)
{
    auto *form = qobject_cast<RandomForm *>(object);
    if (form == nullptr || !form->isWindow())
        return nullptr;
    // Everything else, the name (the window title) and the children included, stays Qt's own.
    return new QAccessibleWidget(form, QAccessible::Window);
}
