// A Wayland clipboard owner for the end-to-end tests under compositors that
// let only a program with the keyboard set the clipboard (GNOME's mutter): it
// shows a small window and takes the clipboard with the serial of the
// keyboard's arrival, then minimizes the window, out of the way, and answers
// pastes as it is told (see OwnerPlan.h).
//
// With --read it reads the clipboard instead: once its window has the
// keyboard, it writes the clipboard's text to OUT, prints "read BYTES" and
// ends.
//
// Usage: focused_clipboard_owner FILE DELAY-MS SPLIT PAUSE-MS END [FORMATS]
//        focused_clipboard_owner --read OUT
// with WAYLAND_DISPLAY set.
#include "OwnerPlan.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The window picture's size in pixels; at 4 bytes a pixel a row is 640 bytes and the picture
// 64000.
constexpr int kWidth = 160;
constexpr int kHeight = 100;

// State shared by every listener through the data pointer they are given. A non-null readInto
// selects reading; owning keeps a later keyboard arrival from taking the clipboard again; ready
// turns true only once the compositor's own copies are written, and until then answers holds their
// threads.
struct Client {
    OwnerPlan plan;
    const char* readInto = nullptr;
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_data_device_manager* manager = nullptr;
    wl_data_device* device = nullptr;
    wl_data_source* source = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;
    bool owning = false;
    bool ready = false;
    wl_data_offer* offer = nullptr;
    bool offersText = false;
    std::vector<std::thread> answers;
};

// Binds each global this program needs as it is announced; only the first seat is kept, so a
// second one cannot replace the seat the keyboard and data device come from.
void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
    auto& client = *static_cast<Client*>(data);
    const auto bind = [&](const wl_interface& kind, std::uint32_t version) {
        return wl_registry_bind(registry, name, &kind, version);
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        client.compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        client.shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        client.shell = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && client.seat == nullptr) {
        client.seat = static_cast<wl_seat*>(bind(wl_seat_interface, 1));
    } else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
        client.manager =
            static_cast<wl_data_device_manager*>(bind(wl_data_device_manager_interface, 3));
    }
}
// Globals leaving are ignored; the program does not outlive its connection.
void withdrawn(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {announced, withdrawn};

// Answering the shell's ping is what keeps the compositor from treating the window as
// unresponsive.
void ping(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShellListener = {ping};

// A surface may get a buffer only after its first configure is acknowledged, which is why main
// waits on configured.
void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kSurfaceListener = {surfaceConfigure};

void toplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
// Closing the window ends the program.
void toplevelClose(void*, xdg_toplevel*) {
    std::exit(0);
}
// The two trailing slots exist only when the protocol header declares those events, so the
// initializer matches the listener struct under either header.
const xdg_toplevel_listener kToplevelListener = {
    toplevelConfigure,
    toplevelClose,
#ifdef XDG_TOPLEVEL_CONFIGURE_BOUNDS_SINCE_VERSION
    nullptr,
#endif
#ifdef XDG_TOPLEVEL_WM_CAPABILITIES_SINCE_VERSION
    nullptr,
#endif
};

void target(void*, wl_data_source*, const char*) {}
// Each paste answered in a thread of its own, as a program that goes on
// working does. Mutter asks for the text too, the moment the clipboard is
// taken, to keep a copy: that is answered at once and whole, before the
// owner says it is ready, so that the plan is the paste's alone.
void send(void* data, wl_data_source*, const char*, std::int32_t fd) {
    // early is captured when the request comes in, so a thread started before ready writes the
    // whole text even if ready changes while it runs. Early threads are kept to be joined; later
    // ones are detached, and the callback handed to plan.answer destroys the source, clears
    // client.source and flushes.
    auto& client = *static_cast<Client*>(data);
    std::thread answer([&client, fd, early = !client.ready] {
        if (early) {
            OwnerPlan::writeAll(fd, client.plan.text.data(), client.plan.text.size());
            ::close(fd);
            return;
        }
        client.plan.answer(fd, [&client] {
            wl_data_source_destroy(client.source);
            client.source = nullptr;
            wl_display_flush(client.display);
        });
    });
    if (client.ready) {
        answer.detach();
    } else {
        client.answers.push_back(std::move(answer));
    }
}

// The owner's job ends once it loses the clipboard.
void cancelled(void*, wl_data_source*) {
    // Someone else holds the clipboard now.
    std::exit(0);
}
void dropPerformed(void*, wl_data_source*) {}
void dndFinished(void*, wl_data_source*) {}
void sourceAction(void*, wl_data_source*, std::uint32_t) {}
const wl_data_source_listener kSourceListener = {target,        send,        cancelled,
                                                 dropPerformed, dndFinished, sourceAction};

// Formats count only for the newest offer; a format arriving for an older one is ignored.
void offered(void* data, wl_data_offer* offer, const char* format) {
    auto& client = *static_cast<Client*>(data);
    if (offer == client.offer && std::strcmp(format, "text/plain;charset=utf-8") == 0) {
        client.offersText = true;
    }
}
void offerSourceActions(void*, wl_data_offer*, std::uint32_t) {}
void offerAction(void*, wl_data_offer*, std::uint32_t) {}
const wl_data_offer_listener kOfferListener = {offered, offerSourceActions, offerAction};

// A new offer replaces and destroys the previous one; offersText starts false because its formats
// arrive after this, through offered.
void dataOffer(void* data, wl_data_device*, wl_data_offer* offer) {
    auto& client = *static_cast<Client*>(data);
    if (client.offer != nullptr) {
        wl_data_offer_destroy(client.offer);
    }
    client.offer = offer;
    client.offersText = false;
    wl_data_offer_add_listener(offer, &kOfferListener, data);
}
void enter(void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
           wl_data_offer*) {}
void leave(void*, wl_data_device*) {}
void motion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void drop(void*, wl_data_device*) {}

// Reading: the clipboard as it stands when the window gets the keyboard.
void selection(void* data, wl_data_device*, wl_data_offer* offer) {
    auto& client = *static_cast<Client*>(data);
    if (client.readInto == nullptr) {
        return;
    }
    std::string text;
    if (offer != nullptr && offer == client.offer && client.offersText) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            std::exit(1);
        }
        // The write end is closed here so that read sees end of file once the clipboard's owner
        // closes its copy; the flush sends the receive request before the blocking read.
        wl_data_offer_receive(offer, "text/plain;charset=utf-8", pipe[1]);
        ::close(pipe[1]);
        wl_display_flush(client.display);
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
            if (got > 0) {
                text.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(pipe[0]);
    }
    std::ofstream(client.readInto, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    OwnerPlan::say("read " + std::to_string(text.size()));
    std::exit(0);
}
const wl_data_device_listener kDeviceListener = {dataOffer, enter, leave, motion, drop, selection};

// The keymap is not needed; its descriptor is closed so it does not stay open.
void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    ::close(fd);
}
// Owning: the clipboard taken with the serial of the keyboard's arrival.
void keyboardEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*) {
    auto& client = *static_cast<Client*>(data);
    if (client.readInto != nullptr || client.owning) {
        return;
    }
    client.owning = true;
    client.source = wl_data_device_manager_create_data_source(client.manager);
    wl_data_source_add_listener(client.source, &kSourceListener, data);
    // An image plan offers only PNG; otherwise both text types are offered.
    if (client.plan.image) {
        wl_data_source_offer(client.source, "image/png");
    } else {
        wl_data_source_offer(client.source, "text/plain;charset=utf-8");
        wl_data_source_offer(client.source, "text/plain");
    }
    wl_data_device_set_selection(client.device, client.source, serial);
    // Events the compositor sent before answering this roundtrip, including any request for its
    // own copy, are dispatched here, so their threads are in answers before the join.
    wl_display_roundtrip(client.display);
    // Mutter's copy is made before the test pastes.
    for (std::thread& answer : client.answers) {
        answer.join();
    }
    client.answers.clear();
    // From here every request is a paste and is answered by the plan.
    client.ready = true;
    // Out of the way of the windows the test clicks.
    xdg_toplevel_set_minimized(client.toplevel);
    // The roundtrip lets the compositor process the minimize before the test is told "ready".
    wl_display_roundtrip(client.display);
    OwnerPlan::say("ready");
}
void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t) {}
// The last slot, for key repeat settings, has no handler.
const wl_keyboard_listener kKeyboardListener = {keymap, keyboardEnter, keyboardLeave,
                                                key,    modifiers,     nullptr};

