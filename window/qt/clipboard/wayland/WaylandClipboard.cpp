#include "WaylandClipboard.h"

#include "Utf8MimeData.h"
#include "WaylandSelection.h"

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace ruvodavedor {

// The listeners' entries, as libwayland calls them.
struct WaylandClipboardEvents {
    static WaylandClipboard& of(void* data) { return *static_cast<WaylandClipboard*>(data); }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        WaylandClipboard& clipboard = of(data);
        if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0 &&
            clipboard.m_manager == nullptr) {
            clipboard.m_manager = static_cast<wl_data_device_manager*>(wl_registry_bind(
                registry, name, &wl_data_device_manager_interface, std::min(version, 3U)));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 &&
                   clipboard.m_seat == nullptr) {
            // The first seat, as the toolkit takes it: its keyboard focus is
            // what decides who may read the clipboard.
            clipboard.m_seat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            wl_seat_add_listener(clipboard.m_seat, &kSeatListener, data);
        } else if (std::strcmp(interface, "gtk_shell1") == 0) {
            clipboard.m_mutter = true;
        }
    }
    static void capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
        WaylandClipboard& clipboard = of(data);
        clipboard.m_capabilities = capabilities;
        if (clipboard.m_own) {
            clipboard.m_own->seatCapabilities(capabilities);
        }
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static const wl_seat_listener kSeatListener;
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}

    static void offer(void* data, wl_data_offer* offer, const char* format) {
        auto& offers = of(data).m_offers;
        if (const auto found = offers.find(offer); found != offers.end()) {
            found->second.emplace_back(format);
        }
    }
    static void sourceActions(void*, wl_data_offer*, std::uint32_t) {}
    static void action(void*, wl_data_offer*, std::uint32_t) {}

    static void dataOffer(void* data, wl_data_device*, wl_data_offer* offer);
    // Drags are the toolkit's; this device only lets go of its offers, and
    // only once the next drag comes: wlroots takes an offer let go of while
    // its drag goes on for the drag cancelled, and the drag's source may have
    // made this device's offer the one it follows. Where the compositor
    // tells this device of drags too, the offer of one dropped on the window
    // serves to ask whether its source is still there.
    static void enter(void* data, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t,
                      wl_fixed_t, wl_data_offer* offer) {
        WaylandClipboard& clipboard = of(data);
        clipboard.letGoOfDrag();
        // An offer this device was not told of is another device's, the
        // toolkit's: a compositor may name one offer to every device.
        if (const auto found = clipboard.m_offers.find(offer); found != clipboard.m_offers.end()) {
            clipboard.m_drag = offer;
            clipboard.m_dragFormats = std::move(found->second);
            clipboard.m_offers.erase(found);
        }
        // Mutter hands a drag to one device of the program only, and which
        // one turns with each change of focus: with this device gone, it
        // picks the toolkit's at the next motion, and the drop lands.
        if (clipboard.m_mutter) {
            clipboard.releaseDevice();
        }
    }
    static void leave(void*, wl_data_device*) {}
    static void motion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
    static void drop(void* data, wl_data_device*) {
        WaylandClipboard& clipboard = of(data);
        clipboard.m_dropped = clipboard.m_drag != nullptr;
    }
    static void selection(void* data, wl_data_device*, wl_data_offer* offer) {
        WaylandClipboard& clipboard = of(data);
        clipboard.m_told = true;
        if (clipboard.m_selection != nullptr && clipboard.m_selection != offer) {
            clipboard.m_offers.erase(clipboard.m_selection);
            wl_data_offer_destroy(clipboard.m_selection);
        }
        if (offer != clipboard.m_selection) {
            ++clipboard.m_changes;
        }
        clipboard.m_selection = offer;
        if (offer == nullptr) {
            ++clipboard.m_withdrawals;
        }
    }
};

const wl_seat_listener WaylandClipboardEvents::kSeatListener = {
    WaylandClipboardEvents::capabilities, WaylandClipboardEvents::seatName};

