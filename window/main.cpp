#include "window/qt_translations.h"
#include "window/random_form.h"
#include "window/startup_messages.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // A start without a display ends with one line on standard error rather than Qt's abort.
    holdStartupMessages();
    QApplication app(argc, argv);
    releaseStartupMessages();
    QApplication::setApplicationName(QStringLiteral("Tavelline"));
    loadQtTranslations(app);
    // Lets desktops match the window to the installed desktop file and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavelline.Tavelline"));
    RandomForm randomForm;
    randomForm.show();
    return QApplication::exec();
}
