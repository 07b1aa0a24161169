#include "window/background_run.h"

#include "runtime/error.h"
#include "tally/run_tally.h"
#include "tally/tally_view.h"

#include <QMetaObject>

#include <system_error>
#include <utility>

namespace {

WorkerStart &workerStart()
{
    static WorkerStart start;
    return start;
}

// What the worker sees of the window: the text as it was at the press of start, and the
// captions it writes, which the window's thread reads once the worker has ended.
class CopiedView : public tally::TallyView
{
public:
    CopiedView(const std::string &text, RunCaptions &captions)
        : m_text(text)
        , m_captions(captions)
    {
    }

    [[nodiscard]] std::string iterationsText() const override { return m_text; }
    void setOnesCaption(const std::string &caption) override { m_captions.ones = caption; }
    void setZerosCaption(const std::string &caption) override { m_captions.zeros = caption; }

private:
    const std::string &m_text;
    RunCaptions &m_captions;
};

} // namespace

void setWorkerStart(WorkerStart start)
{
    workerStart() = std::move(start);
}

BackgroundRun::BackgroundRun(std::string iterationsText, std::function<void()> finished)
    : m_text(std::move(iterationsText))
{
    // The worker owns nothing: the run outlives its thread, which it joins before it goes.
    auto work = [this, finished = std::move(finished)](const std::stop_token &stop) {
        try {
            CopiedView view(m_text, m_captions);
            tally::runTally(view, stop);
        } catch (...) {
            m_error = std::current_exception();
        }
        // A stopped run's end is of no interest: its receiver is about to go, and with it the
        // call, which Qt drops when the receiver is destroyed.
        if (!stop.stop_requested())
            QMetaObject::invokeMethod(&m_receiver, finished, Qt::QueuedConnection);
    };
    try {
        m_worker = workerStart() ? workerStart()(std::move(work)) : std::jthread(std::move(work));
    } catch (const std::system_error &error) {
        throw runtime::Error::runNotStarted(error.what());
    }
}

// std::jthread's own destructor asks the worker to stop and joins it, before m_receiver goes.
BackgroundRun::~BackgroundRun() = default;

RunCaptions BackgroundRun::result()
{
    // The worker has posted its last act; joining makes everything it wrote visible here.
    if (m_worker.joinable())
        m_worker.join();
    if (m_error)
        std::rethrow_exception(m_error);
    return std::move(m_captions);
}