namespace {

const wl_registry_listener kRegistryListener = {WaylandClipboardEvents::global,
                                                WaylandClipboardEvents::globalRemove};
const wl_data_offer_listener kOfferListener = {WaylandClipboardEvents::offer,
                                               WaylandClipboardEvents::sourceActions,
                                               WaylandClipboardEvents::action};
const wl_data_device_listener kDeviceListener = {
    WaylandClipboardEvents::dataOffer, WaylandClipboardEvents::enter,
    WaylandClipboardEvents::leave,     WaylandClipboardEvents::motion,
    WaylandClipboardEvents::drop,      WaylandClipboardEvents::selection};

// Reads the pipe the clipboard's owner writes into, without blocking the
// event loop, until the owner closes it.
class WaylandTransfer final : public ClipboardTransfer {
public:
    WaylandTransfer(WaylandClipboard& clipboard, int format, int fd)
        : m_clipboard(clipboard)
        , m_format(format)
        , m_withdrawals(clipboard.withdrawals())
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &WaylandTransfer::readAvailable);
    }
    ~WaylandTransfer() override { closePipe(); }
    WaylandTransfer(const WaylandTransfer&) = delete;
    WaylandTransfer& operator=(const WaylandTransfer&) = delete;

private:
    static constexpr qsizetype kChunk = qsizetype{1} << 20;
    // How long reading may hold the window at a time.
    static constexpr std::chrono::milliseconds kStretch{50};
    static constexpr std::chrono::milliseconds kSettle{150};

    void readAvailable() {
        // An owner that writes as fast as this reads would keep the loop
        // going for as long as it sends: the window gets its turn between
        // stretches, and the notifier calls again for the rest.
        qint64 got = 0;
        const auto deadline = std::chrono::steady_clock::now() + kStretch;
        for (;;) {
            if (std::chrono::steady_clock::now() >= deadline) {
                addReceived(got);
                return;
            }
            char* into = room(kChunk);
            if (into == nullptr) {
                return;
            }
            // readv, as a plain read into a buffer of a size the compiler
            // cannot see is what hardening checks take for an unchecked one.
            iovec vector{into, static_cast<std::size_t>(kChunk)};
            const ssize_t read = ::readv(m_fd, &vector, 1);
            if (read > 0) {
                keep(read);
                got += read;
                m_any = true;
            } else if (read == 0) {
                ended();
                return;
            } else if (errno != EINTR) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    addReceived(got);
                } else {
                    finish(Outcome::Refused);
                }
                return;
            }
        }
    }

    // The pipe closes when the owner has written everything, and also when it
    // quits midway; the compositor then empties the clipboard. An exiting
    // process may close the pipe a moment before its connection, so the
    // compositor is asked only after a pause, and twice: the first answer may
    // come in the same turn as the news.
    // Mutter keeps a copy of a small clipboard and offers it in place of a
    // program that quits: there the clipboard changes rather than empties.
    // (Elsewhere it changes for nothing, too: wlroots tells the clipboard
    // again each time the keyboard comes back.)
    void ended() {
        closePipe();
        const std::uint64_t changes = m_clipboard.changes();
        QTimer::singleShot(kSettle, this, [this, changes] {
            if (outcome() != Outcome::Pending) {
                return;
            }
            const bool answered = m_clipboard.catchUp() && m_clipboard.catchUp();
            if (!answered || m_clipboard.withdrawals() != m_withdrawals ||
                (m_clipboard.keepsCopies() && m_clipboard.changes() != changes)) {
                finish(Outcome::OwnerGone);
            } else if (!m_any && !m_askedAgain) {
                askAgain();
            } else {
                finishWithKept(m_format);
            }
        });
    }

    // A pipe closed without a byte by an owner that offers text: the request
    // can be lost on the way (seen under sway, with the keyboard coming back
    // to the window a moment after the paste asked). The owner is asked once
    // more; nothing then either is a failed paste, as for every reader.
    void askAgain() {
        m_askedAgain = true;
        m_fd = m_clipboard.receive(m_format);
        if (m_fd < 0) {
            finish(Outcome::Refused);
            return;
        }
        m_notifier.setSocket(m_fd);
        m_notifier.setEnabled(true);
    }

    void stop() override {
        closePipe();
        m_clipboard.endPaste();
    }

    void closePipe() {
        if (m_fd >= 0) {
            m_notifier.setEnabled(false);
            ::close(m_fd);
            m_fd = -1;
        }
    }

    WaylandClipboard& m_clipboard;
    int m_format;
    std::uint64_t m_withdrawals;
    int m_fd;
    QSocketNotifier m_notifier;
    // Whether any of the text has come, and whether the owner was asked twice.
    bool m_any = false;
    bool m_askedAgain = false;
};

