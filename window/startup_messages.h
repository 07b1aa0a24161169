#pragma once
// Qt's messages while the application object is made. A start that cannot open a window (no
// display, a display or platform that fails) ends in Qt with a fatal message that advises
// reinstalling and then aborts, which dumps core: here it ends instead with one line on standard
// error that says what is missing, and status 1. The other messages of the start are held back
// until it is known whether the start succeeds, and then given to Qt's own handler as they came.

// From here on, Qt's messages are held.
void holdStartupMessages();
// The start has succeeded: the held messages go out, and Qt's handler takes over again.
void releaseStartupMessages();
