#pragma once
// A tally run that keeps the window alive to the desktop: the run goes to a worker thread while
// the window's thread waits in an event loop that answers the window system (pings, repaints,
// changes of scale, a close) and holds back the user's clicks and keys, which then reach the
// windows in the order they came once the run is over.

#include <optional>
#include <string>

struct RunCaptions
{
    std::string ones;
    std::string zeros;
};

// The captions of a run of the given text, once it has completed; a run's error is raised here,
// on the calling thread. std::nullopt when the program was asked to end during the run, which is
// then left drawing: the caller ends the process.
[[nodiscard]] std::optional<RunCaptions> runInBackground(std::string iterationsText);
