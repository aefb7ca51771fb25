/*
 * Restricts a top-level window's frame to moving and closing. On Wayland the work goes to
 * fitWaylandWindow. On X11 the _MOTIF_WM_HINTS property is written on the window's native id
 * through the toolkit's own xcb connection, replacing whatever hints were there. With no X11
 * connection or no atom, it does nothing.
 */
#include "FrameHints.h"
#ifdef RUVODAVEDOR_WITH_WAYLAND
#include "WaylandFrame.h"
#endif

#include <QGuiApplication>
#include <QWidget>

#if defined(RUVODAVEDOR_WITH_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
// Defined only when the build asks for xcb and the toolkit was built with it; it gates both the
// helper and the X11 branch below.
#define RUVODAVEDOR_HAVE_XCB 1
#endif

namespace ruvodavedor {

#ifdef RUVODAVEDOR_HAVE_XCB
namespace {

// The layout of _MOTIF_WM_HINTS, as every X11 window manager reads it.
enum MotifHints : std::uint32_t {
    // Function bits and decoration bits go in separate words of the property, so kDecorBorder
    // sharing a value with kHintDecorations is no clash.
    kHintFunctions = 1U << 0,
    kHintDecorations = 1U << 1,
    kFunctionMove = 1U << 2,
    kFunctionClose = 1U << 5,
    kDecorBorder = 1U << 1,
    kDecorTitle = 1U << 3,
    kDecorMenu = 1U << 4,
};

// Blocks for one round trip; XCB_ATOM_NONE where the server sent no reply.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace
#endif

void restrictFrameToMoveAndClose([[maybe_unused]] QWidget& window) {
#ifdef RUVODAVEDOR_WITH_WAYLAND
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        fitWaylandWindow(window);
        return;
    }
#endif
#ifdef RUVODAVEDOR_HAVE_XCB
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t motifHints = atom(connection, "_MOTIF_WM_HINTS");
    if (motifHints == XCB_ATOM_NONE) {
        return;
    }
    // The words are flags, functions, decorations, input mode and status: 3 marks the next two as
    // valid, 36 allows move and close, and 26 draws border, title and menu.
    const std::array<std::uint32_t, 5> hints = {kHintFunctions | kHintDecorations,
                                                kFunctionMove | kFunctionClose,
                                                kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), motifHints, motifHints, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
    // Nothing waits for a reply, so without the flush the request could stay in xcb's buffer.
    xcb_flush(connection);
#endif
}

} // namespace ruvodavedor
