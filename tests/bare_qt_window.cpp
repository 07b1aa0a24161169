// The least a Qt program does on a display: shows one window with a line of text and ends once
// it is drawn. What a leak check reports of it belongs to Qt and the system's libraries, not to
// Tavelline. The text counts: on Debian testing, with qt6ct's platform theme, the first text
// Qt lays out leaves fontconfig's blocks unfreed at exit, in any program.
// With the argument "exit" it is the least a screen reader can use: a window "Bare Qt window"
// holding one push button "exit", which ends it. What it prints while a screen reader reads it
// and presses exit, Qt prints whatever a program does.

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

class BareWindow : public QWidget
{
protected:
    // Queued: quit() closes the windows, which must not happen in the middle of a paint.
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter(this).drawText(rect(), Qt::AlignCenter, QStringLiteral("Bare Qt window"));
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Under the name BARE_QT_WINDOW_NAME gives, where it gives one: GTK keeps copies of the
    // program's name until exit, and a leak check would find them longer than the program's.
    if (const char *name = std::getenv("BARE_QT_WINDOW_NAME");
        name != nullptr && std::strcmp(argv[0], name) != 0) {
        argv[0] = const_cast<char *>(name);
        execv("/proc/self/exe", argv);
    }
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("exit")) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Bare Qt window"));
        auto *exitButton = new QPushButton(QStringLiteral("exit"), &window);
        QObject::connect(exitButton, &QPushButton::clicked, &app, &QCoreApplication::quit);
        window.show();
        return QApplication::exec();
    }
    BareWindow window;
    window.show();
    return QApplication::exec();
}
