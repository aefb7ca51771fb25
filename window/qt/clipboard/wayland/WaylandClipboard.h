#pragma once

#include "ClipboardSource.h"

#include <QMetaObject>

#include <chrono>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_seat;

namespace ruvodavedor {

class WaylandSelection;

// The Wayland clipboard, read through a data device of the program's own on
// the toolkit's connection, which Qt hands out as a native resource. The toolkit's own reading
// gives up on a program that is silent for a second and pastes nothing; this one waits as long as
// the program holds the clipboard. Its protocol objects live on an event
// queue of their own, so the toolkit's events are never dispatched here.
class WaylandClipboard final : public ClipboardSource {
public:
    // Null where the toolkit hands out no Wayland display or seat, or the
    // compositor offers no clipboard.
    [[nodiscard]] static std::unique_ptr<WaylandClipboard> create();
    ~WaylandClipboard() override;

    // Until mutter tells the program what the clipboard holds (once the
    // window has had the keyboard twice), a paste goes through its bridge to
    // X11, which waits for the owner as this reader does; the toolkit's
    // reading gives up after a second. Made on first use, as connecting may
    // start Xwayland. (Weston 10's bridge held back a long text's parts until
    // some other X11 event came along: there the toolkit's reading serves.)
    using BridgeMaker = std::function<std::unique_ptr<ClipboardSource>()>;
    void bridgeThrough(BridgeMaker maker);

    [[nodiscard]] std::unique_ptr<ClipboardTransfer> read() override;
    [[nodiscard]] bool dropSourceGone() override;
    bool hold(const QByteArray& utf8) override;
    [[nodiscard]] std::optional<QByteArray> held() override;

    // The serial of the latest button press on the program's windows, or 0
    // when there is no clipboard reader or no press yet.
    [[nodiscard]] static std::uint32_t pressSerial();

    // Brings the selection up to date with everything the compositor has
    // sent before now. False when the connection has failed.
    bool catchUp();
    // How many times the clipboard has been emptied, as when the program
    // holding it quits.
    [[nodiscard]] std::uint64_t withdrawals() const { return m_withdrawals; }
    // How many times the clipboard has changed hands, emptied or not.
    [[nodiscard]] std::uint64_t changes() const { return m_changes; }
    // Whether the compositor keeps a copy of what a program put on the
    // clipboard, and puts it back there when that program quits (mutter).
    [[nodiscard]] bool keepsCopies() const { return m_mutter; }
    // Asks the clipboard's owner for its text in `format` (see
    // ClipboardTransfer::formatName), the end of a pipe to read it from, or
    // -1 where the clipboard is empty or a pipe cannot be had.
    [[nodiscard]] int receive(int format);
    // What a paste no longer needs once it has ended.
    void endPaste();
    // The same for a paste read through the toolkit, given whether the
    // compositor had told the device of the clipboard when it began.
    void endToolkitPaste(bool toldBefore);

private:
    WaylandClipboard(wl_display* display, wl_event_queue* queue);
    void prepareDevice();
    void makeDevice();
    void letGoOfDrag();
    void releaseDevice();
    [[nodiscard]] int openPipe(wl_data_offer* offer, int format);
    [[nodiscard]] std::unique_ptr<ClipboardTransfer> readThroughBridge();

    friend struct WaylandClipboardEvents;

    // How long a drag's source is given to be gone after it closed its pipe,
    // and how long one that is gone takes at most to be known as gone, while
    // the drop waits.
    static constexpr std::chrono::milliseconds kSourceSettles{150};
    static constexpr std::chrono::milliseconds kSourceAnswers{250};

    wl_display* m_display;
    wl_event_queue* m_queue;
    wl_display* m_wrapper = nullptr;
    wl_registry* m_registry = nullptr;
    wl_data_device_manager* m_manager = nullptr;
    wl_seat* m_seat = nullptr;
    wl_data_device* m_device = nullptr;
    // Whether the compositor has told the device what the clipboard holds.
    bool m_told = false;
    // GNOME's mutter, which tells a device of the clipboard only when the
    // window gets the keyboard, and hands drags to one device of a program.
    bool m_mutter = false;
    // The keyboard's arrivals when the device was made.
    std::uint64_t m_madeAt = 0;
    QMetaObject::Connection m_focusWatch;
    QMetaObject::Connection m_drain;
    std::uint32_t m_capabilities = 0;
    std::unique_ptr<WaylandSelection> m_own;
    BridgeMaker m_makeBridge;
    std::unique_ptr<ClipboardSource> m_bridge;

    // Offers announced and the formats of each; the one on the clipboard.
    std::map<wl_data_offer*, std::vector<std::string>> m_offers;
    wl_data_offer* m_selection = nullptr;
    // The offer of the last drag over the window, which the toolkit handles:
    // ending it here would end the drag. Kept until the next drag, with its
    // formats and whether it was dropped on the window.
    wl_data_offer* m_drag = nullptr;
    std::vector<std::string> m_dragFormats;
    bool m_dropped = false;
    std::uint64_t m_withdrawals = 0;
    std::uint64_t m_changes = 0;
};

} // namespace ruvodavedor
