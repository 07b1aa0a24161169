#pragma once
// A tally run on a worker thread, so that the window's thread stays in Qt's own event loop
// through it: the window system is answered (pings, repaints, changes of scale, a close) and the
// run's end comes back to the window's thread as a queued call.

#include <QObject>

#include <exception>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

struct RunCaptions
{
    std::string ones;
    std::string zeros;
};

// Starts the thread a run works on: std::jthread's own by default. A test puts in one that
// fails as the system can (std::system_error), to see the failure shown as an error.
using WorkerStart = std::function<std::jthread(std::function<void(std::stop_token)>)>;
// An empty function puts the default back.
void setWorkerStart(WorkerStart start);

class BackgroundRun
{
public:
    // Starts a run of the text and returns at once; finished is called on the thread that made
    // the run, from its event loop, once the run is over, and never after the run is destroyed.
    // Raises runtime::Error when the system cannot give the run its thread, and std::bad_alloc
    // when there is no memory for it.
    BackgroundRun(std::string iterationsText, std::function<void()> finished);
    BackgroundRun(const BackgroundRun &) = delete;
    BackgroundRun &operator=(const BackgroundRun &) = delete;
    // Asks a run still going to stop, and waits for its thread, which stops within a batch of
    // draws: a window closed during a run ends the program at once, through its usual teardown.
    ~BackgroundRun();

    // The captions of the completed run; its error is raised here. Only once finished is called.
    [[nodiscard]] RunCaptions result();

private:
    std::string m_text;
    RunCaptions m_captions;
    std::exception_ptr m_error;
    // Receives the queued call to finished; gone before the worker could post another.
    QObject m_receiver;
    std::jthread m_worker;
};
