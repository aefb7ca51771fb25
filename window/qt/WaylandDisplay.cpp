#include "WaylandDisplay.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstdio>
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

void endOnWayland(int status) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native == nullptr
            ? nullptr
            : static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    // The window's last requests go out before the connection closes.
    if (display != nullptr) {
        wl_display_flush(display);
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace ruvodavedor
