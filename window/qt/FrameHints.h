#pragma once

class QWidget;

namespace ruvodavedor {

// Tells an X11 window manager that the window offers moving and closing only:
// no resize handles, no minimise or maximise. Qt's own Motif hints still
// advertise resizing for a fixed-size window. On Wayland, where the
// compositor has no such hint, turns back its maximizing and fullscreen.
// Does nothing on other platforms.
void restrictFrameToMoveAndClose(QWidget& window);

} // namespace ruvodavedor
