#include "X11Clipboard.h"

#include "X11Selection.h"
#include "Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace ruvodavedor {
namespace {

using namespace std::chrono_literals;

// How long the events of a transfer may hold the window at a time.
constexpr auto kStretch = 50ms;

using xcb::own;
using xcb::Owned;

constexpr const char* kAtomNames[] = {
    "CLIPBOARD", "XdndSelection", "TARGETS", "INCR", "RUVODAVEDOR_CLIPBOARD",
};

class SettledTransfer final : public ClipboardTransfer {
public:
    explicit SettledTransfer(Outcome outcome) { finish(outcome); }
};

} // namespace

// One conversion of a selection: first its list of formats, then the text
// in the best of them, whole or in parts (INCR) when it is long.
class X11Transfer final : public ClipboardTransfer {
public:
    // The request comes from `requestor`, a window of the toolkit's, or
    // from one of the transfer's own where that is none.
    X11Transfer(X11Clipboard& clipboard, xcb_atom_t selection, xcb_window_t owner,
                xcb_window_t requestor)
        : m_clipboard(clipboard)
        , m_connection(clipboard.m_connection)
        , m_selection(selection)
        , m_owner(owner)
        , m_requestor(requestor)
        , m_ownRequestor(requestor == XCB_WINDOW_NONE) {
        // The parts of a long text are told through the requestor's property.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (m_ownRequestor) {
            m_requestor = xcb_generate_id(m_connection);
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_requestor, clipboard.m_root, 0,
                              0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                              XCB_CW_EVENT_MASK, &events);
        } else {
            xcb_change_window_attributes(m_connection, m_requestor, XCB_CW_EVENT_MASK, &events);
        }
        // The owner's window goes when the owner quits: that ends the wait.
        const std::uint32_t ownerEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        const Owned<xcb_generic_error_t> error(
            xcb_request_check(m_connection,
                              xcb_change_window_attributes_checked(
                                  m_connection, m_owner, XCB_CW_EVENT_MASK, &ownerEvents)),
            &std::free);
        if (error) {
            finish(Outcome::OwnerGone);
            return;
        }
        clipboard.m_active = this;
        convert(clipboard.m_atoms[X11Clipboard::kTargets]);
    }
    ~X11Transfer() override { stop(); }
    X11Transfer(const X11Transfer&) = delete;
    X11Transfer& operator=(const X11Transfer&) = delete;

    [[nodiscard]] xcb_window_t requestor() const { return m_requestor; }

    void handle(const xcb_generic_event_t& event) {
        try {
            dispatch(event);
        } catch (const std::bad_alloc&) {
            finish(Outcome::NoMemory);
        }
    }

