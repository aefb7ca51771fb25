"""Prints what the labels in the windows of a running program say, one a
line, as a screen reader finds them over the AT-SPI bus: the text of a
message box, say, which no window title or clipboard gives away.

Usage: atspi-labels.py PID, on the session bus the program uses, with the
program started with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Exits 1 when the
program is not on the accessibility bus.
"""

import sys

import pyatspi


def descendants(accessible):
    for child in accessible:
        if child is not None:
            yield child
            yield from descendants(child)


def main():
    pid = int(sys.argv[1])
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            for found in descendants(application):
                if found.getRole() == pyatspi.ROLE_LABEL and found.name:
                    print(found.name.replace("\n", " "))
            return 0
    return 1


sys.exit(main())
