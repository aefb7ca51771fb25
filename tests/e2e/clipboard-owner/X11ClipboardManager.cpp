// An X11 clipboard manager for the end-to-end tests, as desktops run one: it
// holds CLIPBOARD_MANAGER, and when a program that owns the clipboard quits
// and asks it to (SAVE_TARGETS), it reads the clipboard in every text target
// at once (MULTIPLE, each part by part where long), as GNOME's does, writes
// each target's bytes to PREFIX.TARGET, then tells the program it has them.
//
// With --stall it is instead a reader that stops halfway: it asks for the
// clipboard's UTF8_STRING, takes the first part of a long text, says
// "stalled" and asks for no more until killed.
//
// Usage: x11_clipboard_manager PREFIX | --stall, with DISPLAY set; says
// "ready" once it manages the clipboard, "saved" once it has written the
// files.
#include "Xcb.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

xcb_connection_t* g_connection = nullptr;
xcb_window_t g_window = XCB_WINDOW_NONE;

using ruvodavedor::xcb::Owned;

xcb_atom_t atom(const char* name) {
    return ruvodavedor::xcb::internAtom(g_connection, name);
}

void say(const char* what) {
    std::puts(what);
    std::fflush(stdout);
}

// Waits for an event of the given type that `matches`.
template <typename Event, typename Matches> Event next(int type, Matches matches) {
    while (xcb_generic_event_t* raw = xcb_wait_for_event(g_connection)) {
        const Owned<xcb_generic_event_t> event(raw, &std::free);
        if ((raw->response_type & 0x7f) == type) {
            const auto& typed = *reinterpret_cast<const Event*>(raw);
            if (matches(typed)) {
                return typed;
            }
        }
    }
    std::fputs("x11_clipboard_manager: the X server went away\n", stderr);
    std::exit(1);
}

// Reads and deletes a property of the manager's window: its type, and its
// bytes appended to `into`.
xcb_atom_t take(xcb_atom_t property, std::string& into) {
    const Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(g_connection,
                               xcb_get_property(g_connection, 1, g_window, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 0x7fffffff),
                               nullptr),
        &std::free);
    xcb_flush(g_connection);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    into.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return reply->type;
}

bool newValue(const xcb_property_notify_event_t& event, xcb_atom_t property) {
    return event.window == g_window && event.atom == property &&
           event.state == XCB_PROPERTY_NEW_VALUE;
}

// The bytes of a target answered in `property`, taken part by part where
// the owner sends them so.
std::string collect(xcb_atom_t property, xcb_atom_t incr) {
    std::string bytes;
    if (take(property, bytes) != incr) {
        return bytes;
    }
    bytes.clear();
    for (;;) {
        next<xcb_property_notify_event_t>(
            XCB_PROPERTY_NOTIFY, [&](const auto& event) { return newValue(event, property); });
        const std::size_t before = bytes.size();
        take(property, bytes);
        if (bytes.size() == before) {
            return bytes;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: x11_clipboard_manager PREFIX | --stall\n", stderr);
        return 2;
    }
    const std::string prefix = argv[1];
    g_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(g_connection) != 0) {
        std::fputs("x11_clipboard_manager: no X server at DISPLAY\n", stderr);
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(g_connection)).data;
    g_window = xcb_generate_id(g_connection);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(g_connection, XCB_COPY_FROM_PARENT, g_window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t saveTargets = atom("SAVE_TARGETS");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t multiple = atom("MULTIPLE");
    const xcb_atom_t atomPair = atom("ATOM_PAIR");
    const xcb_atom_t incr = atom("INCR");
    const xcb_atom_t listProperty = atom("RUVODAVEDOR_TEST_TARGETS");

    if (prefix == "--stall") {
        xcb_convert_selection(g_connection, g_window, clipboard, atom("UTF8_STRING"), listProperty,
                              XCB_CURRENT_TIME);
        xcb_flush(g_connection);
        next<xcb_selection_notify_event_t>(
            XCB_SELECTION_NOTIFY, [&](const auto& event) { return event.requestor == g_window; });
        std::string first;
        if (take(listProperty, first) != incr) {
            std::fputs("x11_clipboard_manager: the text came whole, not in parts\n", stderr);
            return 1;
        }
        next<xcb_property_notify_event_t>(
            XCB_PROPERTY_NOTIFY, [&](const auto& event) { return newValue(event, listProperty); });
        say("stalled");
        for (;;) {
            pause();
        }
    }
    xcb_set_selection_owner(g_connection, g_window, manager, XCB_CURRENT_TIME);
    const Owned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(g_connection, xcb_get_selection_owner(g_connection, manager),
                                      nullptr),
        &std::free);
    if (!owner || owner->owner != g_window) {
        std::fputs("x11_clipboard_manager: could not manage the clipboard\n", stderr);
        return 1;
    }
    say("ready");

    const auto request = next<xcb_selection_request_event_t>(
        XCB_SELECTION_REQUEST, [&](const auto& event) { return event.target == saveTargets; });
    const auto converted = [&](xcb_atom_t target, xcb_atom_t property) {
        xcb_convert_selection(g_connection, g_window, clipboard, target, property, request.time);
        xcb_flush(g_connection);
        return next<xcb_selection_notify_event_t>(XCB_SELECTION_NOTIFY, [&](const auto& event) {
                   return event.requestor == g_window && event.target == target;
               }).property != XCB_ATOM_NONE;
    };

    // Every text target offered, asked for together.
    std::vector<xcb_atom_t> pairs;
    std::vector<std::string> names;
    if (converted(targets, listProperty)) {
        std::string list;
        take(listProperty, list);
        for (std::size_t at = 0; at + 4 <= list.size(); at += 4) {
            xcb_atom_t target = XCB_ATOM_NONE;
            std::memcpy(&target, list.data() + at, 4);
            const Owned<xcb_get_atom_name_reply_t> name(
                xcb_get_atom_name_reply(g_connection, xcb_get_atom_name(g_connection, target),
                                        nullptr),
                &std::free);
            if (!name) {
                continue;
            }
            const std::string text(
                xcb_get_atom_name_name(name.get()),
                static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
            if (text.find("STRING") == std::string::npos &&
                text.find("TEXT") == std::string::npos && text.rfind("text/", 0) != 0) {
                continue;
            }
            pairs.push_back(target);
            pairs.push_back(atom(("RUVODAVEDOR_TEST_" + std::to_string(names.size())).c_str()));
            names.push_back(text);
        }
    }
    xcb_change_property(g_connection, XCB_PROP_MODE_REPLACE, g_window, listProperty, atomPair, 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    if (!pairs.empty() && converted(multiple, listProperty)) {
        std::string answered;
        take(listProperty, answered);
        for (std::size_t pair = 0; pair < names.size() && (pair * 2 + 1) * 4 < answered.size();
             ++pair) {
            xcb_atom_t property = XCB_ATOM_NONE;
            std::memcpy(&property, answered.data() + (pair * 2 + 1) * 4, 4);
            if (property == XCB_ATOM_NONE) {
                continue;
            }
            std::string name = names[pair];
            for (char& c : name) {
                c = c == '/' || c == ';' || c == '=' ? '_' : c;
            }
            std::ofstream(prefix + "." + name, std::ios::binary) << collect(property, incr);
        }
    }
    say("saved");

    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = request.property;
    xcb_send_event(g_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(g_connection);
    xcb_disconnect(g_connection);
    return 0;
}
