// A Wayland clipboard owner for the end-to-end tests that answers as slowly,
// or as badly, as it is told (see OwnerPlan.h). It holds the clipboard
// through wlroots' data control protocol, so it needs no window or focus.
// Sending endlessly, it writes until the reader closes the pipe.
//
// Usage: wayland_clipboard_owner FILE DELAY-MS SPLIT PAUSE-MS END [FORMATS],
// with WAYLAND_DISPLAY set.
#include "OwnerPlan.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <csignal>
#include <unistd.h>

namespace {

struct Owner {
    OwnerPlan plan;
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_source_v1* source = nullptr;
};

void announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
    auto* owner = static_cast<Owner*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && owner->seat == nullptr) {
        owner->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        owner->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
}

void withdrawn(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {announced, withdrawn};

void send(void* data, zwlr_data_control_source_v1*, const char*, std::int32_t fd) {
    auto& owner = *static_cast<Owner*>(data);
    owner.plan.answer(fd, [&owner] {
        zwlr_data_control_source_v1_destroy(owner.source);
        owner.source = nullptr;
        wl_display_roundtrip(owner.display);
    });
}

void cancelled(void*, zwlr_data_control_source_v1*) {
    // Someone else holds the clipboard now.
    std::exit(0);
}

const zwlr_data_control_source_v1_listener kSourceListener = {send, cancelled};

} // namespace

int main(int argc, char* argv[]) {
    std::signal(SIGPIPE, SIG_IGN);
    Owner owner;
    owner.plan = OwnerPlan::fromArguments(argc, argv);
    owner.display = wl_display_connect(nullptr);
    if (owner.display == nullptr) {
        std::fputs("wayland_clipboard_owner: no Wayland compositor at WAYLAND_DISPLAY\n", stderr);
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(owner.display), &kRegistryListener, &owner);
    wl_display_roundtrip(owner.display);
    if (owner.manager == nullptr || owner.seat == nullptr) {
        std::fputs("wayland_clipboard_owner: the compositor offers no data control\n", stderr);
        return 1;
    }
    zwlr_data_control_device_v1* device =
        zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
    owner.source = zwlr_data_control_manager_v1_create_data_source(owner.manager);
    zwlr_data_control_source_v1_add_listener(owner.source, &kSourceListener, &owner);
    if (owner.plan.image) {
        zwlr_data_control_source_v1_offer(owner.source, "image/png");
    } else {
        zwlr_data_control_source_v1_offer(owner.source, "text/plain;charset=utf-8");
        zwlr_data_control_source_v1_offer(owner.source, "text/plain");
    }
    zwlr_data_control_device_v1_set_selection(device, owner.source);
    wl_display_roundtrip(owner.display);
    OwnerPlan::say("ready");
    while (wl_display_dispatch(owner.display) >= 0) {
    }
    return 0;
}
