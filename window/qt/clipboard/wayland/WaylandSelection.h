#pragma once

#include <QByteArray>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class QTimer;

struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_data_source;
struct wl_display;
struct wl_event_queue;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;

namespace ruvodavedor {

// Text the program puts on the Wayland clipboard itself, served from the
// bytes the box copied, each reader's pipe written as fast as that reader
// drains it while the window goes on. The toolkit's own serving writes the
// whole text in one blocking write: the window stood still for as long as
// the reader took.
//
// Works on the clipboard reader's event queue, with a keyboard and a pointer
// of its own there, for the serial of the input that asked for the copy.
class WaylandSelection {
public:
    WaylandSelection(wl_display* display, wl_event_queue* queue, wl_data_device_manager* manager,
                     wl_seat* seat);
    ~WaylandSelection();
    WaylandSelection(const WaylandSelection&) = delete;
    WaylandSelection& operator=(const WaylandSelection&) = delete;

    // The seat's capabilities came: a keyboard and a pointer to follow.
    void seatCapabilities(std::uint32_t capabilities);

    // Puts text on the clipboard; false where the compositor did not take
    // it, and the toolkit is to serve it instead.
    bool hold(QByteArray utf8);
    // The text the program holds on the clipboard, or nullptr.
    [[nodiscard]] const QByteArray* held();
    // The serial of the latest button press, which a compositor matches to
    // requests a press may make (mutter grants a window menu to no other);
    // 0 when there has been none. The toolkit's latest serial may already be
    // the release's.
    [[nodiscard]] std::uint32_t pressSerial();
    // Whether the program has the keyboard, by all the compositor has said
    // until now.
    [[nodiscard]] bool hasKeyboard();
    // How many times the keyboard has come to one of the program's windows,
    // by what has been dispatched so far.
    [[nodiscard]] std::uint64_t keyboardArrivals() const { return m_arrivals; }

private:
    friend struct WaylandSelectionEvents;
    class Writer;

    void pump();
    void send(const char* format, int fd);
    void release();
    void letGoOfOffer();
    void letGoOfDrag();

    wl_display* m_display;
    wl_event_queue* m_queue;
    wl_data_device_manager* m_manager;
    wl_seat* m_seat;
    wl_keyboard* m_keyboard = nullptr;
    wl_pointer* m_pointer = nullptr;
    // The last input event's serial, which asking for the clipboard needs.
    std::uint32_t m_serial = 0;
    bool m_hasSerial = false;
    std::uint32_t m_pressSerial = 0;
    bool m_keyboardFocus = false;
    std::uint64_t m_arrivals = 0;

    // The device the program sets the clipboard through, and what the
    // compositor then says the clipboard holds.
    wl_data_device* m_device = nullptr;
    wl_data_offer* m_pendingOffer = nullptr;
    std::vector<std::string> m_pendingFormats;
    wl_data_offer* m_selection = nullptr;
    std::vector<std::string> m_selectionFormats;
    // The last drag's offer, kept until the next drag.
    wl_data_offer* m_drag = nullptr;

    wl_data_source* m_source = nullptr;
    QByteArray m_text;
    std::string m_mark;
    std::uint64_t m_copies = 0;
    bool m_unconfirmed = false;
    std::list<std::unique_ptr<Writer>> m_writers;
    std::unique_ptr<QTimer> m_events;
};

} // namespace ruvodavedor
