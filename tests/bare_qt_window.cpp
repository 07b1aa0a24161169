// The least a Qt program does on a display: shows one empty window and ends once it is drawn.
// What a leak check reports of it belongs to Qt and the system's libraries, not to Tavelline.

#include <QApplication>
#include <QWidget>

namespace {

class BareWindow : public QWidget
{
protected:
    // Queued: quit() closes the windows, which must not happen in the middle of a paint.
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BareWindow window;
    window.show();
    return QApplication::exec();
}