class SettledTransfer final : public ClipboardTransfer {
public:
    explicit SettledTransfer(Outcome outcome) { finish(outcome); }
};

// Text read by another reader, which takes the pipe's closing for the end of
// the text, also when the owner quits midway. The compositor then empties the
// clipboard and tells the newest device of the program that has the keyboard,
// which is the program's own until the paste has ended: so, as for the
// program's own reading, the compositor is asked after a pause, and twice;
// then the toolkit is given a turn to take in what the compositor sent it.
class HandedOverTransfer : public ClipboardTransfer {
public:
    HandedOverTransfer(WaylandClipboard& clipboard, bool told)
        : m_clipboard(clipboard)
        , m_told(told)
        , m_withdrawals(clipboard.withdrawals()) {}
    ~HandedOverTransfer() override { HandedOverTransfer::stop(); }
    HandedOverTransfer(const HandedOverTransfer&) = delete;
    HandedOverTransfer& operator=(const HandedOverTransfer&) = delete;

protected:
    void settle(QByteArray text) {
        m_text = std::move(text);
        QTimer::singleShot(kSettle, this, [this] {
            if (!m_clipboard.catchUp() || !m_clipboard.catchUp()) {
                finish(Outcome::OwnerGone);
                return;
            }
            QTimer::singleShot(kToolkitTurn, this, [this] {
                if (ownerGone()) {
                    finish(Outcome::OwnerGone);
                } else {
                    finishWith(0, std::exchange(m_text, QByteArray()));
                }
            });
        });
    }

    [[nodiscard]] virtual bool ownerGone() const {
        return m_clipboard.withdrawals() != m_withdrawals;
    }

    void stop() override {
        if (!m_ended) {
            m_ended = true;
            m_clipboard.endToolkitPaste(m_told);
        }
    }

private:
    static constexpr std::chrono::milliseconds kSettle{150};
    // Long enough for the event loop to wait once, which is when the toolkit
    // takes in what the compositor has sent.
    static constexpr std::chrono::milliseconds kToolkitTurn{50};

    WaylandClipboard& m_clipboard;
    bool m_told;
    std::uint64_t m_withdrawals;
    bool m_ended = false;
    QByteArray m_text;
};

// The toolkit's own reading, which waits a second at most.
class QtTransfer final : public HandedOverTransfer {
public:
    QtTransfer(WaylandClipboard& clipboard, bool told)
        : HandedOverTransfer(clipboard, told) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr || data->formats().isEmpty()) {
            finish(Outcome::Empty);
        } else if (!Utf8MimeData::offersText(*data)) {
            finish(Outcome::NotText);
        } else {
            try {
                // Qt hands back nothing for an owner that was silent too
                // long: that is no text, not an empty one.
                QByteArray text = Utf8MimeData::utf8Of(*data);
                if (text.isEmpty()) {
                    finish(Outcome::Refused);
                } else {
                    settle(std::move(text));
                }
            } catch (const std::bad_alloc&) {
                finish(Outcome::NoMemory);
            }
        }
    }
};

// A paste through the compositor's bridge to X11 (Xwayland), which asks the
// clipboard's owner on the paste's behalf and waits for it as long as it
// takes. Mutter tells the toolkit's device, not the program's, when the owner
// quits midway: it changes the clipboard, to empty or to a copy of its own.
class BridgedTransfer final : public HandedOverTransfer {
public:
    BridgedTransfer(WaylandClipboard& clipboard, bool told,
                    std::unique_ptr<ClipboardTransfer> bridged)
        : HandedOverTransfer(clipboard, told)
        , m_bridged(std::move(bridged)) {
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                [this] { m_changed = true; });
        connect(m_bridged.get(), &ClipboardTransfer::progressed, this,
                [this](qint64 total) { addReceived(total - received()); });
        connect(m_bridged.get(), &ClipboardTransfer::finished, this, [this] {
            if (m_bridged->outcome() == Outcome::Done) {
                settle(m_bridged->utf8());
            } else {
                finish(m_bridged->outcome());
            }
        });
    }
    ~BridgedTransfer() override { BridgedTransfer::stop(); }
    BridgedTransfer(const BridgedTransfer&) = delete;
    BridgedTransfer& operator=(const BridgedTransfer&) = delete;

