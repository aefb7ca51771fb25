#include "WaylandSelection.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

namespace ruvodavedor {

namespace {

// The forms the text is offered in, all of them UTF-8: the first is what
// GTK, Qt and spreadsheets ask for, the second what X11 programs ask for
// through Xwayland, the third comes without a character set, and programs
// take it as UTF-8.
constexpr const char* kFormats[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};

// How much one turn of the event loop writes to one reader, so that the
// window gets its turn between them.
constexpr qsizetype kStretch = qsizetype{32} << 20;

using namespace std::chrono_literals;
constexpr auto kFirstLook = 20ms;
constexpr auto kLastLook = 320ms;

} // namespace

// The listeners' entries, as libwayland calls them.
struct WaylandSelectionEvents {
    static WaylandSelection& of(void* data) { return *static_cast<WaylandSelection*>(data); }
    static void serial(void* data, std::uint32_t serial) {
        of(data).m_serial = serial;
        of(data).m_hasSerial = true;
    }

    static void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
        ::close(fd);
    }
    static void keyboardEnter(void* data, wl_keyboard*, std::uint32_t serialNumber, wl_surface*,
                              wl_array*) {
        serial(data, serialNumber);
        of(data).m_keyboardFocus = true;
        ++of(data).m_arrivals;
    }
    static void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
        of(data).m_keyboardFocus = false;
    }
    static void key(void* data, wl_keyboard*, std::uint32_t serialNumber, std::uint32_t,
                    std::uint32_t, std::uint32_t) {
        serial(data, serialNumber);
    }
    static void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t, std::uint32_t) {}
    static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

    static void pointerEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t,
                             wl_fixed_t) {}
    static void pointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
    static void motion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void button(void* data, wl_pointer*, std::uint32_t serialNumber, std::uint32_t,
                       std::uint32_t, std::uint32_t state) {
        serial(data, serialNumber);
        if (state == WL_POINTER_BUTTON_STATE_PRESSED) {
            of(data).m_pressSerial = serialNumber;
        }
    }
    static void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}

    static void target(void*, wl_data_source*, const char*) {}
    static void send(void* data, wl_data_source*, const char* format, std::int32_t fd) {
        of(data).send(format, fd);
    }
    static void cancelled(void* data, wl_data_source* source) {
        WaylandSelection& selection = of(data);
        if (source == selection.m_source) {
            selection.release();
        }
    }
    static void dndDropPerformed(void*, wl_data_source*) {}
    static void dndFinished(void*, wl_data_source*) {}
    static void sourceAction(void*, wl_data_source*, std::uint32_t) {}

    static void offer(void* data, wl_data_offer* offer, const char* format) {
        WaylandSelection& selection = of(data);
        if (offer == selection.m_pendingOffer) {
            selection.m_pendingFormats.emplace_back(format);
        }
    }
    static void offerSourceActions(void*, wl_data_offer*, std::uint32_t) {}
    static void offerAction(void*, wl_data_offer*, std::uint32_t) {}

    static void dataOffer(void* data, wl_data_device*, wl_data_offer* offer);
    // Drags are the toolkit's; this device only lets go of its offers, and
    // only once the next drag comes: wlroots takes an offer let go of while
    // its drag goes on for the drag cancelled.
    static void enter(void* data, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t,
                      wl_fixed_t, wl_data_offer* offer) {
        WaylandSelection& selection = of(data);
        selection.letGoOfDrag();
        if (offer != nullptr) {
            if (offer == selection.m_pendingOffer) {
                selection.m_pendingOffer = nullptr;
                selection.m_pendingFormats.clear();
            }
            selection.m_drag = offer;
        }
    }
    static void leave(void*, wl_data_device*) {}
    static void deviceMotion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void drop(void*, wl_data_device*) {}
    static void selection(void* data, wl_data_device*, wl_data_offer* offer) {
        WaylandSelection& selection = of(data);
        selection.letGoOfOffer();
        selection.m_selection = offer;
        if (offer != nullptr && offer == selection.m_pendingOffer) {
            selection.m_selectionFormats = std::move(selection.m_pendingFormats);
        }
        selection.m_pendingOffer = nullptr;
        selection.m_pendingFormats.clear();
    }
};

