#pragma once

#include "ClipboardSource.h"

#include <xcb/xcb.h>

#include <array>
#include <memory>

class QSocketNotifier;

namespace ruvodavedor {

class X11Selection;
class X11Transfer;

// The X11 clipboard, and the text of a drop, read over a connection of the
// program's own. The toolkit's own reading gives up on a program that is
// silent for five seconds, before or between the parts of a long text; this
// one waits as long as the program's window is there.
class X11Clipboard final : public ClipboardSource {
public:
    // Null where no X server answers at DISPLAY.
    [[nodiscard]] static std::unique_ptr<X11Clipboard> create();
    ~X11Clipboard() override;

    [[nodiscard]] std::unique_ptr<ClipboardTransfer> read() override;
    [[nodiscard]] std::unique_ptr<ClipboardTransfer> readDrop(const QWindow& window) override;
    bool hold(const QByteArray& utf8) override;
    [[nodiscard]] std::optional<QByteArray> held() override;

private:
    friend class X11Transfer;

    enum Atom { kClipboard, kDropSelection, kTargets, kIncr, kProperty, kFirstFormat };

    explicit X11Clipboard(xcb_connection_t* connection);
    [[nodiscard]] std::unique_ptr<ClipboardTransfer> read(Atom selection, xcb_window_t requestor);
    void eventsArrived();

    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    // The atoms above, then one for each text format, in the formats' order.
    std::array<xcb_atom_t, kFirstFormat + 4> m_atoms{};
    std::unique_ptr<QSocketNotifier> m_notifier;
    class ToolkitEvents;
    std::unique_ptr<ToolkitEvents> m_toolkitEvents;
    X11Transfer* m_active = nullptr;
    // The program's own copies, served once the first is made.
    std::unique_ptr<X11Selection> m_own;
};

} // namespace ruvodavedor