private:
    void dispatch(const xcb_generic_event_t& event) {
        switch (event.response_type & 0x7f) {
        case XCB_SELECTION_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            if (notify.requestor == m_requestor) {
                converted(notify);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (m_incremental && notify.window == m_requestor && notify.atom == property() &&
                notify.state == XCB_PROPERTY_NEW_VALUE) {
                partArrived();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (notify.window == m_owner) {
                finish(Outcome::OwnerGone);
            }
            break;
        }
        default:
            break;
        }
    }

    [[nodiscard]] xcb_atom_t property() const {
        return m_clipboard.m_atoms[X11Clipboard::kProperty];
    }

    void convert(xcb_atom_t target) {
        m_target = target;
        xcb_convert_selection(m_connection, m_requestor, m_selection, target, property(),
                              XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    // Reads the property in full and deletes it, which also asks an owner
    // sending in parts for the next one. Each piece goes to `into`, which
    // says whether it could take it.
    template <typename Into> bool take(xcb_atom_t& type, Into&& into) {
        std::uint32_t offset = 0;
        for (;;) {
            const auto reply = own(xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 1, m_requestor, property(),
                                 XCB_GET_PROPERTY_TYPE_ANY, offset, std::uint32_t{1} << 22),
                nullptr));
            if (!reply) {
                return false;
            }
            type = reply->type;
            const int length = xcb_get_property_value_length(reply.get());
            if (!into(static_cast<const char*>(xcb_get_property_value(reply.get())), length)) {
                return false;
            }
            if (reply->bytes_after == 0) {
                return true;
            }
            offset += static_cast<std::uint32_t>(length) / 4;
        }
    }
    bool take(xcb_atom_t& type, QByteArray& bytes) {
        return take(type, [&bytes](const char* piece, int length) {
            bytes.append(piece, length);
            return true;
        });
    }

    void converted(const xcb_selection_notify_event_t& notify) {
        const auto& atoms = m_clipboard.m_atoms;
        const bool askedForTargets = m_target == atoms[X11Clipboard::kTargets];
        if (notify.property == XCB_ATOM_NONE) {
            // An owner that lists no formats may still hand over UTF-8 (the
            // toolkit's drags list theirs only in the drag's messages).
            if (askedForTargets) {
                m_format = 1;
                convert(atoms[X11Clipboard::kFirstFormat + 1]);
            } else {
                finish(Outcome::Refused);
            }
            return;
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
        if (!take(type, bytes)) {
            finish(Outcome::Refused);
            return;
        }
        if (type == atoms[X11Clipboard::kIncr]) {
            m_incremental = true;
            return;
        }
        if (askedForTargets) {
            chooseFormat(bytes);
        } else {
            addReceived(bytes.size());
            finishWith(m_format, std::move(bytes));
        }
    }

    void chooseFormat(const QByteArray& targets) {
        const auto& atoms = m_clipboard.m_atoms;
        std::vector<std::string> offered;
        for (qsizetype at = 0; at + 4 <= targets.size(); at += 4) {
            xcb_atom_t target = XCB_ATOM_NONE;
            std::memcpy(&target, targets.constData() + at, 4);
            for (std::size_t format = 0; format + X11Clipboard::kFirstFormat < atoms.size();
                 ++format) {
                if (atoms[X11Clipboard::kFirstFormat + format] == target) {
                    offered.emplace_back(formatName(static_cast<int>(format)));
                }
            }
        }
        m_format = preferredFormat(offered);
        if (m_format < 0) {
            finish(Outcome::NotText);
            return;
        }
        convert(atoms[X11Clipboard::kFirstFormat + static_cast<std::size_t>(m_format)]);
    }

    void partArrived() {
        xcb_atom_t type = XCB_ATOM_NONE;
        qsizetype length = 0;
        const bool taken = take(type, [this, &length](const char* piece, int size) {
            char* into = room(size);
            if (into == nullptr) {
                return false;
            }
            std::memcpy(into, piece, static_cast<std::size_t>(size));
            keep(size);
            length += size;
            return true;
        });
        if (!taken) {
            finish(Outcome::Refused);
            return;
        }
        if (length == 0) {
            finishWithKept(m_format);
            return;
        }
        addReceived(length);
    }

    void stop() override {
        if (m_clipboard.m_active != this && m_requestor == XCB_WINDOW_NONE) {
            return;
        }
        if (m_clipboard.m_active == this) {
            m_clipboard.m_active = nullptr;
        }
        const std::uint32_t noEvents = 0;
        xcb_change_window_attributes(m_connection, m_owner, XCB_CW_EVENT_MASK, &noEvents);
        if (m_ownRequestor) {
            xcb_destroy_window(m_connection, m_requestor);
        } else {
            xcb_change_window_attributes(m_connection, m_requestor, XCB_CW_EVENT_MASK, &noEvents);
            xcb_delete_property(m_connection, m_requestor, property());
        }
        m_requestor = XCB_WINDOW_NONE;
        xcb_flush(m_connection);
    }

    X11Clipboard& m_clipboard;
    xcb_connection_t* m_connection;
    xcb_atom_t m_selection;
    xcb_window_t m_owner;
    xcb_window_t m_requestor;
    bool m_ownRequestor;
    xcb_atom_t m_target = XCB_ATOM_NONE;
    int m_format = -1;
    bool m_incremental = false;
};

// Hands the answers to a request made from a toolkit's window on to the
// transfer waiting for them; the toolkit sees them too, and lets them be.
class X11Clipboard::ToolkitEvents final : public QAbstractNativeEventFilter {
public:
    explicit ToolkitEvents(X11Clipboard& clipboard)
        : m_clipboard(clipboard) {}
    ToolkitEvents(const ToolkitEvents&) = delete;
    ToolkitEvents& operator=(const ToolkitEvents&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || m_clipboard.m_active == nullptr) {
            return false;
        }
        const auto& event = *static_cast<const xcb_generic_event_t*>(message);
        if ((event.response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
            reinterpret_cast<const xcb_selection_notify_event_t&>(event).requestor ==
                m_clipboard.m_active->requestor()) {
            m_clipboard.m_active->handle(event);
        }
        return false;
    }

private:
    X11Clipboard& m_clipboard;
};

X11Clipboard::X11Clipboard(xcb_connection_t* connection)
    : m_connection(connection) {}

std::unique_ptr<X11Clipboard> X11Clipboard::create() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11Clipboard> clipboard(new X11Clipboard(connection));
    clipboard->m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    std::vector<const char*> names(std::begin(kAtomNames), std::end(kAtomNames));
    for (int format = 0; names.size() < clipboard->m_atoms.size(); ++format) {
        names.push_back(ClipboardTransfer::formatName(format));
    }
    const std::vector<xcb_atom_t> atoms = xcb::internAtoms(connection, names);
    if (atoms.empty()) {
        return nullptr;
    }
    std::copy(atoms.begin(), atoms.end(), clipboard->m_atoms.begin());
    clipboard->m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection),
                                                              QSocketNotifier::Read);
    QObject::connect(clipboard->m_notifier.get(), &QSocketNotifier::activated,
                     [raw = clipboard.get()] { raw->eventsArrived(); });
    return clipboard;
}

