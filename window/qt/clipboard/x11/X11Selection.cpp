#include "X11Selection.h"

#include "Utf8Text.h"
#include "Xcb.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ruvodavedor {
namespace {

using namespace std::chrono_literals;
using xcb::own;

// The server answers a request at once; this only keeps a server that has
// stopped answering from holding the window for good.
constexpr auto kServerWait = 2s;
// A clipboard manager copies the text before the program quits; one that
// takes longer is not waited for.
constexpr auto kHandOverWait = 5s;

// A long text goes in parts of at most this much: readers took larger parts
// no faster (16 MiB ones slower), and the server holds each part whole.
constexpr std::size_t kLargestPart = std::size_t{1} << 20;

constexpr const char* kAtomNames[] = {
    "CLIPBOARD",
    "TARGETS",
    "TIMESTAMP",
    "MULTIPLE",
    "INCR",
    "ATOM_PAIR",
    "UTF8_STRING",
    "text/plain;charset=utf-8",
    "text/plain",
    "TEXT",
    "CLIPBOARD_MANAGER",
    "SAVE_TARGETS",
    "RUVODAVEDOR_TIME",
    "RUVODAVEDOR_STOP",
};

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

void setProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                 xcb_atom_t type, std::uint8_t format, std::size_t units, const void* data) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format,
                        static_cast<std::uint32_t>(units), data);
}

} // namespace

// A text going out in parts to one reader's property.
struct X11Selection::Transfer {
    xcb_atom_t type;
    QByteArray text;
    std::size_t sent = 0;
    bool latin1 = false;
};

X11Selection::X11Selection(xcb_connection_t* connection, xcb_window_t window)
    : m_connection(connection)
    , m_window(window) {}

std::unique_ptr<X11Selection> X11Selection::create() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    // The server's time comes with the change of a property of this window.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    std::unique_ptr<X11Selection> selection(new X11Selection(connection, window));
    const std::vector<xcb_atom_t> atoms = xcb::internAtoms(connection, kAtomNames);
    if (atoms.size() != selection->m_atoms.size()) {
        return nullptr;
    }
    std::copy(atoms.begin(), atoms.end(), selection->m_atoms.begin());
    // The request's own fields take 24 bytes, and 4 more for its length
    // where the request is longer than the core protocol allows: xcb closes
    // a connection that sends a request longer than the server takes.
    const std::size_t largestRequest =
        std::size_t{xcb_get_maximum_request_length(connection)} * 4 - 64;
    selection->m_part = std::min(largestRequest, kLargestPart);
    try {
        selection->m_thread = std::thread([raw = selection.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return selection;
}

X11Selection::~X11Selection() {
    if (m_thread.joinable()) {
        if (held() && ownerOf(kManager) != XCB_WINDOW_NONE) {
            std::unique_lock lock(m_mutex);
            // The manager asks for the text and then says it has it.
            xcb_convert_selection(m_connection, m_window, m_atoms[kManager], m_atoms[kSaveTargets],
                                  XCB_ATOM_NONE, m_heldSince);
            xcb_flush(m_connection);
            m_changed.wait_for(lock, kHandOverWait, [this] { return m_saved || !m_serving; });
        }
        xcb_client_message_event_t stop{};
        stop.response_type = XCB_CLIENT_MESSAGE;
        stop.format = 32;
        stop.window = m_window;
        stop.type = m_atoms[kStop];
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&stop));
        xcb_flush(m_connection);
        m_thread.join();
    }
    xcb_disconnect(m_connection);
}

bool X11Selection::hold(const QByteArray& utf8) {
    std::unique_lock lock(m_mutex);
    if (!m_serving) {
        return false;
    }
    m_asked = utf8;
    const std::uint64_t ask = ++m_asks;
    lock.unlock();
    // Taken at the server's time of this change: the program has no event
    // time of its own to give, and a reader tells copies apart by it.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_atoms[kTimeProperty],
                        XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(m_connection);
    lock.lock();
    m_changed.wait_for(lock, kServerWait, [&] { return m_answers >= ask || !m_serving; });
    return m_answers >= ask && m_taken;
}

std::optional<QByteArray> X11Selection::held() {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_holding) {
            return std::nullopt;
        }
    }
    // Another program may have taken the clipboard a moment ago.
    const bool owner = ownerOf(kClipboard) == m_window;
    const std::lock_guard lock(m_mutex);
    if (!owner || !m_holding) {
        return std::nullopt;
    }
    return m_text;
}

