#include "window/busy_pointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QtGlobal>

namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt 6.4's Wayland plugin draws a themed pointer itself, and animates one (the watch of Adwaita
// or Breeze) from a wl_surface.frame callback: WlCallback::callback_done (qwaylandinputdevice.cpp)
// calls Pointer::cursorFrameCallback, whose updateCursor draws the next frame through
// CursorSurface::update, which deletes that very callback object (m_frameCallback.reset()) and
// then returns into it to read its m_autoDelete and, when the freed memory says so, call its
// destructor through the freed vtable. A pointer from a pixmap is never animated, so it asks
// for no frame callback. Qt 6.8 no longer touches the callback after its handler, and leaves the
// pointer to compositors that draw it themselves (cursor-shape-v1).
bool themedPointerMayCrash()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// An hourglass, drawn at the sharpest scale of the screens.
QCursor drawnBusyPointer()
{
    constexpr int side = 24;
    const qreal ratio = qGuiApp->devicePixelRatio();
    QPixmap picture(qRound(side * ratio), qRound(side * ratio));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPolygonF glass({{7, 4}, {17, 4}, {13, 12}, {17, 20}, {7, 20}, {11, 12}});
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    painter.drawPolygon(glass);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF({{8.5, 19}, {15.5, 19}, {12, 15}}));
    // A white rim keeps the ends visible on a dark background.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(QRectF(5, 1.5, 14, 3));
    painter.drawRect(QRectF(5, 19.5, 14, 3));
    painter.end();
    return QCursor(picture);
}
#endif

QCursor busyPointer()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (themedPointerMayCrash())
        return drawnBusyPointer();
#endif
    return {Qt::WaitCursor};
}

} // namespace

BusyPointer::BusyPointer()
{
    QGuiApplication::setOverrideCursor(busyPointer());
}

BusyPointer::~BusyPointer()
{
    QGuiApplication::restoreOverrideCursor();
}
