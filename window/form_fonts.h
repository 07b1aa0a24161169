#pragma once
// The form's fonts, fitted to what the system has and to the user's text size.
//
// The form is laid out in Windows' fonts: where their metric twins are installed (Liberation Sans
// for Arial, URW's Nimbus Sans Narrow standing in for the field's face) the label and the field
// keep their designed sizes; with any other font, one wider than those, a text that would not fit
// its control is drawn smaller, just small enough to show whole, rather than cut off or scrolled.
//
// The counts and the buttons are in the desktop's default font, at the size the user chose. Where
// that font is too large for their designed boxes, the whole form grows with it, as a dialog laid
// out in dialog units would: every place, size and font of the form by one factor, the smallest
// at which each of those texts shows whole. At any font that fits, the form keeps its design.

#include <QFont>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

class QEvent;
class QWidget;

// Before the form's widgets are made: the field's face resolves to the narrow one where it is
// installed.
void substituteFormFonts();

// The widest text of a control: its fixed words, then, for a count, the widest number of as many
// digits as the largest it can show.
struct WidestText
{
    QWidget *control;
    QString words;
    QString largestNumber;
};

// Fits the form to its widest texts when made, and again whenever the default font changes: a
// text in the default font (a label or a button) grows the form until it shows whole; one in a
// font of its own (the form's label and field) gets that font made small enough. The form's frame
// is fixed at its size, and keeps it when the screen's scale changes. Owned by the form.
class FormFonts : public QObject
{
public:
    FormFonts(QWidget &form, QList<WidestText> texts);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Designed
    {
        QWidget *control;
        QRect geometry;
        bool ownFont;
        QFont font;
    };

    void fit();
    void scaleForm(double factor);
    double growthNeeded() const;

    QWidget &m_form;
    QList<WidestText> m_texts;
    QSize m_designedSize;
    QList<Designed> m_designed;
};