xcb_window_t X11Selection::ownerOf(Atom selection) {
    const auto owner = own(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_atoms[selection]), nullptr));
    return owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
}

void X11Selection::run() {
    for (;;) {
        const auto event = own(xcb_wait_for_event(m_connection));
        if (!event) {
            break;
        }
        try {
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
                if (notify.window == m_window && notify.atom == m_atoms[kTimeProperty]) {
                    takeClipboard(notify.time);
                } else if (notify.state == XCB_PROPERTY_DELETE) {
                    sendPart({notify.window, notify.atom});
                }
                break;
            }
            case XCB_SELECTION_REQUEST:
                answer(reinterpret_cast<const xcb_selection_request_event_t&>(*event));
                break;
            case XCB_SELECTION_CLEAR:
                lost(reinterpret_cast<const xcb_selection_clear_event_t&>(*event));
                break;
            case XCB_SELECTION_NOTIFY: {
                const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(*event);
                if (notify.requestor == m_window && notify.selection == m_atoms[kManager]) {
                    const std::lock_guard lock(m_mutex);
                    m_saved = true;
                    m_changed.notify_all();
                }
                break;
            }
            case 0:
                // A reader's window gone before it could be followed.
                forget(reinterpret_cast<const xcb_generic_error_t&>(*event).resource_id, true);
                break;
            case XCB_DESTROY_NOTIFY:
                forget(reinterpret_cast<const xcb_destroy_notify_event_t&>(*event).window, true);
                break;
            case XCB_CLIENT_MESSAGE:
                if (reinterpret_cast<const xcb_client_message_event_t&>(*event).type ==
                    m_atoms[kStop]) {
                    m_transfers.clear();
                    const std::lock_guard lock(m_mutex);
                    m_serving = false;
                    return;
                }
                break;
            default:
                break;
            }
        } catch (const std::bad_alloc&) {
            // A reader that could not be served has been refused; the next
            // one may fare better.
        }
    }
    // The connection broke: the toolkit serves from now on.
    m_transfers.clear();
    const std::lock_guard lock(m_mutex);
    m_serving = false;
    m_holding = false;
    m_text = {};
    m_changed.notify_all();
}

void X11Selection::takeClipboard(xcb_timestamp_t time) {
    std::unique_lock lock(m_mutex);
    std::optional<QByteArray> text = std::exchange(m_asked, std::nullopt);
    if (!text) {
        return;
    }
    const std::uint64_t asks = m_asks;
    lock.unlock();
    xcb_set_selection_owner(m_connection, m_window, m_atoms[kClipboard], time);
    const bool taken = ownerOf(kClipboard) == m_window;
    lock.lock();
    m_taken = taken;
    m_holding = m_taken;
    m_text = m_taken ? std::move(*text) : QByteArray();
    m_heldSince = time;
    m_answers = asks;
    m_changed.notify_all();
}

void X11Selection::lost(const xcb_selection_clear_event_t& clear) {
    if (clear.selection != m_atoms[kClipboard] || clear.owner != m_window) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    // One that comes after the program took the clipboard again is old news.
    if (clear.time < m_heldSince) {
        return;
    }
    // What it held goes back now, but for the parts still going out.
    m_holding = false;
    m_text = {};
}

void X11Selection::answer(const xcb_selection_request_event_t& request) {
    QByteArray text;
    bool holding = false;
    xcb_timestamp_t since = XCB_CURRENT_TIME;
    {
        const std::lock_guard lock(m_mutex);
        text = m_text;
        holding = m_holding;
        since = m_heldSince;
    }
    // Old readers name no property: the target's name then serves as one.
    const xcb_atom_t property =
        request.property != XCB_ATOM_NONE ? request.property : request.target;
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_ATOM_NONE;
    // A request made before the program took the clipboard was meant for
    // the owner before it.
    const bool current = request.time == XCB_CURRENT_TIME || request.time >= since;
    if (request.selection == m_atoms[kClipboard] && request.owner == m_window && holding &&
        current) {
        try {
            if (convert(request.requestor, request.target, property, text, since)) {
                notify.property = property;
            }
        } catch (const std::bad_alloc&) {
            // Refused, as told below.
        }
    }
    xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(m_connection);
}