private:
    [[nodiscard]] bool ownerGone() const override {
        return m_changed || HandedOverTransfer::ownerGone();
    }

    void stop() override {
        // Its own end is not this one's: this one is ending already.
        if (m_bridged) {
            m_bridged->disconnect(this);
            m_bridged->cancel();
            m_bridged.reset();
        }
        HandedOverTransfer::stop();
    }

    std::unique_ptr<ClipboardTransfer> m_bridged;
    bool m_changed = false;
};

} // namespace

namespace {
// The reader there is, whose input the window's frame takes serials from.
WaylandClipboard* g_clipboard = nullptr;
} // namespace

std::uint32_t WaylandClipboard::pressSerial() {
    return g_clipboard != nullptr && g_clipboard->m_own ? g_clipboard->m_own->pressSerial() : 0;
}

void WaylandClipboardEvents::dataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
    of(data).m_offers.try_emplace(offer);
    wl_data_offer_add_listener(offer, &kOfferListener, data);
}

WaylandClipboard::WaylandClipboard(wl_display* display, wl_event_queue* queue)
    : m_display(display)
    , m_queue(queue) {}

std::unique_ptr<WaylandClipboard> WaylandClipboard::create() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr) {
        return nullptr;
    }
    // Only the display: Qt 6.4 hands out its seat without checking that the
    // compositor offers one.
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (display == nullptr) {
        return nullptr;
    }
    std::unique_ptr<WaylandClipboard> clipboard(
        new WaylandClipboard(display, wl_display_create_queue(display)));
    // Objects made through the wrapper, and the objects they make, report on
    // this queue rather than the toolkit's.
    clipboard->m_wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(clipboard->m_wrapper), clipboard->m_queue);
    clipboard->m_registry = wl_display_get_registry(clipboard->m_wrapper);
    wl_registry_add_listener(clipboard->m_registry, &kRegistryListener, clipboard.get());
    // The seat says what it has only once bound: a second round brings its
    // keyboard and pointer, so that their input is followed from the start.
    if (!clipboard->catchUp() || clipboard->m_manager == nullptr || clipboard->m_seat == nullptr ||
        !clipboard->catchUp()) {
        return nullptr;
    }
    clipboard->m_own = std::make_unique<WaylandSelection>(display, clipboard->m_queue,
                                                          clipboard->m_manager, clipboard->m_seat);
    clipboard->m_own->seatCapabilities(clipboard->m_capabilities);
    g_clipboard = clipboard.get();
    WaylandClipboard* self = clipboard.get();
    self->m_focusWatch = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp,
                                          [self](QWindow* focus) {
                                              if (focus != nullptr) {
                                                  self->prepareDevice();
                                              }
                                          });
    if (self->m_mutter) {
        // Mutter's drags come on this queue too, and must be seen while the
        // pointer moves: the toolkit's reading thread wakes the event loop
        // for all it reads.
        self->m_drain = QObject::connect(QAbstractEventDispatcher::instance(),
                                         &QAbstractEventDispatcher::aboutToBlock, qGuiApp, [self] {
                                             if (self->m_device != nullptr) {
                                                 wl_display_dispatch_queue_pending(self->m_display,
                                                                                   self->m_queue);
                                             }
                                         });
    }
    self->prepareDevice();
    return clipboard;
}

WaylandClipboard::~WaylandClipboard() {
    if (g_clipboard == this) {
        g_clipboard = nullptr;
    }
    QObject::disconnect(m_focusWatch);
    QObject::disconnect(m_drain);
    m_own.reset();
    releaseDevice();
    if (m_manager != nullptr) {
        wl_data_device_manager_destroy(m_manager);
    }
    if (m_seat != nullptr) {
        wl_seat_destroy(m_seat);
    }
    if (m_registry != nullptr) {
        wl_registry_destroy(m_registry);
    }
    if (m_wrapper != nullptr) {
        wl_proxy_wrapper_destroy(m_wrapper);
    }
    wl_display_flush(m_display);
    wl_event_queue_destroy(m_queue);
}

