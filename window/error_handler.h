#pragma once
// The program-wide error handling, in the one place every handler that can fail runs through.
// Qt does not allow an exception to unwind through its event loop, so none leaves runHandler.

#include <functional>

class QWidget;

// Runs the handler. The program's own errors (runtime::Error) are shown in a message box over
// the window, modal to it, and runHandler returns while the box waits for its answer; the window
// then carries on as it was. Any other exception is shown the same way and its answer ends the
// event loop with status 1, since the program's state can no longer be vouched for; so does an
// error whose box cannot be shown. When not even the box of the fatal error can be made,
// the error goes to standard error in one line and the process ends with status 1 at once.
void runHandler(QWidget &window, const std::function<void()> &handler) noexcept;