namespace {

const wl_keyboard_listener kKeyboardListener = {
    WaylandSelectionEvents::keymap,        WaylandSelectionEvents::keyboardEnter,
    WaylandSelectionEvents::keyboardLeave, WaylandSelectionEvents::key,
    WaylandSelectionEvents::modifiers,     WaylandSelectionEvents::repeatInfo};
const wl_pointer_listener kPointerListener = {
    WaylandSelectionEvents::pointerEnter,
    WaylandSelectionEvents::pointerLeave,
    WaylandSelectionEvents::motion,
    WaylandSelectionEvents::button,
    WaylandSelectionEvents::axis,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
#ifdef WL_POINTER_AXIS_VALUE120_SINCE_VERSION
    nullptr,
#endif
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
    nullptr,
#endif
};
const wl_data_source_listener kSourceListener = {
    WaylandSelectionEvents::target,      WaylandSelectionEvents::send,
    WaylandSelectionEvents::cancelled,   WaylandSelectionEvents::dndDropPerformed,
    WaylandSelectionEvents::dndFinished, WaylandSelectionEvents::sourceAction};
const wl_data_offer_listener kOfferListener = {WaylandSelectionEvents::offer,
                                               WaylandSelectionEvents::offerSourceActions,
                                               WaylandSelectionEvents::offerAction};
const wl_data_device_listener kDeviceListener = {
    WaylandSelectionEvents::dataOffer, WaylandSelectionEvents::enter,
    WaylandSelectionEvents::leave,     WaylandSelectionEvents::deviceMotion,
    WaylandSelectionEvents::drop,      WaylandSelectionEvents::selection};

} // namespace

void WaylandSelectionEvents::dataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
    WaylandSelection& selection = of(data);
    if (selection.m_pendingOffer != nullptr) {
        wl_data_offer_destroy(selection.m_pendingOffer);
    }
    selection.m_pendingOffer = offer;
    selection.m_pendingFormats.clear();
    wl_data_offer_add_listener(offer, &kOfferListener, data);
}

// Writes the text into one reader's pipe as the reader drains it, then
// closes the pipe. A reader that goes away midway ends it too.
class WaylandSelection::Writer {
public:
    Writer(QByteArray text, int fd)
        : m_text(std::move(text))
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Write) {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { write(); });
    }
    ~Writer() { close(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    [[nodiscard]] bool done() const { return m_fd < 0; }

private:
    void write() {
        qsizetype written = 0;
        while (m_offset < m_text.size() && written < kStretch) {
            iovec piece{const_cast<char*>(m_text.constData()) + m_offset,
                        static_cast<std::size_t>(std::min(m_text.size() - m_offset, kStretch))};
            const ssize_t wrote = ::writev(m_fd, &piece, 1);
            if (wrote > 0) {
                m_offset += wrote;
                written += wrote;
            } else if (wrote < 0 && errno == EINTR) {
                continue;
            } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                break;
            }
        }
        if (m_offset >= m_text.size() || written < kStretch) {
            close();
        }
    }

    void close() {
        if (m_fd >= 0) {
            m_notifier.setEnabled(false);
            ::close(m_fd);
            m_fd = -1;
            m_text = QByteArray();
        }
    }

    QByteArray m_text;
    qsizetype m_offset = 0;
    int m_fd;
    QSocketNotifier m_notifier;
};

WaylandSelection::WaylandSelection(wl_display* display, wl_event_queue* queue,
                                   wl_data_device_manager* manager, wl_seat* seat)
    : m_display(display)
    , m_queue(queue)
    , m_manager(manager)
    , m_seat(seat) {
    // A reader that closes its pipe early must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // The toolkit reads the connection in a thread of its own and says
    // nothing when that brings events for this queue, so the queue is
    // looked at while the program holds the clipboard: often while readers
    // come, less and less often while none does.
    m_events = std::make_unique<QTimer>();
    m_events->setSingleShot(true);
    QObject::connect(m_events.get(), &QTimer::timeout, [this] {
        const std::size_t writers = m_writers.size();
        pump();
        if (m_source == nullptr) {
            return;
        }
        const bool busy = m_writers.size() != writers || !m_writers.empty();
        m_events->start(busy ? kFirstLook
                             : std::min(2 * m_events->intervalAsDuration(), kLastLook));
    });
    // Nothing more to serve once the program is on its way out.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_events.get(),
                     [this] { m_events->stop(); });
}

WaylandSelection::~WaylandSelection() {
    m_writers.clear();
    release();
    letGoOfOffer();
    letGoOfDrag();
    if (m_pendingOffer != nullptr) {
        wl_data_offer_destroy(m_pendingOffer);
    }
    if (m_device != nullptr) {
        if (wl_data_device_get_version(m_device) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION) {
            wl_data_device_release(m_device);
        } else {
            wl_data_device_destroy(m_device);
        }
    }
    if (m_keyboard != nullptr) {
        wl_keyboard_destroy(m_keyboard);
    }
    if (m_pointer != nullptr) {
        wl_pointer_destroy(m_pointer);
    }
}

