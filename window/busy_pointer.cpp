#include "window/busy_pointer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QSet>
#include <QtMath>

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <memory>
#include <optional>
#endif

namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt 6.4's Wayland plugin crashes animating a themed pointer; one from a pixmap it never
// animates (docs/desktop-tests.md has the post-mortem).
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

// Held to 256, far above any theme's largest (Adwaita's is 96): Qt 6.4 crashes showing a pixmap
// pointer of 2 GiB or more, which a drawn hourglass for a huge XCURSOR_SIZE would be.
int cursorSize()
{
    const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE");
    return size > 0 ? std::min(size, 256) : 24;
}

using Images = std::unique_ptr<XcursorImages, decltype(&XcursorImagesDestroy)>;

Images loadImages(const QByteArray &file, int size)
{
    return {XcursorFilenameLoadImages(file.constData(), size), &XcursorImagesDestroy};
}

// Qt 6.4 takes its pointers from libwayland-cursor, whose search path this is: libXcursor's
// (XcursorLibraryPath) lacks the XDG data folder, where downloaded themes go.
QByteArrayList cursorPath()
{
    if (qEnvironmentVariableIsSet("XCURSOR_PATH"))
        return qgetenv("XCURSOR_PATH").split(':');
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (!data.startsWith('/'))
        data = "~/.local/share";
    return (data
            + "/icons:~/.icons:/usr/share/icons:/usr/share/pixmaps:~/.cursors:"
              "/usr/share/cursors/xorg-x11:/usr/share/icons")
        .split(':');
}

// The themes an index.theme's Inherits line names, read as libwayland-cursor reads it; none
// when the file has no such line.
std::optional<QByteArrayList> inheritedThemes(const QByteArray &indexFile)
{
    QFile file(QFile::decodeName(indexFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.startsWith("Inherits"))
            continue;
        QByteArray value = line.mid(8);
        while (value.startsWith(' '))
            value.remove(0, 1);
        if (!value.startsWith('='))
            continue;
        // The names are parted by blanks, commas or semicolons.
        for (const char separator : {'\t', '\n', ',', ';'})
            value.replace(separator, ' ');
        QByteArrayList themes = value.mid(1).split(' ');
        themes.removeAll(QByteArray());
        return themes;
    }
    return std::nullopt;
}

// The cursors folders of a theme in the order libwayland-cursor loads them, its first found
// of a name winning: the theme's own along the path, then each inherited theme's, depth first.
// No library exposes this walk without libXcursor's fallback to the "default" theme.
void addThemeFolders(const QByteArray &theme, const QByteArrayList &path, QByteArrayList &folders,
                     QSet<QByteArray> &walked)
{
    // A theme walked once has nothing more to give; a cycle of Inherits ends here.
    if (walked.contains(theme))
        return;
    walked.insert(theme);
    std::optional<QByteArrayList> inherits;
    for (const QByteArray &entry : path) {
        QByteArray dir = entry;
        if (dir.startsWith('~')) {
            if (!qEnvironmentVariableIsSet("HOME"))
                continue;
            dir = qgetenv("HOME") + '/' + dir.mid(1);
        }
        const QByteArray themeDir = dir + '/' + theme;
        folders.append(themeDir + "/cursors/");
        if (!inherits)
            inherits = inheritedThemes(themeDir + "/index.theme");
    }
    for (const QByteArray &parent : inherits.value_or(QByteArrayList()))
        addThemeFolders(parent, path, folders, walked);
}

QByteArrayList themeFolders(const QByteArray &theme)
{
    QByteArrayList folders;
    QSet<QByteArray> walked;
    addThemeFolders(theme, cursorPath(), folders, walked);
    return folders;
}

// Whether the folders hold any pointer at all: libwayland-cursor falls back to the "default"
// theme only for a theme that has none.
bool holdsAnyPointer(const QByteArrayList &folders, int size)
{
    for (const QByteArray &folder : folders) {
        const QDir dir(QFile::decodeName(folder));
        for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden))
            if (loadImages(folder + QFile::encodeName(file), size))
                return true;
    }
    return false;
}

// The busy pointer's pictures as Qt 6.4 finds them: each name it looks for, in its order,
// through all the folders.
Images busyImages(const QByteArrayList &folders, int size)
{
    for (const char *name : {"wait", "watch", "0426c94ea35c87780ff01dc239897213"})
        for (const QByteArray &folder : folders)
            if (Images images = loadImages(folder + name, size); images && images->nimage > 0)
                return images;
    return {nullptr, &XcursorImagesDestroy};
}

// The first picture of the theme's busy pointer, at the size times the scale of the sharpest
// screen: still, so never animated. None when neither the theme nor those it inherits has one.
std::optional<QCursor> themedBusyPointer()
{
    const int size = cursorSize();
    const int scale = std::max(1, qCeil(qGuiApp->devicePixelRatio()));
    QByteArrayList folders = themeFolders(cursorTheme());
    if (!holdsAnyPointer(folders, size * scale))
        folders = themeFolders("default");
    const Images images = busyImages(folders, size * scale);
    if (!images)
        return std::nullopt;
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
