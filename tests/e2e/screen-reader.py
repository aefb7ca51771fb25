"""Walks the ruvodavedor window the way a screen-reader user does, over the
AT-SPI bus: finds the program and its window, reads each control's role and
name, asks each box where every character is shown, the end of the text
included, pastes rows into the first box, moves with the keyboard alone from
box to box and on to Merge, presses it with Space and reads the merged rows
out of the second box.

Usage: screen-reader.py PID (of the running program). Prints one "ok" or
"not ok" line per check and a count; exits non-zero when a check failed.
"""

import subprocess
import sys
import time

import pyatspi

TITLE = "KAVRO MERGER"
# Accessible name | role a screen reader announces. Roles are compared as
# AT-SPI's numbers: their names change between releases ("push button" is
# "button" since at-spi2-core 2.52).
CONTROLS = [
    ("Paste excel here", pyatspi.ROLE_TEXT),
    ("Merged data here", pyatspi.ROLE_TEXT),
    ("Merge", pyatspi.ROLE_PUSH_BUTTON),
]
ROWS = "north\teast\tsouth\r\nred\tgreen\r\n\tlone\t\r\n"
MERGED = "northeastsouth\nredgreen\nlone\n"

passed = failed = 0


def report(good, name, detail=""):
    global passed, failed
    if good:
        passed += 1
        print(f"ok - {name}")
    else:
        failed += 1
        print(f"not ok - {name}")
        if detail:
            print(f"# {detail}")


def finish():
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


def wait_for(what, seconds=15):
    deadline = time.monotonic() + seconds
    while True:
        found = what()
        if found or time.monotonic() > deadline:
            return found
        time.sleep(0.2)


def descendants(accessible):
    for child in accessible:
        if child is not None:
            yield child
            yield from descendants(child)


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(") ", 1)[1][0] != "Z"
    except OSError:
        return False


def program(pid):
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def main():
    pid = int(sys.argv[1])
    application = wait_for(lambda: program(pid))
    if application is None:
        report(False, "the program is on the accessibility bus")
        finish()
    report(application.name == "ruvodavedor", "the program goes by its name",
           f"named '{application.name}'")

    windows = wait_for(lambda: [child for child in application if child is not None])
    roles = [(window.getRole(), window.name) for window in windows]
    report(roles == [(pyatspi.ROLE_FRAME, TITLE)],
           f"its one window is a frame named '{TITLE}'", f"top-level objects: {roles}")
    if not windows:
        finish()
    window = windows[0]

    found = {}
    for name, role in CONTROLS:
        matches = [a for a in descendants(window) if a.name == name]
        got = [a.getRole() for a in matches]
        report(got == [role], f"'{name}' is a {role}",
               f"roles of objects so named: {[a.getRoleName() for a in matches]}")
        if matches:
            found[name] = matches[0]
    if len(found) != len(CONTROLS):
        finish()

    # Focus starts in the first box; the rows arrive as a user's paste.
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "UTF8_STRING"],
                   input=ROWS.encode(), stderr=subprocess.DEVNULL, check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+v"], check=True)
    source = found["Paste excel here"].queryText()
    pasted = wait_for(lambda: source.getText(0, -1) or None, 5)
    report(pasted is not None, "the pasted rows read back from the first box",
           f"read {pasted!r}")

    # Say All asks for the place of every character, the end of the text too.
    for name in ("Paste excel here", "Merged data here"):
        text = found[name].queryText()
        count = text.characterCount
        extents = [text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
                   for offset in range(count + 1)]
        report(all(height > 0 for _, _, _, height in extents),
               f"'{name}' shows where each of its {count} characters and its end are",
               f"extents: {extents}")
        line = text.getTextAtOffset(count, pyatspi.TEXT_BOUNDARY_LINE_START)
        report(alive(pid), f"'{name}' answers for the line at its end", f"read {line!r}")

    # Ctrl+Tab moves on from a box, where Tab types a tab; Space presses the button.
    def focused(name):
        return found[name].getState().contains(pyatspi.STATE_FOCUSED) or None

    steps = [("ctrl+Tab", "Merged data here"), ("ctrl+Tab", "Merge")]
    for key, name in steps:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
        report(wait_for(lambda: focused(name), 5) is not None,
               f"{key} moves the focus to '{name}'")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "space"], check=True)

    target = found["Merged data here"].queryText()
    merged = wait_for(lambda: target.getText(0, -1) == MERGED or None, 5)
    report(merged is not None, "after Space on Merge the second box reads the rows merged",
           f"want {MERGED!r}, read {target.getText(0, -1)!r}")

    # And its action presses it just the same.
    action = found["Merge"].queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    press = next((i for i, n in enumerate(names) if n.lower() in ("press", "click")), None)
    report(press is not None, "Merge offers a press action", f"actions: {names}")
    if press is None:
        finish()
    action.doAction(press)
    merged = wait_for(lambda: target.getText(0, -1) == MERGED * 2 or None, 5)
    report(merged is not None, "after the press the second box reads the rows merged again",
           f"want {MERGED * 2!r}, read {target.getText(0, -1)!r}")
    report(alive(pid), "the program is still running")
    finish()


main()
