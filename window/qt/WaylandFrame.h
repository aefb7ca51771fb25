#pragma once

class QWidget;

namespace ruvodavedor {

// Under a Wayland compositor that leaves the window frame to the program
// (weston, GNOME's mutter), Qt draws one from a decoration plugin, and its
// stock one offers minimize and maximize. This makes Qt pick the program's
// own frame instead: title, icon and close button only, never resizing.
// A user's own QT_WAYLAND_DECORATION is kept. Call before QApplication.
void preferOwnWaylandFrame();

// A fixed-size window cannot follow a compositor into the maximized or
// fullscreen state (weston ends a client that stays smaller than a maximized
// size). Asks the compositor back to the normal state whenever it tries, and
// holds off drawing until it has agreed. Does nothing off Wayland. Creates
// the window's native window.
void keepWaylandWindowNormal(QWidget& window);

} // namespace ruvodavedor
