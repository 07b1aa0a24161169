#include "window/random_form.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelline"));
    // Lets desktops match the window to the installed desktop file and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavelline.Tavelline"));
    RandomForm randomForm;
    randomForm.show();
    return QApplication::exec();
}
