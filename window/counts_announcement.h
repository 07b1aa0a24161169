#pragma once
// Tells assistive technology the counts of a completed run, so that a screen-reader user hears
// the result without having to look for it.

class QString;
class QWidget;

// Announces "ONES, ZEROS" (the two captions as shown) politely, after whatever is being said.
// Qt 6.8 and newer send an announcement; older Qt has none, and shows a notification that is
// named by the message instead, which is what screen readers speak there unasked.
void announceCounts(QWidget &window, const QString &onesCaption, const QString &zerosCaption);
