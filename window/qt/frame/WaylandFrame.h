#pragma once

class QWidget;

namespace ruvodavedor {

// Fits the window to a Wayland compositor. Where the compositor draws window
// frames (KWin, sway and other wlroots desktops offer xdg-decoration), it
// draws this one too. Where it leaves them to the program (GNOME's mutter,
// weston), the window gets the program's own frame, unless the user picked
// one of Qt's through QT_WAYLAND_DECORATION. Either way the compositor is
// turned back when it maximizes the window or makes it fullscreen: a
// fixed-size window cannot follow it there, and weston ends a client that
// stays smaller than a maximized size. Call before the window is shown; it
// creates the native window. Does nothing off Wayland.
void fitWaylandWindow(QWidget& window);

} // namespace ruvodavedor
