#pragma once

namespace ruvodavedor {

// Whether a Wayland compositor accepts a connection where WAYLAND_DISPLAY
// points. False when the variable is unset or names a socket nobody serves.
bool waylandCompositorAnswers();

// On Wayland, ends the program with this status once its window is gone,
// without tearing down the toolkit's connection; elsewhere returns at once.
// Qt stops its two Wayland event threads one after the other. When the main
// thread has just readied a read for the first and that thread has not yet
// woken, the first thread ends without cancelling the read, and the second
// then waits for it for ever in wl_display_read_events: the program hangs
// on its way out, now and then, most under load. Nothing is lost by leaving
// early: the compositor lets go of all of the program's objects when the
// connection closes, and the program keeps no files.
void endOnWayland(int status);

} // namespace ruvodavedor
