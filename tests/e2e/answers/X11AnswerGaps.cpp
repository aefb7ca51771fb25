// How long an X11 client leaves its window unanswered: pings the window with
// the window manager's _NET_WM_PING every 50 ms, and for each line read on
// stdin prints the longest time a ping waited for its answer since the line
// before (a ping still unanswered counts with its age so far) and how many
// were answered. A client answers only from its event loop, so the figure is
// how long that loop was kept from running.
//
// Usage: x11_answer_gaps WINDOW-ID, with DISPLAY set; prints "LONGEST-MS ANSWERS".
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kEvery = std::chrono::milliseconds(50);

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: x11_answer_gaps WINDOW-ID\n", stderr);
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        std::fputs("x11_answer_gaps: cannot open the display\n", stderr);
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");
    // The answer goes to the root window, to whoever listens there.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);

    // Pings not yet answered, oldest first; a client answers in order, so an
    // answer settles every ping before it too. Each carries its number in a
    // field the protocol leaves free and the client sends back as it came.
    std::deque<std::pair<std::uint32_t, Clock::time_point>> waiting;
    std::uint32_t number = 0;
    Clock::duration longest{};
    long answers = 0;
    auto next = Clock::now();
    pollfd fds[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        auto now = Clock::now();
        if (now >= next) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = ping;
            message.data.data32[1] = XCB_CURRENT_TIME;
            message.data.data32[2] = window;
            message.data.data32[3] = ++number;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&message));
            xcb_flush(connection);
            waiting.emplace_back(number, now);
            next = now + kEvery;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
        if (poll(fds, 2, static_cast<int>(std::max<long>(wait.count(), 0))) < 0) {
            continue;
        }
        now = Clock::now();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event,
                                                                                   &std::free);
            if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) {
                continue;
            }
            const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (answer->type != protocols || answer->data.data32[0] != ping ||
                answer->data.data32[2] != window) {
                continue;
            }
            while (!waiting.empty() && waiting.front().first <= answer->data.data32[3]) {
                longest = std::max(longest, now - waiting.front().second);
                waiting.pop_front();
                ++answers;
            }
        }
        if (xcb_connection_has_error(connection) != 0) {
            std::fputs("x11_answer_gaps: lost the display\n", stderr);
            xcb_disconnect(connection);
            return 1;
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char line[64];
            if (std::fgets(line, sizeof line, stdin) == nullptr) {
                xcb_disconnect(connection);
                return 0;
            }
            if (!waiting.empty()) {
                longest = std::max(longest, now - waiting.front().second);
            }
            std::printf("%lld %ld\n",
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()),
                        answers);
            std::fflush(stdout);
            longest = {};
            answers = 0;
        }
    }
}