// A device the compositor tells about the clipboard is kept for the next
// paste: the compositor may be telling it of a new clipboard at any moment,
// and an offer sent to a device let go of meanwhile is lost on the way in
// a way that breaks the connection (libwayland 1.21 does not count the
// object it brings). A device the compositor tells nothing (weston) goes, so
// that the toolkit's own device is the one that compositor serves. Mutter
// tells it at the window's next turn with the keyboard, so there it stays.
void WaylandClipboard::endPaste() {
    if (!m_told && !m_mutter) {
        releaseDevice();
    }
}

// A device that the compositor told nothing before a paste through the
// toolkit goes once it has ended, even if the compositor has told it since
// (weston, of the owner quitting): until then the compositor tells the newest
// device of the program, and the toolkit's must be that again.
void WaylandClipboard::endToolkitPaste(bool toldBefore) {
    if (!toldBefore && !m_mutter) {
        releaseDevice();
    } else {
        endPaste();
    }
}

// The device is made as soon as the window has the keyboard, by all the
// compositor has said, so that a compositor that tells it of drags does so
// from the first one on. Mutter tells a program's devices of the clipboard
// each time its window gets the keyboard, and of each new one while it has
// it: a device made while the window has the keyboard is told from the next
// time on; one made while it has not would take the place of the toolkit's,
// which mutter would then tell nothing ever again. Elsewhere the compositor
// tells a device made then what the clipboard holds at once (wlroots, KWin),
// or tells it nothing and only the program's newest device (weston): there
// it goes again, and none is tried again until a paste.
void WaylandClipboard::prepareDevice() {
    if (m_device != nullptr || QGuiApplication::focusWindow() == nullptr || !m_own ||
        !m_own->hasKeyboard()) {
        return;
    }
    makeDevice();
    if (m_mutter) {
        return;
    }
    QObject::disconnect(m_focusWatch);
    if (!catchUp() || !m_told) {
        releaseDevice();
    }
}

void WaylandClipboard::makeDevice() {
    m_madeAt = m_own ? m_own->keyboardArrivals() : 0;
    m_device = wl_data_device_manager_get_data_device(m_manager, m_seat);
    wl_data_device_add_listener(m_device, &kDeviceListener, this);
    wl_display_flush(m_display);
}

void WaylandClipboard::letGoOfDrag() {
    if (m_drag != nullptr) {
        wl_data_offer_destroy(m_drag);
        m_drag = nullptr;
    }
    m_dragFormats.clear();
    m_dropped = false;
}

void WaylandClipboard::releaseDevice() {
    for (const auto& [offer, formats] : m_offers) {
        wl_data_offer_destroy(offer);
    }
    letGoOfDrag();
    m_offers.clear();
    m_selection = nullptr;
    m_told = false;
    if (m_device != nullptr) {
        if (wl_data_device_get_version(m_device) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION) {
            wl_data_device_release(m_device);
        } else {
            wl_data_device_destroy(m_device);
        }
        m_device = nullptr;
        wl_display_flush(m_display);
    }
}

bool WaylandClipboard::catchUp() {
    return wl_display_roundtrip_queue(m_display, m_queue) >= 0;
}

bool WaylandClipboard::hold(const QByteArray& utf8) {
    return m_own && m_own->hold(utf8);
}

std::optional<QByteArray> WaylandClipboard::held() {
    if (m_own) {
        if (const QByteArray* text = m_own->held()) {
            return *text;
        }
    }
    return std::nullopt;
}

