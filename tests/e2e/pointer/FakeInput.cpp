// A mouse and keyboard for KWin, whose virtual output has no input devices:
// KWin's own fake input, which it grants to a program whose desktop entry
// asks for it (X-KDE-Wayland-Interfaces) and runs as KWin's user. Reads lines
// on standard input and answers each with "ok" once KWin has taken the
// events:
//   move X Y, click X Y   output pixels; the left button
//   keys CHORD...         each chord such as ctrl+v or Return, its keys
//                         pressed in order and let go in reverse
//
// Usage: fake_input, with WAYLAND_DISPLAY set.
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

org_kde_kwin_fake_input* g_input = nullptr;

void announced(void*, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        g_input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    }
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {announced, withdrawn};

// The keys the tests press, by the names xdotool and wtype give them.
const std::map<std::string, std::uint32_t> kKeys = {
    {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT},
    {"Return", KEY_ENTER},  {"Tab", KEY_TAB},
    {"space", KEY_SPACE},   {"Escape", KEY_ESC},
    {"Delete", KEY_DELETE}, {"a", KEY_A},
    {"c", KEY_C},           {"v", KEY_V},
};

bool chord(const std::string& keys) {
    std::vector<std::uint32_t> codes;
    std::istringstream names(keys);
    for (std::string name; std::getline(names, name, '+');) {
        const auto found = kKeys.find(name);
        if (found == kKeys.end()) {
            return false;
        }
        codes.push_back(found->second);
    }
    for (const std::uint32_t code : codes) {
        org_kde_kwin_fake_input_keyboard_key(g_input, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        org_kde_kwin_fake_input_keyboard_key(g_input, *code, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    return true;
}

bool pointer(const std::string& command, std::istringstream& words) {
    double x = 0;
    double y = 0;
    if (!(words >> x >> y)) {
        return false;
    }
    org_kde_kwin_fake_input_pointer_motion_absolute(g_input, wl_fixed_from_double(x),
                                                    wl_fixed_from_double(y));
    if (command == "click") {
        org_kde_kwin_fake_input_button(g_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        org_kde_kwin_fake_input_button(g_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    }
    return true;
}

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fputs("fake_input: no Wayland compositor at WAYLAND_DISPLAY\n", stderr);
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (g_input == nullptr) {
        std::fputs("fake_input: KWin offers this program no fake input\n", stderr);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(g_input, "ruvodavedor tests", "end-to-end tests");

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        bool understood = false;
        if (command == "move" || command == "click") {
            understood = pointer(command, words);
        } else if (command == "keys") {
            understood = true;
            for (std::string keys; understood && words >> keys;) {
                understood = chord(keys);
            }
        }
        if (!understood) {
            std::cout << "error: " << line << std::endl;
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            return 1;
        }
        std::cout << "ok" << std::endl;
    }
    org_kde_kwin_fake_input_destroy(g_input);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
