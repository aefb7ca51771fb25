#pragma once

class QWidget;

namespace ruvodavedor {

// Waits, briefly, until the compositor has answered the last frame a window
// drew, with the window drawing nothing more meanwhile; for a window about to
// close that has been drawing up to now. Qt 6.4.2's Wayland windows (Debian
// 12's) free a frame's callback twice, or lose the lock their frame thread
// still holds, when the window closes just as the compositor answers that
// frame, and the program aborts.
void waitForLastFrame(QWidget& window);

} // namespace ruvodavedor
