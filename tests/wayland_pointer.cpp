// A pointer device of its own on a Wayland compositor, as a mouse resting on the desk would be:
// it moves the pointer once to X,Y of the output's WIDTH x HEIGHT and keeps the device (and so
// the seat's pointer) until it is ended. sway takes it through the wlroots virtual-pointer
// protocol, KWin through its fake-input protocol; mutter offers neither (its remote-desktop
// D-Bus API does this instead). Prints "pointer at X,Y" once the compositor has the motion.
// Usage: wayland_pointer X Y WIDTH HEIGHT

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct Globals
{
    wl_seat *seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *wlrPointers = nullptr;
    org_kde_kwin_fake_input *kdeFakeInput = nullptr;
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
              uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->wlrPointers = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0
               && version >= 3) {
        // Absolute motion came with version 3.
        globals->kdeFakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
    }
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

constexpr wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

uint32_t milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

int number(const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 100000) {
        std::fprintf(stderr, "wayland_pointer: '%s' is not a coordinate\n", text);
        std::exit(2);
    }
    return static_cast<int>(value);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "Usage: wayland_pointer X Y WIDTH HEIGHT\n");
        return 2;
    }
    const int x = number(argv[1]);
    const int y = number(argv[2]);
    const int width = number(argv[3]);
    const int height = number(argv[4]);
    wl_display *display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);

    if (globals.wlrPointers != nullptr) {
        zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(
            globals.wlrPointers, globals.seat);
        zwlr_virtual_pointer_v1_motion_absolute(
            pointer, milliseconds(), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
            static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (globals.kdeFakeInput != nullptr) {
        org_kde_kwin_fake_input_authenticate(globals.kdeFakeInput, "tavelline tests",
                                             "a pointer resting over the window");
        org_kde_kwin_fake_input_pointer_motion_absolute(globals.kdeFakeInput, wl_fixed_from_int(x),
                                                        wl_fixed_from_int(y));
    } else {
        std::fprintf(stderr, "wayland_pointer: the compositor offers neither %s nor %s\n",
                     zwlr_virtual_pointer_manager_v1_interface.name,
                     org_kde_kwin_fake_input_interface.name);
        return 1;
    }
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "wayland_pointer: the compositor refused the motion\n");
        return 1;
    }
    std::printf("pointer at %d,%d\n", x, y);
    std::fflush(stdout);
    // The device lasts as long as the connection.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
