#pragma once
// What assistive technology sees of the window. Qt gives a plain top-level widget the Client
// role, which AT-SPI calls a filler; screen readers expect an application's window to be a frame.
// Qt reports the text attributes of a line edit as empty runs at each offset, which Orca 43 joins
// into one range that ends a character short, so that it reads "10000" for "100000". The field's
// text interface has one run over its whole text; what assistive technology does to the field and
// the buttons (edits, presses, the focus) goes through the form's input gate, as the same by
// keyboard or pointer would, and the field's edits ask its guard first.

class QAccessibleInterface;
class QObject;
class QString;

// An accessible factory for QAccessible::installFactory: the Window role (a frame on AT-SPI)
// for a RandomForm that is a window, the interfaces above for a line edit and the push buttons of
// a RandomForm; nullptr for everything else.
QAccessibleInterface *randomFormAccessible(const QString &className, QObject *object);
