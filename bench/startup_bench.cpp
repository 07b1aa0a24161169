// Start-up of Tavelline against its floor program, on a virtual X display of its own: the time
// from starting a program to the first map of its window, and its resident memory once the
// window is up and the program idle. The two programs run alternately, in turn first, so that
// the machine's drift moves both alike; the report gives the medians, one line a program:
//   program NAME start_ms MEDIAN rss_kb MEDIAN runs N
// Usage: startup_bench RUNS TAVELLINE FLOOR

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char **environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void fail(const std::string &message)
{
    throw std::runtime_error(message);
}

// A child process that ends with its owner, on every return and exception (a signal that ends
// the benchmark itself leaves it behind).
class Child
{
public:
    Child(const std::vector<std::string> &command, const std::vector<std::string> &environment)
    {
        std::vector<char *> argv;
        argv.reserve(command.size() + 1);
        for (const auto &word : command)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        envp.reserve(environment.size() + 1);
        for (const auto &entry : environment)
            envp.push_back(const_cast<char *>(entry.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The programs' output is not what is measured, and a terminal would slow them.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int error =
            posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            fail("cannot start " + command[0] + ": " + std::strerror(error));
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    Child(Child &&) = delete;
    Child &operator=(Child &&) = delete;
    ~Child() { end(); }

    [[nodiscard]] pid_t pid() const { return m_pid; }

    [[nodiscard]] bool running()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = 0;
        return m_pid > 0;
    }

    // Asks it to end, and makes it after a while.
    void end()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        const auto giveUp = Clock::now() + 5s;
        while (running() && Clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        if (running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

private:
    pid_t m_pid = 0;
};

// The environment, with the given entries in place of those of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string> &entries)
{
    std::vector<std::string> result;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const auto &own) {
            return text.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
        });
        if (!replaced)
            result.push_back(text);
    }
    result.insert(result.end(), entries.begin(), entries.end());
    return result;
}

// Starts Xvfb on a display number it picks itself, so that runs side by side do not meet, and
// returns the number.
std::string startXvfb(std::optional<Child> &xvfb)
{
    std::array<int, 2> pipeFds{};
    if (pipe(pipeFds.data()) != 0)
        fail("cannot make a pipe");
    // Xvfb inherits the end it writes to, and nothing but Xvfb the end it is read from.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    xvfb.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]),
                                          "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                          // Else the server resets as each program leaves, and
                                          // the next may find it unable to take a connection.
                                          "-noreset"},
                 environmentWith({}));
    close(pipeFds[1]);
    std::string number;
    pollfd readable{pipeFds[0], POLLIN, 0};
    std::array<char, 32> buffer{};
    while (number.find('\n') == std::string::npos && poll(&readable, 1, 20'000) > 0) {
        const ssize_t got = read(pipeFds[0], buffer.data(), buffer.size());
        if (got <= 0)
            break;
        number.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    if (number.find('\n') == std::string::npos)
        fail("Xvfb did not start");
    number.erase(number.find('\n'));
    return number;
}

// The top-level window of the process, if it is that of the map event.
bool isWindowOf(Display *display, const XEvent &event, pid_t pid)
{
    if (event.type != MapNotify || event.xmap.override_redirect != False)
        return false;
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display, event.xmap.window, netWmPid, 0, 1, False,
                                          XA_CARDINAL, &type, &format, &count, &after, &data);
    bool ours = false;
    if (status == Success && data != nullptr && format == 32 && count == 1)
        ours = static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data)) == pid;
    if (data != nullptr)
        XFree(data);
    return ours;
}

// Fields of /proc/PID/stat: the state, and the processor time used, in ticks.
std::pair<char, unsigned long long> stateAndTicks(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name, in parentheses, may hold blanks; the fields after it do not.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    char state = '?';
    fields >> state;
    std::string skip;
    for (int field = 4; field <= 13; ++field)
        fields >> skip;
    unsigned long long user = 0;
    unsigned long long system = 0;
    fields >> user >> system;
    return {state, user + system};
}

