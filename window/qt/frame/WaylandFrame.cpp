#include "WaylandFrame.h"

#include "WaylandClipboard.h"
#include "WindowFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <cstdint>
#include <cstring>

namespace ruvodavedor {
namespace {

QPlatformNativeInterface& native() {
    return *QGuiApplication::platformNativeInterface();
}

wl_display* display() {
    return static_cast<wl_display*>(native().nativeResourceForIntegration("wl_display"));
}

xdg_toplevel* toplevel(QWindow& window) {
    return static_cast<xdg_toplevel*>(native().nativeResourceForWindow("xdg_toplevel", &window));
}

// Whether the compositor offers to draw frames (xdg-decoration), asked on a
// queue of our own so that none of Qt's events are dispatched here.
bool compositorDrawsFrames(wl_display& connection) {
    wl_event_queue* queue = wl_display_create_queue(&connection);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(&connection));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);

    bool offered = false;
    static constexpr wl_registry_listener kListener = {
        .global =
            [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
                if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
                    *static_cast<bool*>(data) = true;
                }
            },
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &kListener, &offered);
    const bool answered = wl_display_roundtrip_queue(&connection, queue) >= 0;

    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
    // A compositor that could not be asked gets the program's frame: a window
    // with two frames is better than one with none.
    return answered && offered;
}

// The compositor's own window menu (move, always on top, close ...), as a
// right click on a desktop's title bar opens it.
void showWindowMenu(QWindow& window, QPoint position) {
    auto* seat = static_cast<wl_seat*>(native().nativeResourceForIntegration("wl_seat"));
    // The compositor matches the request to the press of the click (mutter to
    // nothing else); by the time the toolkit hands the press on, its latest
    // serial may be the release's. Without the clipboard reader's pointer,
    // the toolkit's serial is the best there is.
    std::uint32_t serial = WaylandClipboard::pressSerial();
    if (serial == 0) {
        serial = static_cast<std::uint32_t>(
            reinterpret_cast<std::uintptr_t>(native().nativeResourceForIntegration("serial")));
    }
    if (seat == nullptr || serial == 0 || toplevel(window) == nullptr) {
        return;
    }
    xdg_toplevel_show_window_menu(toplevel(window), seat, serial, position.x(), position.y());
}

void keepWindowNormal(QWidget& widget) {
    QWindow& window = *widget.windowHandle();
    // A tiling compositor, or a resize it was told to make, may configure a
    // size other than the fixed one, and newer Qt takes it on, as it takes
    // on the screen's size in the moment before a maximize or fullscreen is
    // turned back. The window then draws itself at its own size again (the
    // compositor centres it in the space it meant for it), and draws all of
    // itself: shrinking uncovers nothing, so Qt would otherwise paint nothing
    // and leave the compositor scaling the last, larger picture down into
    // the window. Queued, so that Qt has finished taking on the size first.
    const auto keepSize = [&window, &widget] {
        if (window.windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            return;
        }
        const QSize fixed = widget.maximumSize();
        if (window.size() != fixed) {
            window.resize(fixed);
        }
        widget.update();
    };
    QObject::connect(&window, &QWindow::widthChanged, &window, keepSize, Qt::QueuedConnection);
    QObject::connect(&window, &QWindow::heightChanged, &window, keepSize, Qt::QueuedConnection);
    QObject::connect(&window, &QWindow::windowStateChanged, &window, [&window, &widget] {
        const Qt::WindowStates states = window.windowStates();
        xdg_toplevel* shell = toplevel(window);
        if (shell == nullptr) {
            return;
        }
        if (states & Qt::WindowFullScreen) {
            // A fullscreen window may be smaller than the screen, so it is
            // safe to draw. Compositors weigh a request to leave a state
            // against the state last drawn, so draw first, then ask.
            widget.repaint();
            xdg_toplevel_unset_fullscreen(shell);
            return;
        }
        wl_display* connection = display();
        if (!(states & Qt::WindowMaximized) || connection == nullptr) {
            return;
        }
        // Qt has taken on the maximized state and will draw the window at its
        // fixed size next, which weston punishes by ending the program. Nor
        // does weston answer a plain request to leave the state before it has
        // seen it drawn. Fullscreen is the way out: the window may be smaller
        // than the screen there, and it is left as above.
        xdg_toplevel_unset_maximized(shell);
        xdg_toplevel_set_fullscreen(shell, nullptr);
        const QDeadlineTimer deadline(2000);
        while ((window.windowStates() & Qt::WindowMaximized) && !deadline.hasExpired()) {
            if (wl_display_roundtrip(connection) < 0) {
                return;
            }
            // Qt takes on a new state through a queued call; taking it on now
            // keeps anything from being drawn before.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            if (window.windowStates() & Qt::WindowMaximized) {
                QThread::msleep(5);
            }
        }
    });
}

} // namespace

void fitWaylandWindow(QWidget& window) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    wl_display* connection = display();
    const bool framed = qEnvironmentVariableIsEmpty("QT_WAYLAND_DECORATION") &&
                        connection != nullptr && !compositorDrawsFrames(*connection);
    WindowFrame* frame = framed ? &WindowFrame::surround(window) : nullptr;
    window.winId();
    if (frame != nullptr) {
        QObject::connect(frame, &WindowFrame::windowMenuRequested, frame,
                         [&window](QPoint at) { showWindowMenu(*window.windowHandle(), at); });
    }
    keepWindowNormal(window);
}

} // namespace ruvodavedor
