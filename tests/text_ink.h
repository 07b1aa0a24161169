#pragma once
// Where a text's ink lies: in a picture of what a widget shows, and in Qt's own drawing of the
// whole text in a font, the yardstick a picture is measured against.

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>

// The box of the pixels in which the picture differs from the same place without its text.
inline QRect inkBox(const QImage &picture, const QImage &withoutText)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QImage background = withoutText.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *empty = reinterpret_cast<const QRgb *>(background.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != empty[x])
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The size, in the screen's pixels at the given scale, of the ink of the text drawn whole in
// the font.
inline QSize wholeTextInk(const QFont &font, const QString &text, qreal ratio)
{
    const QFontMetrics metrics(font);
    const int margin = metrics.height();
    QImage blank(QSize(metrics.horizontalAdvance(text) + 2 * margin, 3 * metrics.height()) * ratio,
                 QImage::Format_RGB32);
    blank.setDevicePixelRatio(ratio);
    blank.fill(Qt::white);
    QImage image = blank.copy();
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(margin, margin + metrics.ascent(), text);
    painter.end();
    return inkBox(image, blank).size();
}
