#!/usr/bin/python3
"""The real program's start where the user's desktop is not as it expects.

Where no display can be opened (a Wayland session without Qt's Wayland
plugin or compositor, an X server gone, no desktop at all), the program
must say so in Japanese on standard error, which the desktop's journal
keeps for a program started from the menu, and to the desktop's
notification service where one runs, and end with status 1: not
abort with the toolkit's English line alone. And with no locale at all
(LANG unset, as under some session managers and services), the main
window's old-style title WM_NAME, which task bars and window tools read,
must be the program's title, not its UTF-8 bytes read as Latin-1.

Usage: start_up_test.py PROGRAM
"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from private_desktop import (Bus, check, private_environment, run_on_program, start_mock,  # noqa: E402
                             start_session_bus, start_x_server, x_server_answers)

WHOLE_TEST_SECONDS = 90
TITLE = "メザメルン！"
CANNOT_START = "画面を開けないため、起動できません。"
NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications")


def unused_display():
    for number in range(900, 1000):
        display = f":{number}"
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not x_server_answers(display, 1):
            return display
    raise AssertionError("no unused X display number between :900 and :999")


def no_display_cases(work):
    """(what, environment added, words the message must hold)."""
    missing_socket = os.path.join(work, "no-such-wayland-socket")
    gone = unused_display()
    return [
        ("Wayland asked for, with no compositor", {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": missing_socket},
         ["qt6-wayland", "X11 のセッション"]),
        ("a Wayland session without XWayland", {"XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": missing_socket},
         ["qt6-wayland", "sudo apt install qt6-wayland"]),
        ("an X server that is gone", {"DISPLAY": gone}, [f"DISPLAY={gone}"]),
        ("no desktop at all", {}, ["DISPLAY も WAYLAND_DISPLAY も"]),
    ]


def told_in_japanese_and_failed(program, work):
    for number, (what, added, words) in enumerate(no_display_cases(work)):
        user = os.path.join(work, f"user-{number}")
        os.mkdir(user)
        env = private_environment(user)
        env.update(added)
        ran = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, timeout=30)
        said = ran.stderr.decode("utf-8", errors="replace")
        print(f"start_up_test: {what}: status {ran.returncode}, said:\n  " + "\n  ".join(said.splitlines()))
        check(ran.returncode == 1, f"{what}: the program ended with status {ran.returncode}, not 1 "
                                   "(a negative status is the signal that ended it)")
        check(CANNOT_START in said, f"{what}: the program did not say in Japanese that it cannot start")
        for word in words:
            check(word in said, f"{what}: the program's message does not say '{word}'")


def told_by_notification(program, work, processes):
    """Started from a menu on a Wayland desktop without Qt's Wayland plugin,
    the user reads no journal: the desktop's notification service is told."""
    work = os.path.join(work, "told-by-notification")
    os.mkdir(work)
    env = private_environment(work)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, work)
    start_mock(processes, env["DBUS_SESSION_BUS_ADDRESS"], NOTIFICATIONS[0], ["--template", "notification_daemon"],
               os.path.join(work, "notifications.log"), env)
    env.update(XDG_SESSION_TYPE="wayland", WAYLAND_DISPLAY=os.path.join(work, "no-such-wayland-socket"))
    ran = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, timeout=30)
    check(ran.returncode == 1, f"with a notification service, the program ended with status {ran.returncode}, not 1")
    bus = Bus(env["DBUS_SESSION_BUS_ADDRESS"])
    try:
        calls = bus.method_calls(NOTIFICATIONS[0], NOTIFICATIONS[1], "Notify")
    finally:
        bus.close()
    check(len(calls) == 1, f"the notification service was called {len(calls)} times, not once")
    app_name, _, _, summary, body = [argument.unpack() if hasattr(argument, "unpack") else argument
                                     for argument in calls[0][1]][:5]
    print(f"start_up_test: the desktop was told: {summary} / {body!r}")
    check(app_name == TITLE, f"the notification names the program {app_name!r}, not {TITLE!r}")
    check("起動できません" in summary, f"the notification's summary {summary!r} does not say it cannot start")
    check(CANNOT_START in body and "qt6-wayland" in body, f"the notification's body {body!r} does not say what to do")


def window_title_without_locale(program, work, processes):
    env = {key: value for key, value in private_environment(work).items()
           if not key.startswith("LC_") and key not in ("LANG", "LANGUAGE")}
    env["DISPLAY"] = start_x_server(processes, work)
    started = processes.start([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(work, "program.log"), "wb"))
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(started.pid)],
                           env=env, capture_output=True, text=True, timeout=45)
    windows = found.stdout.split()
    check(windows, f"no window of the program appeared (it is {'running' if started.poll() is None else 'gone'})")
    # xprop decodes the property by its type for a UTF-8 terminal.
    shown = subprocess.run(["xprop", "-id", windows[0], "WM_NAME"], env=dict(env, LC_ALL="C.UTF-8"),
                           capture_output=True, text=True, timeout=10).stdout.strip()
    print(f"start_up_test: with no locale, the main window's {shown}")
    match = re.fullmatch(r'WM_NAME\((\w+)\) = "(.*)"', shown)
    check(match, f"the main window has no readable WM_NAME: {shown!r}")
    check(match.group(2) == TITLE, f"the main window's WM_NAME reads {match.group(2)!r} as {match.group(1)}, "
                                   f"not {TITLE!r}")


def main():
    def body(program, work, processes, logs):
        told_in_japanese_and_failed(program, work)
        told_by_notification(program, work, processes)
        window_title_without_locale(program, work, processes)

    return run_on_program("start_up_test", __doc__, WHOLE_TEST_SECONDS, body,
                          log_names=[("The X server said", "xvfb.log"), ("The program said", "program.log")])


if __name__ == "__main__":
    sys.exit(main())
