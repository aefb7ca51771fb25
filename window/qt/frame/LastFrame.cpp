#include "LastFrame.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>

namespace ruvodavedor {
namespace {

using namespace std::chrono_literals;

// Far more than a frame; a compositor that answers no frames of a window it
// no longer shows is not waited for longer.
constexpr auto kLongest = 250ms;

// The toolkit asks a window to draw its next frame only once the compositor
// has answered the last one: that request is the answer, and is drawn to
// nothing.
class NextFrameRequest final : public QObject {
public:
    explicit NextFrameRequest(QEventLoop& loop)
        : m_loop(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest) {
            return false;
        }
        m_loop.quit();
        return true;
    }

private:
    QEventLoop& m_loop;
};

} // namespace

void waitForLastFrame(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || !window.isVisible()) {
        return;
    }
    window.setUpdatesEnabled(false);
    // Twice: the request can come while the toolkit's frame thread is still
    // on its way out of handling the answer, and the toolkit takes a request
    // only once that thread is done with the window.
    for (int round = 0; round < 2; ++round) {
        QEventLoop loop;
        NextFrameRequest request(loop);
        handle->installEventFilter(&request);
        QTimer::singleShot(kLongest, &loop, &QEventLoop::quit);
        handle->requestUpdate();
        loop.exec();
        handle->removeEventFilter(&request);
    }
}

} // namespace ruvodavedor
