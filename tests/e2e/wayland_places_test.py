#!/usr/bin/python3
"""Saved window places on Qt's own Wayland platform, end to end.

A Wayland client is never told where its windows are: Qt reads the main
window's place as (0,0), or as the offset of its own decorations. The user's
settings file holds the places of a session on X11. The real program runs
natively on weston's headless backend (QT_QPA_PLATFORM=wayland, no X
display) and is ended with SIGTERM, as the session's end does: the close
writes the main window's status, and both sections keep their places.

Usage: wayland_places_test.py PROGRAM
"""

import os
import signal
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from private_desktop import (catches_signal, check, end_by_sigterm, poll, private_environment,  # noqa: E402
                             run_on_program, start_wayland_compositor)

WHOLE_TEST_SECONDS = 60
LEAKS_OF_WAYLAND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland.supp")

# "0x1" reads as 1, the normal state at the stored place; the close writes
# its code in decimal, so the file shows that the close did write.
SAVED_ON_X11 = "[OpeningTitle]\nTop=300\nLeft=400\nStatus=0x1\n\n[GetGame]\nTop=500\nLeft=600\n"


def places_kept(program, work, processes, logs):
    env = private_environment(work)
    env["WAYLAND_DISPLAY"] = start_wayland_compositor(processes, env, work)
    # No bus at all: the machine's own system bus is no part of this test.
    missing_bus = "unix:path=" + os.path.join(work, "no-bus")
    env.update(QT_QPA_PLATFORM="wayland", DBUS_SESSION_BUS_ADDRESS=missing_bus, DBUS_SYSTEM_BUS_ADDRESS=missing_bus)
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), "suppressions=" + LEAKS_OF_WAYLAND]))
    settings_file = os.path.join(env["XDG_CONFIG_HOME"], "Mezamerun.ini")
    with open(settings_file, "w") as out:
        out.write(SAVED_ON_X11)

    program_process = processes.start([program], env=env, cwd=work, stdout=subprocess.DEVNULL,
                                      stderr=open(os.path.join(work, "program.stderr"), "wb"))
    logs.append(("The program said", os.path.join(work, "program.stderr")))

    def ready():
        check(program_process.poll() is None, f"the program ended with status {program_process.returncode}")
        # The program watches for SIGTERM once its windows are made and shown.
        return catches_signal(program_process.pid, signal.SIGTERM)

    poll(ready, 30, "the program never began to watch for SIGTERM")
    status, _ = end_by_sigterm(program_process)
    check(status == 0, f"the program did not end with status 0 within 10 s of SIGTERM: {status}")

    with open(settings_file) as written:
        content = written.read()
    expected = {SAVED_ON_X11.replace("Status=0x1", f"Status={code}") for code in (1, 2)}
    check(content in expected, "the close did not keep the places saved on X11 and write the status:\n" + content)
    print("wayland_places_test: the close kept the places and wrote " + content.split("\n")[3])


def main():
    return run_on_program("wayland_places_test", __doc__, WHOLE_TEST_SECONDS, places_kept,
                          log_names=[("weston said", "weston.log")])


if __name__ == "__main__":
    sys.exit(main())