bool X11Selection::convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                           const QByteArray& text, xcb_timestamp_t since, bool nested) {
    const auto is = [&](Atom atom) {
        return target == m_atoms[atom];
    };
    if (is(kTargets)) {
        const std::array<xcb_atom_t, 8> targets{
            m_atoms[kTargets],   m_atoms[kTimestamp], m_atoms[kMultiple], m_atoms[kUtf8String],
            m_atoms[kPlainUtf8], m_atoms[kPlain],     XCB_ATOM_STRING,    m_atoms[kText]};
        setProperty(m_connection, requestor, property, XCB_ATOM_ATOM, 32, targets.size(),
                    targets.data());
        return true;
    }
    if (is(kTimestamp)) {
        setProperty(m_connection, requestor, property, XCB_ATOM_INTEGER, 32, 1, &since);
        return true;
    }
    if (is(kMultiple)) {
        return !nested && convertEach(requestor, property, text, since);
    }
    if (is(kUtf8String) || is(kPlainUtf8) || is(kPlain)) {
        sendText(requestor, property, target, text, false);
        return true;
    }
    // Latin-1 by X11's definition; TEXT lets the owner choose, and this one
    // answers it so.
    if (target == XCB_ATOM_STRING || is(kText)) {
        sendText(requestor, property, XCB_ATOM_STRING, text, true);
        return true;
    }
    return false;
}

// The reader lists pairs of a target and a property to answer it in; one
// that is not answered gets no property.
bool X11Selection::convertEach(xcb_window_t requestor, xcb_atom_t property, const QByteArray& text,
                               xcb_timestamp_t since) {
    const auto reply = own(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         std::numeric_limits<std::uint32_t>::max() / 4),
        nullptr));
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* listed = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    std::vector<xcb_atom_t> pairs(listed, listed + count - count % 2);
    for (std::size_t pair = 0; pair < pairs.size(); pair += 2) {
        if (pairs[pair + 1] == XCB_ATOM_NONE ||
            !convert(requestor, pairs[pair], pairs[pair + 1], text, since, true)) {
            pairs[pair + 1] = XCB_ATOM_NONE;
        }
    }
    setProperty(m_connection, requestor, property, reply->type, 32, pairs.size(), pairs.data());
    return true;
}

void X11Selection::sendText(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                            const QByteArray& text, bool latin1) {
    const std::string_view bytes = view(text);
    const std::size_t size = latin1 ? latin1Size(bytes) : bytes.size();
    if (size <= m_part) {
        if (!latin1) {
            setProperty(m_connection, requestor, property, type, 8, size, bytes.data());
            return;
        }
        std::string converted(size, '\0');
        toLatin1(bytes, converted.data());
        setProperty(m_connection, requestor, property, type, 8, size, converted.data());
        return;
    }
    // In parts: the reader deletes the property for each next one, and is
    // told how much is coming at least. The reader's window may go first.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &events);
    const auto atLeast = static_cast<std::uint32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
    setProperty(m_connection, requestor, property, m_atoms[kIncr], 32, 1, &atLeast);
    m_transfers.insert_or_assign({requestor, property}, Transfer{type, text, 0, latin1});
}

void X11Selection::sendPart(const TransferKey& key) {
    const auto found = m_transfers.find(key);
    if (found == m_transfers.end()) {
        return;
    }
    Transfer& transfer = found->second;
    const std::string_view rest = view(transfer.text).substr(transfer.sent);
    if (rest.empty()) {
        // An empty part ends the text.
        setProperty(m_connection, key.first, key.second, transfer.type, 8, 0, nullptr);
        m_transfers.erase(found);
        forget(key.first, false);
        xcb_flush(m_connection);
        return;
    }
    std::string_view part = rest.substr(0, m_part);
    if (!transfer.latin1) {
        setProperty(m_connection, key.first, key.second, transfer.type, 8, part.size(),
                    part.data());
    } else {
        // Parts end between characters, so that each converts on its own;
        // none is longer converted.
        if (part.size() < rest.size()) {
            part = part.substr(0, characterStart(rest, part.size()));
        }
        std::string converted(part.size(), '\0');
        const std::size_t size = toLatin1(part, converted.data());
        setProperty(m_connection, key.first, key.second, transfer.type, 8, size, converted.data());
    }
    transfer.sent += part.size();
    xcb_flush(m_connection);
}

// Stops following a reader's window: at once when it is gone, else once
// nothing more goes to it.
void X11Selection::forget(xcb_window_t requestor, bool gone) {
    const auto toRequestor = [requestor](const auto& entry) {
        return entry.first.first == requestor;
    };
    if (gone) {
        std::erase_if(m_transfers, toRequestor);
    } else if (std::none_of(m_transfers.begin(), m_transfers.end(), toRequestor)) {
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_connection, requestor, XCB_CW_EVENT_MASK, &none);
    }
}

} // namespace ruvodavedor
