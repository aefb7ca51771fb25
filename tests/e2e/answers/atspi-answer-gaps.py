"""How long a Qt program leaves its accessibility interface unanswered, which
is how long its event loop was kept from running: asks the program's root
accessible for its role over the AT-SPI bus every 50 ms, and for each line
read on stdin prints the longest time a question waited for its answer since
the line before (one still unanswered counts with its age so far) and how
many were answered. Qt answers these from the thread that runs its windows;
a Wayland client of the tests cannot ping another one, as X11's
_NET_WM_PING does (see X11AnswerGaps.cpp).

Usage: atspi-answer-gaps.py PID, on the session bus the program uses, with
the program started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Prints
"LONGEST-MS ANSWERS".
"""

import collections
import sys
import time

import dbus
import dbus.bus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

EVERY_MS = 50
ROOT = "/org/a11y/atspi/accessible/root"


def program_on(bus, pid, seconds=30):
    """The program's name on the accessibility bus, once it has connected."""
    deadline = time.monotonic() + seconds
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    while time.monotonic() < deadline:
        for name in bus.list_names():
            if not name.startswith(":"):
                continue
            try:
                if daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus") == pid:
                    return name
            except dbus.DBusException:
                pass  # gone meanwhile
        time.sleep(0.2)
    sys.exit(f"atspi-answer-gaps: program {pid} never joined the accessibility bus")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: atspi-answer-gaps.py PID")
    DBusGMainLoop(set_as_default=True)
    address = dbus.SessionBus().get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
        dbus_interface="org.a11y.Bus")
    bus = dbus.bus.BusConnection(address)
    name = program_on(bus, int(sys.argv[1]))

    # Questions not yet answered, oldest first, by number; answers come in order.
    waiting = collections.OrderedDict()
    state = {"number": 0, "longest": 0.0, "answers": 0}

    def answered(number):
        now = time.monotonic()
        while waiting and next(iter(waiting)) <= number:
            _, asked = waiting.popitem(last=False)
            state["longest"] = max(state["longest"], now - asked)
            state["answers"] += 1

    def ask():
        state["number"] += 1
        number = state["number"]
        waiting[number] = time.monotonic()
        bus.call_async(name, ROOT, "org.a11y.atspi.Accessible", "GetRole", "", (),
                       lambda *_: answered(number), lambda error: answered(number),
                       timeout=3600)
        return True

    def report(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        longest = state["longest"]
        if waiting:
            longest = max(longest, time.monotonic() - next(iter(waiting.values())))
        print(f"{round(longest * 1000)} {state['answers']}", flush=True)
        state["longest"], state["answers"] = 0.0, 0
        return True

    loop = GLib.MainLoop()
    GLib.timeout_add(EVERY_MS, ask)
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, report)
    loop.run()


main()
