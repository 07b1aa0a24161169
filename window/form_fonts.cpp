#include "window/form_fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <functional>

namespace {

// Half a point at a time, and never below what is still readable.
constexpr double sizeStep = 0.5;
constexpr double smallestSize = 6.0;

// The widest the text draws in the font: its advance, or its ink where a glyph reaches past it.
int textWidth(const QFontMetrics &metrics, const QString &text)
{
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

void shrinkUntil(QWidget &widget, const std::function<bool(const QFontMetrics &)> &fits)
{
    QFont font = widget.font();
    // A font given in pixels has no point size to step down.
    if (font.pointSizeF() <= 0)
        return;
    while (!fits(QFontMetrics(font)) && font.pointSizeF() - sizeStep >= smallestSize)
        font.setPointSizeF(font.pointSizeF() - sizeStep);
    if (font != widget.font())
        widget.setFont(font);
}

} // namespace

void substituteFormFonts()
{
    // The field's 18 points must show 2147483647, the largest count, whole: ten digits of a
    // font of Arial's width need 134 pixels, more than its 129, so it takes a narrow face of
    // that kind (URW's Nimbus Sans Narrow, with Arial Narrow's metrics) instead of fontconfig's
    // usual stand-in for "MS Sans Serif", which is wider still.
    static const bool substituted =
        (QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                                   QStringLiteral("Nimbus Sans Narrow")),
         true);
    Q_UNUSED(substituted);
}

void fitFontToText(QLabel &label)
{
    const int width = label.contentsRect().width() - 2 * label.margin();
    const QString text = label.text();
    shrinkUntil(label,
                [&](const QFontMetrics &metrics) { return textWidth(metrics, text) <= width; });
}

void fitFontToText(QLineEdit &field, const QString &widestText)
{
    // The area the line edit draws its text in, as it computes it when painting: its contents
    // less the frame, its text margins, and its own margin of 2 pixels at each side.
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.contentsRect();
    option.lineWidth =
        field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field)
                         : 0;
    option.state |= QStyle::State_Sunken;
    const int width = field.style()
                          ->subElementRect(QStyle::SE_LineEditContents, &option, &field)
                          .marginsRemoved(field.textMargins())
                          .width()
                      - 4;
    // The line edit scrolls its text to the cursor unless the text, with a pixel for the
    // cursor, fits this width.
    shrinkUntil(field, [&](const QFontMetrics &metrics) {
        return textWidth(metrics, widestText) + 1 <= width;
    });
}
