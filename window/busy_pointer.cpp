#include "window/busy_pointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QtMath>

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <memory>
#include <optional>
#endif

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

// The theme and size Qt 6.4's Wayland plugin draws its pointers in
// (QWaylandInputDevice::Pointer::cursorThemeName and cursorSize), so that the busy pointer is
// the arrow's kin.
QByteArray cursorTheme()
{
    const QByteArray theme = qgetenv("XCURSOR_THEME");
    return theme.isEmpty() ? QByteArrayLiteral("default") : theme;
}

int cursorSize()
{
    const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE");
    return size > 0 ? size : 24;
}

// The first picture of the theme's busy pointer, under the names Qt 6.4 looks for, at the size
// times the scale of the sharpest screen: still, so never animated. None when the theme has
// none.
std::optional<QCursor> themedBusyPointer()
{
    const int size = cursorSize();
    const int scale = std::max(1, qCeil(qGuiApp->devicePixelRatio()));
    const QByteArray theme = cursorTheme();
    for (const char *name : {"wait", "watch", "0426c94ea35c87780ff01dc239897213"}) {
        const std::unique_ptr<XcursorImages, decltype(&XcursorImagesDestroy)> images(
            XcursorLibraryLoadImages(name, theme.constData(), size * scale), &XcursorImagesDestroy);
        if (!images || images->nimage < 1)
            continue;
        const XcursorImage &first = *images->images[0];
        // Xcursor's pixels are premultiplied ARGB, a 32-bit word each in the machine's order.
        const QImage picture =
            QImage(reinterpret_cast<const uchar *>(first.pixels), static_cast<int>(first.width),
                   static_cast<int>(first.height), QImage::Format_ARGB32_Premultiplied)
                .copy();
        // As Qt does with a theme's pointers: a theme without the larger size is shown at a
        // smaller scale, never smaller than the size asked for.
        int bufferScale = scale;
        while (bufferScale > 1
               && static_cast<int>(std::max(first.width, first.height)) / bufferScale < size)
            --bufferScale;
        QPixmap pixmap = QPixmap::fromImage(picture);
        pixmap.setDevicePixelRatio(bufferScale);
        // In the window's units, rounded as Qt rounds a theme pointer's.
        const QPoint hotSpot =
            QPoint(static_cast<int>(first.xhot), static_cast<int>(first.yhot)) / bufferScale;
        return QCursor(pixmap, hotSpot.x(), hotSpot.y());
    }
    return std::nullopt;
}

// An hourglass for a theme without a busy pointer, at the pointers' size and the sharpest scale
// of the screens, its hot spot in its middle.
QCursor drawnBusyPointer()
{
    // Drawn on a grid of 24.
    constexpr qreal grid = 24;
    const int side = cursorSize();
    const qreal ratio = qGuiApp->devicePixelRatio();
    QPixmap picture(qRound(side * ratio), qRound(side * ratio));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / grid, side / grid);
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
    return QCursor(picture, side / 2, side / 2);
}
#endif

QCursor busyPointer()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (themedPointerMayCrash()) {
        if (const std::optional<QCursor> themed = themedBusyPointer())
            return *themed;
        return drawnBusyPointer();
    }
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
