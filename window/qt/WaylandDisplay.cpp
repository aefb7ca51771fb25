#include "WaylandDisplay.h"

#include <wayland-client.h>

#include <cstdlib>

namespace ruvodavedor {

bool waylandCompositorAnswers() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        return false;
    }
    // A connection of its own, closed at once: Qt makes the one it keeps.
    wl_display* display = wl_display_connect(name);
    if (display == nullptr) {
        return false;
    }
    wl_display_disconnect(display);
    return true;
}

} // namespace ruvodavedor