std::unique_ptr<ClipboardTransfer> WaylandClipboard::read() {
    using Outcome = ClipboardTransfer::Outcome;
    // A data device of the program's own: wlroots desktops and KWin say at
    // once what the clipboard holds, and then each time it changes. Some
    // compositors tell only one device of a program about the clipboard
    // (weston), and nothing to a device made while the program has the
    // keyboard: there the device goes again, or the toolkit's would miss the
    // clipboard, and the toolkit's own reading serves. Mutter tells the device
    // the next time the window gets the keyboard (see prepareDevice); until
    // then the toolkit's reading serves there too.
    if (m_device == nullptr) {
        makeDevice();
    }
    if (!catchUp()) {
        releaseDevice();
        return std::make_unique<SettledTransfer>(Outcome::Refused);
    }
    if (m_selection == nullptr) {
        // Mutter drops a device it has not told yet when the program makes
        // another while it has the keyboard (the copy's own device, say):
        // one never told though the keyboard has come since it was made has
        // been dropped, and a new one stands in for the next paste.
        if (m_mutter && !m_told && m_own && m_own->keyboardArrivals() > m_madeAt) {
            releaseDevice();
            makeDevice();
        }
        if (m_mutter && !m_told) {
            if (std::unique_ptr<ClipboardTransfer> bridged = readThroughBridge()) {
                return bridged;
            }
        }
        // The device stays until the toolkit's reading has ended, to hear
        // whether the owner quit meanwhile.
        return std::make_unique<QtTransfer>(*this, m_told);
    }
    const int format = ClipboardTransfer::preferredFormat(m_offers[m_selection]);
    if (format < 0) {
        return std::make_unique<SettledTransfer>(Outcome::NotText);
    }
    const int fd = receive(format);
    if (fd < 0) {
        return std::make_unique<SettledTransfer>(Outcome::Refused);
    }
    return std::make_unique<WaylandTransfer>(*this, format, fd);
}

void WaylandClipboard::bridgeThrough(BridgeMaker maker) {
    m_makeBridge = std::move(maker);
}

// The bridge is reached on the first paste that needs it: where the
// compositor starts Xwayland on demand, only then. Just started, the bridge
// may not have the clipboard yet, and says it is empty: where the toolkit's
// device knows of text there, the toolkit's reading serves instead.
std::unique_ptr<ClipboardTransfer> WaylandClipboard::readThroughBridge() {
    if (!m_bridge && m_makeBridge) {
        m_bridge = std::exchange(m_makeBridge, nullptr)();
    }
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    if (!m_bridge || offered == nullptr || !Utf8MimeData::offersText(*offered)) {
        return nullptr;
    }
    std::unique_ptr<ClipboardTransfer> bridged = m_bridge->read();
    if (bridged->outcome() != ClipboardTransfer::Outcome::Pending) {
        return nullptr;
    }
    return std::make_unique<BridgedTransfer>(*this, m_told, std::move(bridged));
}

// Where the compositor tells this device of drags too (wlroots desktops), a
// source that has gone is told from one still there: once its program has
// gone, the compositor closes at once any pipe asked of its offer, where a
// source still there takes the pipe, to write into. Asking writes nothing to
// the toolkit's own offer, which stays as the drop left it, and the source
// is told it is no longer read (a broken pipe) once it writes.
bool WaylandClipboard::dropSourceGone() {
    if (m_device == nullptr || !catchUp() || !m_dropped) {
        return false;
    }
    // A program that quits may close the pipe a moment before it goes, and
    // answer meanwhile: it is asked only after a pause, as a paste's owner is.
    std::this_thread::sleep_for(kSourceSettles);
    const int format = ClipboardTransfer::preferredFormat(m_dragFormats);
    const int fd = format < 0 ? -1 : openPipe(m_drag, format);
    if (fd < 0) {
        return false;
    }
    // Waited for in short naps rather than through the event loop, which
    // would have the toolkit let go of its end of the drop meanwhile.
    bool gone = false;
    if (catchUp()) {
        const auto deadline = std::chrono::steady_clock::now() + kSourceAnswers;
        char byte = 0;
        iovec vector{&byte, 1};
        for (;;) {
            const ssize_t read = ::readv(fd, &vector, 1);
            if (read >= 0 || (errno != EAGAIN && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                gone = read == 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{5});
        }
    }
    ::close(fd);
    return gone;
}

int WaylandClipboard::receive(int format) {
    return openPipe(m_selection, format);
}

int WaylandClipboard::openPipe(wl_data_offer* offer, int format) {
    int pipe[2];
    if (offer == nullptr || ::pipe2(pipe, O_CLOEXEC) != 0) {
        return -1;
    }
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    // A larger pipe lets a whole sheet through in fewer turns; the kernel may
    // refuse, and the default serves as well.
    ::fcntl(pipe[0], F_SETPIPE_SZ, 1 << 20);
    wl_data_offer_receive(offer, ClipboardTransfer::formatName(format), pipe[1]);
    ::close(pipe[1]);
    wl_display_flush(m_display);
    return pipe[0];
}

} // namespace ruvodavedor
