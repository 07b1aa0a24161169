#include "window/form_fonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Half a point at a time, and never below what is still readable.
constexpr double sizeStep = 0.5;
constexpr double smallestSize = 6.0;
// Past this the form would no longer fit a screen: a font that large is not a text size.
constexpr double largestGrowth = 8.0;

// The widest the text draws in the font: its advance, or its ink where a glyph reaches past it.
int textWidth(const QFontMetrics &metrics, const QString &text)
{
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

// A label cuts its text at its right edge: a pixel to spare there, so that no text that fits
// ends right at it, where it would look cut.
int labelTextWidth(const QFontMetrics &metrics, const QString &text)
{
    return textWidth(metrics, text) + 1;
}

// The widest text the control can show: its words, then the widest number of the largest's
// length that is no larger than it (an upper bound, where a font's digits differ in width).
QString widestText(const QFontMetrics &metrics, const WidestText &text)
{
    if (text.largestNumber.isEmpty())
        return text.words;
    const auto wider = [&metrics](QChar a, QChar b) {
        return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
    };
    QString digits = QStringLiteral("0123456789");
    const QChar widest = *std::max_element(digits.cbegin(), digits.cend(), wider);
    digits.truncate(text.largestNumber.front().digitValue() + 1);
    const QChar first = *std::max_element(digits.cbegin() + 1, digits.cend(), wider);
    return text.words + first + QString(text.largestNumber.size() - 1, widest);
}

// Where a label or a button draws its text, which is clipped to that rectangle.
QRect textArea(const QWidget &control)
{
    if (const auto *button = qobject_cast<const QPushButton *>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.features = QStyleOptionButton::None;
        if (button->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (const auto *label = qobject_cast<const QLabel *>(&control)) {
        const int margin = label->margin();
        return label->contentsRect().marginsRemoved({margin, margin, margin, margin});
    }
    return control.contentsRect();
}

// How many times larger the text area must be for a text of the width in the font to show
// whole: its width, and its lines' height.
double overflow(const QFontMetrics &metrics, int width, const QRect &area)
{
    if (area.width() <= 0 || area.height() <= 0)
        return largestGrowth;
    return std::max(static_cast<double>(width) / area.width(),
                    static_cast<double>(metrics.height()) / area.height());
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

// The label's font, made small enough for its text to fit its width.
void shrinkToFit(QLabel &label, const QString &text)
{
    const int width = textArea(label).width();
    shrinkUntil(
        label, [&](const QFontMetrics &metrics) { return labelTextWidth(metrics, text) <= width; });
}

// The field's font, made small enough for the text to show whole without scrolling.
void shrinkToFit(QLineEdit &field, const QString &text)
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
    shrinkUntil(field,
                [&](const QFontMetrics &metrics) { return textWidth(metrics, text) + 1 <= width; });
}

QRect scaled(const QRect &rect, double factor)
{
    const int left = qRound(rect.left() * factor);
    const int top = qRound(rect.top() * factor);
    return {left, top, qRound((rect.left() + rect.width()) * factor) - left,
            qRound((rect.top() + rect.height()) * factor) - top};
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

FormFonts::FormFonts(QWidget &form, QList<WidestText> texts)
    : QObject(&form)
    , m_form(form)
    , m_texts(std::move(texts))
    , m_designedSize(form.size())
{
    const auto controls = form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *control : controls)
        m_designed.append({control, control->geometry(), control->testAttribute(Qt::WA_SetFont),
                           control->font()});
    fit();
    form.installEventFilter(this);
}

bool FormFonts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_form)
        return QObject::eventFilter(watched, event);
    // The desktop's font or style changed while the program runs. The form takes the default
    // font and hears of it; the label and the field, whose fonts the fit sets, keep theirs.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // The screen's scale changed while the program runs (on X11 the desktop's Xft/DPI, which
    // GNOME's text scaling sets). Qt keeps the window's size in the screen's pixels, too small
    // or too large for the form at the new scale, and the form's size is unchanged in Qt's
    // units, so it sets nothing: its window is given that size at the new scale. On Wayland
    // the window keeps its size in Qt's units, and is left alone.
    if (event->type() == QEvent::DevicePixelRatioChange) {
        QWindow *window = m_form.windowHandle();
        if (window != nullptr && window->size() != m_form.size())
            window->resize(m_form.size());
    }
#endif
    return QObject::eventFilter(watched, event);
}

void FormFonts::fit()
{
    double factor = 1.0;
    scaleForm(factor);
    // A button's frame and margins do not grow with it: a step or two more may be needed.
    for (double need = growthNeeded(); need > 1.0 && factor < largestGrowth;
         need = growthNeeded()) {
        factor = std::min(factor * need + 0.005, largestGrowth);
        scaleForm(factor);
    }
    for (const WidestText &text : std::as_const(m_texts)) {
        if (!text.control->testAttribute(Qt::WA_SetFont))
            continue;
        const QString widest = widestText(text.control->fontMetrics(), text);
        if (auto *label = qobject_cast<QLabel *>(text.control))
            shrinkToFit(*label, widest);
        else if (auto *field = qobject_cast<QLineEdit *>(text.control))
            shrinkToFit(*field, widest);
    }
}

void FormFonts::scaleForm(double factor)
{
    for (const Designed &designed : std::as_const(m_designed)) {
        designed.control->setGeometry(scaled(designed.geometry, factor));
        if (!designed.ownFont)
            continue;
        QFont font = designed.font;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * factor);
        else
            font.setPixelSize(qRound(font.pixelSize() * factor));
        designed.control->setFont(font);
    }
    // A fixed frame at the client size of the form (in Qt's units, so scaled with the screen):
    // tiling desktops float the window, and none offers to maximise it into an empty area.
    m_form.setFixedSize(scaled(QRect(QPoint(), m_designedSize), factor).size());
}

// How much the form must grow for each text in the default font to show whole; 1 or less when
// they all do as it is.
double FormFonts::growthNeeded() const
{
    double need = 0.0;
    for (const WidestText &text : m_texts) {
        if (text.control->testAttribute(Qt::WA_SetFont))
            continue;
        const QFontMetrics metrics = text.control->fontMetrics();
        const QString widest = widestText(metrics, text);
        const int width = qobject_cast<const QLabel *>(text.control) != nullptr
                              ? labelTextWidth(metrics, widest)
                              : textWidth(metrics, widest);
        need = std::max(need, overflow(metrics, width, textArea(*text.control)));
    }
    return need;
}
