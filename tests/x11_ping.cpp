// Pings an X11 window as a window manager does (_NET_WM_PING, a WM_PROTOCOLS client message) and
// waits for the reply, which the client sends back to the root window. Prints each reply's delay
// in milliseconds, one a line, or "none" for a ping unanswered after TIMEOUT-MS.
// Usage: x11_ping WINDOW-ID COUNT INTERVAL-MS TIMEOUT-MS

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the reply to the ping with the given timestamp, up to the deadline.
bool waitForReply(Display *display, Atom protocols, Atom ping, Window window, long timestamp,
                  Clock::time_point deadline)
{
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const XClientMessageEvent &reply = event.xclient;
            if (event.type == ClientMessage && reply.message_type == protocols
                && static_cast<Atom>(reply.data.l[0]) == ping && reply.data.l[1] == timestamp
                && static_cast<Window>(reply.data.l[2]) == window)
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: x11_ping WINDOW-ID COUNT INTERVAL-MS TIMEOUT-MS\n");
        return 2;
    }
    const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const int count = std::atoi(argv[2]);
    const std::chrono::milliseconds interval{std::atoi(argv[3])};
    const std::chrono::milliseconds timeout{std::atoi(argv[4])};
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_ping: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    // What a window manager selects on the root window, and so receives the replies.
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    int unanswered = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(interval);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = i + 1; // the timestamp, which tells the replies apart
        event.xclient.data.l[2] = static_cast<long>(window);
        const auto sent = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        if (waitForReply(display, protocols, ping, window, i + 1, sent + timeout)) {
            const std::chrono::duration<double, std::milli> delay = Clock::now() - sent;
            std::printf("%.1f\n", delay.count());
        } else {
            std::printf("none\n");
            ++unanswered;
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return unanswered == 0 ? 0 : 1;
}
