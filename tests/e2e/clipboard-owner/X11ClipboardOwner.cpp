// An X11 clipboard owner for the end-to-end tests that answers as slowly, or
// as badly, as it is told (see OwnerPlan.h). Text that comes in two goes, or
// is long, goes in parts (INCR), as X11 programs send long texts; "close"
// destroys the owner's window, as a program does when it closes; "endless"
// sends parts until the reader destroys its window or deletes no more.
//
// Usage: x11_clipboard_owner FILE DELAY-MS SPLIT PAUSE-MS END [FORMATS], with
// DISPLAY set.
#include "OwnerPlan.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

// Parts of at most this size, each sent once the last one is taken.
constexpr std::size_t kPart = 64 * 1024;

xcb_connection_t* g_connection = nullptr;

// Interns the name, creating the atom if the server lacks it; a failed reply gives XCB_ATOM_NONE.
xcb_atom_t atom(const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            g_connection,
            xcb_intern_atom(g_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Tells the requestor its request is done by sending it a SelectionNotify: `property` names where
// the answer lies, or XCB_ATOM_NONE to refuse it.
void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(g_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(g_connection);
}

// Waits until the requestor has taken the property, that is deleted it; false
// once the requestor has gone, its window destroyed (a reader that stops
// waiting does that, and deletes nothing more).
bool taken(xcb_window_t requestor, xcb_atom_t property) {
    while (xcb_generic_event_t* event = xcb_wait_for_event(g_connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        // The mask drops the bit that marks an event sent by another client, so sent and real
        // events compare alike.
        const auto type = event->response_type & 0x7f;
        // Type 0 is an error, not an event: the property and attribute requests on the requestor's
        // window are unchecked, so their errors come back here.
        if (type == 0) {
            // A window gone before the owner could watch it or write to it.
            const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
            if (error->resource_id == requestor) {
                return false;
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == requestor) {
                return false;
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (change->window == requestor && change->atom == property &&
                change->state == XCB_PROPERTY_DELETE) {
                return true;
            }
        }
    }
    // The connection closed, so there is no reader left to wait for.
    return false;
}

// Replaces the requestor's property with `size` bytes in format 8; a size of 0 is the empty
// property that ends a transfer in parts.
void put(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, const char* bytes,
         std::size_t size) {
    xcb_change_property(g_connection, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                        static_cast<std::uint32_t>(size), bytes);
    xcb_flush(g_connection);
}

} // namespace

int main(int argc, char* argv[]) {
    OwnerPlan plan = OwnerPlan::fromArguments(argc, argv);
    g_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(g_connection) != 0) {
        std::fputs("x11_clipboard_owner: no X server at DISPLAY\n", stderr);
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(g_connection)).data;
    const xcb_window_t window = xcb_generate_id(g_connection);
    // A 1x1 input-only window that is never mapped: it exists only to own the clipboard and to be
    // named in notifications.
    xcb_create_window(g_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t incr = atom("INCR");
    // TARGETS heads the list so it is offered too, but answered on its own; the search below
    // starts after it.
    std::vector<xcb_atom_t> offered = {targets};
    for (const char* format :
         plan.image ? std::vector<const char*>{"image/png"}
                    : std::vector<const char*>{"text/plain;charset=utf-8", "UTF8_STRING"}) {
        offered.push_back(atom(format));
    }
    xcb_set_selection_owner(g_connection, window, clipboard, XCB_CURRENT_TIME);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(g_connection,
                                      xcb_get_selection_owner(g_connection, clipboard), nullptr),
        &std::free);
    // Setting the owner gives no reply, so the owner is read back to learn whether the clipboard
    // was really taken.
    if (!owner || owner->owner != window) {
        std::fputs("x11_clipboard_owner: could not take the clipboard\n", stderr);
        return 1;
    }
    OwnerPlan::say("ready");

    // Requests are served one at a time: while a text goes out in parts, later requests wait in
    // the queue.
    while (xcb_generic_event_t* event = xcb_wait_for_event(g_connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        const auto type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            return 0; // someone else holds the clipboard now
        }
        if (type != XCB_SELECTION_REQUEST) {
            continue;
        }
        const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        // A request with no property is answered in a property named after its target.
        const xcb_atom_t property =
            request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.target == targets) {
            xcb_change_property(g_connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(offered.size()),
                                offered.data());
            notify(request, property);
            continue;
        }
        // Any target not offered is refused.
        if (std::find(offered.begin() + 1, offered.end(), request.target) == offered.end()) {
            notify(request, XCB_ATOM_NONE);
            continue;
        }
        plan.markAsked();
        OwnerPlan::wait(plan.delay);
        // Example: for 100 bytes with SPLIT 100 and END whole, the text goes in one property;
        // SPLIT 40 needs parts, since one property cannot pause between two goes, and so does any
        // text over 65536 bytes.
        const bool inParts = plan.split < plan.text.size() || plan.text.size() > kPart ||
                             plan.end == OwnerPlan::End::Endless;
        if (!inParts) {
            put(request.requestor, property, request.target, plan.text.data(), plan.text.size());
            notify(request, property);
            plan.sayDone();
            continue;
        }
        // The owner watches the requestor's window, to see each deletion of the property and the
        // window's destruction, both of which taken() waits for.
        const std::uint32_t events =
            XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(g_connection, request.requestor, XCB_CW_EVENT_MASK, &events);
        const auto size = static_cast<std::uint32_t>(plan.text.size());
        // The INCR property carries the whole size; the requestor's deleting it asks for the first
        // part.
        xcb_change_property(g_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incr,
                            32, 1, &size);
        notify(request, property);
        std::size_t sent = 0;
        bool reading = taken(request.requestor, property);
        // Sends parts up to `end`, each waiting until the last is taken; it stops at once when the
        // reader has gone. Example: 200000 bytes with SPLIT 100000 send 65536 and 34464, pause,
        // then 65536 and 34464.
        const auto sendUpTo = [&](std::size_t end) {
            while (reading && sent < end) {
                const std::size_t part = std::min(kPart, end - sent);
                put(request.requestor, property, request.target, plan.text.data() + sent, part);
                sent += part;
                reading = taken(request.requestor, property);
            }
        };
        sendUpTo(plan.split);
        OwnerPlan::wait(plan.pause);
        switch (plan.end) {
        case OwnerPlan::End::Whole:
            sendUpTo(plan.text.size());
            if (reading) {
                // The empty part tells the reader the text is complete.
                put(request.requestor, property, request.target, nullptr, 0);
                plan.sayDone();
            }
            break;
        case OwnerPlan::End::Close:
            // Destroying the window gives up the clipboard in the middle of the transfer, while
            // the process lives on and sends nothing more.
            xcb_destroy_window(g_connection, window);
            xcb_flush(g_connection);
            OwnerPlan::say("closed");
            // This never returns, so the case does not fall into the next one.
            for (;;) {
                OwnerPlan::wait(std::chrono::hours(1));
            }
        case OwnerPlan::End::Die:
            std::raise(SIGKILL);
            break;
        case OwnerPlan::End::Endless:
            // `at` starts where the SPLIT bytes ended in FILE. Example: 100000 bytes with SPLIT
            // 70000 go on with 65536, then 30000 up to the end of FILE, then 65536 from its start
            // again.
            for (std::size_t at = sent % plan.text.size(); reading;) {
                const std::string_view part = plan.nextRound(at, kPart);
                put(request.requestor, property, request.target, part.data(), part.size());
                sent += part.size();
                reading = taken(request.requestor, property);
            }
            // `sent` includes the last part put, whether or not the reader took it.
            plan.sayStopped(sent);
            break;
        }
    }
    return 0;
}