// Waits until the process sleeps and uses no processor time for a while: it has painted its
// window and waits in its event loop.
void waitUntilIdle(pid_t pid)
{
    const auto giveUp = Clock::now() + 5s;
    auto last = stateAndTicks(pid);
    int quietPolls = 0;
    while (quietPolls < 5 && Clock::now() < giveUp) {
        std::this_thread::sleep_for(20ms);
        const auto now = stateAndTicks(pid);
        quietPolls = (now.first == 'S' && now.second == last.second) ? quietPolls + 1 : 0;
        last = now;
    }
}

long residentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    fail("no VmRSS for process " + std::to_string(pid));
}

struct Sample
{
    double startMs;
    long rssKb;
};

Sample measure(Display *display, const std::string &program,
               const std::vector<std::string> &environment)
{
    XSync(display, True); // drops what earlier runs left
    const auto started = Clock::now();
    Child child({program}, environment);
    const int connection = ConnectionNumber(display);
    const auto giveUp = started + 30s;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            const auto mapped = Clock::now();
            if (!isWindowOf(display, event, child.pid()))
                continue;
            waitUntilIdle(child.pid());
            const Sample sample{std::chrono::duration<double, std::milli>(mapped - started).count(),
                                residentKilobytes(child.pid())};
            child.end();
            return sample;
        }
        if (!child.running())
            fail(program + " ended before its window was mapped");
        if (Clock::now() > giveUp)
            fail(program + " mapped no window within 30 s");
        pollfd readable{connection, POLLIN, 0};
        poll(&readable, 1, 10);
    }
}

template <class T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A window may vanish between its map and the look at its property: that is no error here.
int ignoreXError(Display * /*display*/, XErrorEvent * /*error*/)
{
    return 0;
}

int run(int runs, const std::string &tavelline, const std::string &floor)
{
    std::optional<Child> xvfb;
    const std::string displayName = ":" + startXvfb(xvfb);
    Display *display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
        fail("cannot open the display " + displayName);
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    // A runtime directory of its own, as a desktop session has, which keeps Qt from warning.
    std::string runtimeDir = (std::filesystem::temp_directory_path() / "startup_bench.XXXXXX");
    if (mkdtemp(runtimeDir.data()) == nullptr)
        fail("cannot make a runtime directory");
    const auto environment = environmentWith(
        {"DISPLAY=" + displayName, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtimeDir});

    const std::array<std::string, 2> programs{tavelline, floor};
    std::array<std::vector<Sample>, 2> samples;
    try {
        // Round 0 only warms the caches, and is not counted.
        for (int round = 0; round <= runs; ++round)
            for (int turn = 0; turn < 2; ++turn) {
                const int which = (round + turn) % 2;
                const Sample sample = measure(display, programs.at(which), environment);
                if (round > 0)
                    samples.at(which).push_back(sample);
            }
    } catch (...) {
        XCloseDisplay(display);
        std::filesystem::remove_all(runtimeDir);
        throw;
    }
    XCloseDisplay(display);
    std::filesystem::remove_all(runtimeDir);

    const std::array<const char *, 2> names{"tavelline", "floor"};
    for (int which = 0; which < 2; ++which) {
        std::vector<double> times;
        std::vector<long> sizes;
        for (const Sample &sample : samples.at(which)) {
            times.push_back(sample.startMs);
            sizes.push_back(sample.rssKb);
        }
        std::printf("program %s start_ms %.2f rss_kb %ld runs %d\n", names.at(which), median(times),
                    median(sizes), runs);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4 || std::atoi(argv[1]) < 1) {
        std::fputs("usage: startup_bench RUNS TAVELLINE FLOOR\n", stderr);
        return 2;
    }
    try {
        return run(std::atoi(argv[1]), argv[2], argv[3]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
}
