#pragma once
// What assistive technology sees of the window. Qt gives a plain top-level widget the Client
// role, which AT-SPI calls a filler; screen readers expect an application's window to be a frame.

class QAccessibleInterface;
class QObject;
class QString;

// An accessible factory for QAccessible::installFactory: the Window role (a frame on AT-SPI)
// for a RandomForm that is a window, nullptr for everything else.
QAccessibleInterface *randomFormAccessible(const QString &className, QObject *object);
