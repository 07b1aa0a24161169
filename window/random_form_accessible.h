#pragma once
// What assistive technology sees of the window. Qt gives a plain top-level widget the Client
// role, which AT-SPI calls a filler; screen readers expect an application's window to be a frame.
// Qt reports the text attributes of a line edit as empty runs at each offset, which Orca 43 joins
// into one range that ends a character short, so that it reads "10000" for "100000"; and its edits
// set any text, however long. The window's field gets a text interface whose one run spans the
// whole text, and whose edits ask the field's guard first.

class QAccessibleInterface;
class QObject;
class QString;

// An accessible factory for QAccessible::installFactory: the Window role (a frame on AT-SPI)
// for a RandomForm that is a window, and the text interface above for a line edit of a
// RandomForm; nullptr for everything else.
QAccessibleInterface *randomFormAccessible(const QString &className, QObject *object);