// A plain grey picture for the window, from shared memory.
wl_buffer* picture(wl_shm* shm) {
    const int stride = kWidth * 4;
    const int size = stride * kHeight;
    const int fd = ::memfd_create("owner-picture", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        std::exit(1);
    }
    void* pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        std::exit(1);
    }
    std::memset(pixels, 0x80, static_cast<std::size_t>(size));
    ::munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    return buffer;
}

} // namespace

int main(int argc, char* argv[]) {
    // A paster that closes its end early then makes a write fail instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    Client client;
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        client.readInto = argv[2];
    } else {
        client.plan = OwnerPlan::fromArguments(argc, argv);
    }
    client.display = wl_display_connect(nullptr);
    if (client.display == nullptr) {
        std::fputs("focused_clipboard_owner: no Wayland compositor at WAYLAND_DISPLAY\n", stderr);
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(client.display), &kRegistryListener, &client);
    // One roundtrip delivers all announced globals to announced before they are checked.
    wl_display_roundtrip(client.display);
    if (client.compositor == nullptr || client.shm == nullptr || client.shell == nullptr ||
        client.seat == nullptr || client.manager == nullptr) {
        std::fputs("focused_clipboard_owner: the compositor lacks a window or clipboard\n", stderr);
        return 1;
    }
    xdg_wm_base_add_listener(client.shell, &kShellListener, &client);
    client.device = wl_data_device_manager_get_data_device(client.manager, client.seat);
    wl_data_device_add_listener(client.device, &kDeviceListener, &client);
    wl_keyboard_add_listener(wl_seat_get_keyboard(client.seat), &kKeyboardListener, &client);

    wl_surface* surface = wl_compositor_create_surface(client.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.shell, surface);
    xdg_surface_add_listener(shellSurface, &kSurfaceListener, &client);
    client.toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(client.toplevel, &kToplevelListener, &client);
    xdg_toplevel_set_title(client.toplevel,
                           client.readInto != nullptr ? "Clipboard reader" : "Clipboard owner");
    // Committing with no buffer asks for the first configure, which the loop below waits for.
    wl_surface_commit(surface);
    while (!client.configured && wl_display_dispatch(client.display) >= 0) {
    }
    wl_surface_attach(surface, picture(client.shm), 0, 0);
    wl_surface_commit(surface);
    // All work happens in listeners from here; they end the program with exit, and this returns
    // only once dispatching fails.
    while (wl_display_dispatch(client.display) >= 0) {
    }
    return 0;
}
