// A mouse for a compositor whose seat has none, such as sway on its headless
// backend: reads lines "move X Y", "click X Y", "press X Y" and "release X Y"
// (output pixels; the left button) on standard input, and answers each with
// "ok" once the compositor has taken the events.
//
// Usage: virtual_pointer OUTPUT-WIDTH OUTPUT-HEIGHT, with WAYLAND_DISPLAY set.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {announced, withdrawn};

std::uint32_t now() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

int main(int argc, char* argv[]) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (argc != 3 || std::sscanf(argv[1], "%u", &width) != 1 ||
        std::sscanf(argv[2], "%u", &height) != 1) {
        std::fputs("usage: virtual_pointer OUTPUT-WIDTH OUTPUT-HEIGHT\n", stderr);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fputs("virtual_pointer: no Wayland compositor at WAYLAND_DISPLAY\n", stderr);
        return 1;
    }
    Globals globals;
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.manager == nullptr) {
        std::fputs("virtual_pointer: the compositor offers no virtual pointers\n", stderr);
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        const bool read = static_cast<bool>(words >> command >> x >> y);
        const bool press = command == "click" || command == "press";
        const bool release = command == "click" || command == "release";
        if (!read || (command != "move" && !press && !release)) {
            std::cout << "error: " << line << std::endl;
            continue;
        }
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
        for (const auto& [wanted, state] : {std::pair{press, WL_POINTER_BUTTON_STATE_PRESSED},
                                            std::pair{release, WL_POINTER_BUTTON_STATE_RELEASED}}) {
            if (wanted) {
                zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, state);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        }
        if (wl_display_roundtrip(display) < 0) {
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
