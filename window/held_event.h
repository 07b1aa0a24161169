#pragma once
// A copy of an input event that reached a window, to deliver later, made anew at delivery as it
// was when it came: the pointer, the wheel, keys, menu requests, the pointer's entry and exit,
// and drags. Nothing in a copy points at what may go away meanwhile: the device an event came
// from is looked up again at delivery, and a drag's data is read once, when it is dropped.

#include <QEvent>

#include <functional>
#include <memory>

using HeldEvent = std::function<std::unique_ptr<QEvent>()>;

// The copy of the event, or an empty function for an event that is no input to hold. Touch and
// tablets have none: the widgets take neither, and Qt makes clicks of them, which are held as
// those. A drag is answered now, as taken as a copy, since its source cannot wait for the turn.
[[nodiscard]] HeldEvent holdEvent(QEvent &event);
