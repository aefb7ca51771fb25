#pragma once

class QWidget;

namespace ruvodavedor {

// Tells an X11 window manager that the window offers moving and closing only:
// no resize handles, no minimise or maximise. Qt's own Motif hints still
// advertise resizing for a fixed-size window. On Wayland, where the
// compositor has no such hint, gives the window a frame of the program's own
// where the compositor draws none, and turns back maximizing and fullscreen.
// Creates the native window there. Does nothing on other platforms.
void restrictFrameToMoveAndClose(QWidget& window);

} // namespace ruvodavedor
