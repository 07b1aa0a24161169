#pragma once

#include <QtGlobal>

// The most characters the iterations field takes. Each repaint of a line edit lays out its whole
// text: beyond a few thousand characters the window spends its idle time on that, and its answers
// to the desktop come late. A number of iterations needs a few dozen at most.
constexpr qsizetype fieldCapacity = 4096;
