#pragma once
// The form's fonts, fitted to what the system has. The form is laid out in Windows' fonts: where
// their metric twins are installed (Liberation Sans for Arial, URW's Nimbus Sans Narrow standing
// in for the field's face) the texts keep their designed sizes; with any other font, one wider
// than those, a text that would not fit its control is drawn smaller, just small enough to show
// whole, rather than cut off or scrolled.

class QLabel;
class QLineEdit;
class QString;

// Before the form's widgets are made: the field's face resolves to the narrow one where it is
// installed.
void substituteFormFonts();
// The label's font, made small enough for its text to fit its width.
void fitFontToText(QLabel &label);
// The field's font, made small enough for the given text to show whole without scrolling.
void fitFontToText(QLineEdit &field, const QString &widestText);