X11Clipboard::~X11Clipboard() {
    m_own.reset();
    m_toolkitEvents.reset();
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

void X11Clipboard::eventsArrived() {
    // An owner that answers at once keeps events coming for as long as it
    // sends: the window gets its turn between stretches of them. Events
    // already read from the connection no longer wake its notifier, so the
    // next stretch is called for.
    const auto deadline = std::chrono::steady_clock::now() + kStretch;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const Owned<xcb_generic_event_t> owned(event, &std::free);
        if (m_active != nullptr) {
            m_active->handle(*event);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            QTimer::singleShot(0, m_notifier.get(), [this] { eventsArrived(); });
            return;
        }
    }
}

bool X11Clipboard::hold(const QByteArray& utf8) {
    if (!m_own) {
        m_own = X11Selection::create();
    }
    return m_own && m_own->hold(utf8);
}

std::optional<QByteArray> X11Clipboard::held() {
    return m_own ? m_own->held() : std::nullopt;
}

std::unique_ptr<ClipboardTransfer> X11Clipboard::read() {
    return read(kClipboard, XCB_WINDOW_NONE);
}

// The drag's source holds the drop's selection until the drop has been
// answered, which the toolkit does once the text is in. It knows the drop by
// the window it was made on, which is then the one to ask from: the
// toolkit's own drags hand their text to no one else. The owner's answer goes
// to the toolkit's connection, which made that window, and is taken from
// there; the parts of a long text come on this one.
std::unique_ptr<ClipboardTransfer> X11Clipboard::readDrop(const QWindow& window) {
    if (!m_toolkitEvents) {
        m_toolkitEvents = std::make_unique<ToolkitEvents>(*this);
        QCoreApplication::instance()->installNativeEventFilter(m_toolkitEvents.get());
    }
    return read(kDropSelection, static_cast<xcb_window_t>(window.winId()));
}

std::unique_ptr<ClipboardTransfer> X11Clipboard::read(Atom selection, xcb_window_t requestor) {
    using Outcome = ClipboardTransfer::Outcome;
    const auto owner = own(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_atoms[selection]), nullptr));
    if (!owner) {
        return std::make_unique<SettledTransfer>(Outcome::Refused);
    }
    if (owner->owner == XCB_WINDOW_NONE) {
        return std::make_unique<SettledTransfer>(Outcome::Empty);
    }
    auto transfer =
        std::make_unique<X11Transfer>(*this, m_atoms[selection], owner->owner, requestor);
    // Replies waited for above may have brought events along.
    eventsArrived();
    return transfer;
}

} // namespace ruvodavedor
