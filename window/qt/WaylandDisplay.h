#pragma once

namespace ruvodavedor {

// Whether a Wayland compositor accepts a connection where WAYLAND_DISPLAY
// points. False when the variable is unset or names a socket nobody serves.
bool waylandCompositorAnswers();

} // namespace ruvodavedor