void WaylandSelection::seatCapabilities(std::uint32_t capabilities) {
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && m_keyboard == nullptr) {
        m_keyboard = wl_seat_get_keyboard(m_seat);
        wl_keyboard_add_listener(m_keyboard, &kKeyboardListener, this);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && m_pointer == nullptr) {
        m_pointer = wl_seat_get_pointer(m_seat);
        wl_pointer_add_listener(m_pointer, &kPointerListener, this);
    }
}

bool WaylandSelection::hold(QByteArray utf8) {
    // Everything the compositor has said so far, the serial of the input
    // that asked for the copy among it.
    if (m_unconfirmed || wl_display_roundtrip_queue(m_display, m_queue) < 0 || !m_hasSerial) {
        return false;
    }
    if (m_device == nullptr) {
        m_device = wl_data_device_manager_get_data_device(m_manager, m_seat);
        wl_data_device_add_listener(m_device, &kDeviceListener, this);
    }
    release();
    wl_data_source* source = wl_data_device_manager_create_data_source(m_manager);
    wl_data_source_add_listener(source, &kSourceListener, this);
    for (const char* format : kFormats) {
        wl_data_source_offer(source, format);
    }
    // A form of this copy's own, by which the clipboard shows whether the
    // compositor has taken it.
    m_mark = "application/x-ruvodavedor-copy-" + std::to_string(::getpid()) + "-" +
             std::to_string(++m_copies);
    wl_data_source_offer(source, m_mark.c_str());
    wl_data_device_set_selection(m_device, source, m_serial);
    m_source = source;
    m_text = std::move(utf8);
    if (wl_display_roundtrip_queue(m_display, m_queue) < 0 || m_source == nullptr ||
        std::find(m_selectionFormats.begin(), m_selectionFormats.end(), m_mark) ==
            m_selectionFormats.end()) {
        // Some compositors tell a device made while the program has the
        // keyboard nothing (mutter, weston): the toolkit serves from now on.
        release();
        m_unconfirmed = true;
        return false;
    }
    m_events->start(kFirstLook);
    return true;
}

const QByteArray* WaylandSelection::held() {
    // Another program may have taken the clipboard a moment ago.
    if (m_source != nullptr && wl_display_roundtrip_queue(m_display, m_queue) < 0) {
        release();
    }
    pump();
    return m_source != nullptr ? &m_text : nullptr;
}

std::uint32_t WaylandSelection::pressSerial() {
    // The press the toolkit is handling now has come in on this queue too,
    // and with the same read, or else before the compositor answers.
    wl_display_roundtrip_queue(m_display, m_queue);
    return m_pressSerial;
}

bool WaylandSelection::hasKeyboard() {
    return wl_display_roundtrip_queue(m_display, m_queue) >= 0 && m_keyboardFocus;
}

// The compositor's events for this queue, which the toolkit's reading thread
// has read meanwhile.
void WaylandSelection::pump() {
    wl_display_dispatch_queue_pending(m_display, m_queue);
    wl_display_flush(m_display);
    m_writers.remove_if([](const std::unique_ptr<Writer>& writer) { return writer->done(); });
}

void WaylandSelection::send(const char* format, int fd) {
    const bool text =
        std::any_of(std::begin(kFormats), std::end(kFormats),
                    [format](const char* name) { return std::strcmp(format, name) == 0; });
    if (!text || m_source == nullptr) {
        ::close(fd);
        return;
    }
    m_writers.push_back(std::make_unique<Writer>(m_text, fd));
}

void WaylandSelection::release() {
    if (m_source != nullptr) {
        wl_data_source_destroy(m_source);
        m_source = nullptr;
    }
    // Readers already served keep their share of the text until done.
    m_text = QByteArray();
    m_events->stop();
}

void WaylandSelection::letGoOfOffer() {
    if (m_selection != nullptr) {
        wl_data_offer_destroy(m_selection);
        m_selection = nullptr;
    }
    m_selectionFormats.clear();
}

void WaylandSelection::letGoOfDrag() {
    if (m_drag != nullptr) {
        wl_data_offer_destroy(m_drag);
        m_drag = nullptr;
    }
}

} // namespace ruvodavedor
