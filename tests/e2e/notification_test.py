#!/usr/bin/python3
"""The desktop's notification of a ringing alarm, end to end.

The real program rings at 07:00 on a virtual X server with a window manager
(openbox), a private session bus and sound server, and a fake wall clock.
A locked screen, do-not-disturb or a full-screen program hide its windows,
so the desktop's notification service (python3-dbusmock's
notification_daemon here) must hear of the alarm.

with-service: the service runs all night. While the alarm rings, exactly
one critical notification (urgency 2) says in Japanese which alarm rings
and what ends it, with a default action; the snooze and the end of the
snooze replace it in place (the same id); its default action brings the
challenge window back to the front with the keyboard after another window
took it; typing the sentence withdraws it within a second.

ended-while-ringing: the program ends on SIGTERM while the alarm rings:
the notification is withdrawn, and the end still takes less than a second.

late-service: no service on the bus. The alarm rings as before and nothing
is said of the missing service; once the service starts, mid-ring, the
notification comes, and comes again when the service restarts; at the end
it is withdrawn.

Usage: notification_test.py PROGRAM with-service|late-service|ended-while-ringing
"""

import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from exit_test import ended_on_sigterm, start_armed, start_sound_server  # noqa: E402
from night_test import ALARM, CHALLENGE_TITLE, LOGIND, MAIN_TITLE, PORTAL, SENTENCE_PROMPT  # noqa: E402
from private_desktop import (FakeClock, check, find, poll, private_environment,  # noqa: E402
                             run_bounded, start_accessibility_bus, start_mock, start_session_bus, start_system_bus,
                             start_x_server,
                             states, window)

WHOLE_TEST_SECONDS = 150
NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications")
DESKTOP_ENTRY = "io.github.mezamerun.Mezamerun"
NOTICE_TITLE = MAIN_TITLE + "のお知らせ"
SUMMARY = "アラーム 07:00"
TYPE_THE_SENTENCE = "「おきて！」ウィンドウの文章を、そのとおりに入力してください。"
CLOSE_SECONDS = 1.0    # the notification withdrawn after the alarm ends
NOTIFY_SECONDS = 5     # the notification sent after the event that calls for it
QUIET_SECONDS = 2.5    # watched for what must not come
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_window_manager(processes, env, work):
    """openbox on the test's X server, ready once it names itself on the root window."""
    processes.start(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(work, "openbox.log"), "wb"))

    def ready():
        said = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                              text=True, timeout=5).stdout
        return "window id" in said

    poll(ready, 15, "openbox did not start (apt-get install openbox)")


def start_notifications(processes, env, work):
    return start_mock(processes, env["DBUS_SESSION_BUS_ADDRESS"], NOTIFICATIONS[0],
                      ["--template", "notification_daemon"], os.path.join(work, "notifications.log"), env)


def start_desktop(work, processes, with_notifications):
    env = private_environment(work)
    env["DISPLAY"] = start_x_server(processes, work)
    env["LANG"] = "C.UTF-8"  # xprop prints window names as they are
    start_window_manager(processes, env, work)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, work)
    # logind's locks on a system bus of the test's own: the alarm has no
    # trouble of its own to tell, and none of the machine's buses is touched.
    env["DBUS_SYSTEM_BUS_ADDRESS"] = start_system_bus(processes, env, work)
    start_mock(processes, env["DBUS_SYSTEM_BUS_ADDRESS"], LOGIND[0], ["--template", "logind"],
               os.path.join(work, "logind.log"), env)
    start_accessibility_bus(processes, env, work)
    start_mock(processes, env["DBUS_SESSION_BUS_ADDRESS"], PORTAL[0],
               ["--template", os.path.join(TESTS, "e2e", "portal_inhibit_mock.py")],
               os.path.join(work, "portal.log"), env)
    if with_notifications:
        start_notifications(processes, env, work)
    start_sound_server(processes, env, work)
    return env


class Desk:
    """The program's windows as X and the window manager see them, and the
    notification service's view of the program."""

    def __init__(self, env, program, session, log):
        self.env = env
        self.log = log
        self.program = program
        self.session = session

    def x(self, *arguments):
        return subprocess.run(arguments, env=self.env, capture_output=True, text=True, timeout=5).stdout.strip()

    def active_window(self):
        said = self.x("xdotool", "getactivewindow")
        return int(said) if said.isdigit() else None

    def window_named(self, title):
        for found in self.x("xdotool", "search", "--pid", str(self.program.pid)).split():
            if f'= "{title}"' in self.x("xprop", "-id", found, "-notype", "_NET_WM_NAME"):
                return int(found)
        return None

    def calls(self, method):
        """The arguments of each call of `method` the service took, unpacked."""
        if not self.session.has_owner(NOTIFICATIONS[0]):
            return []
        return [[unpack(argument) for argument in arguments]
                for when, arguments in self.session.method_calls(NOTIFICATIONS[0], NOTIFICATIONS[1], method)]

    def call_times(self, method):
        """The real times of the calls of `method`, from the service's log: the
        mock's own record keeps whole seconds only."""
        with open(self.log, encoding="utf-8") as log:
            return [float(line.split()[0]) for line in log if re.match(rf"^[0-9.]+ {method}\b", line)]

    def emit(self, name, signature, arguments):
        self.session.call(NOTIFICATIONS[0], NOTIFICATIONS[1], "org.freedesktop.DBus.Mock", "EmitSignal", "(sssav)",
                          (NOTIFICATIONS[2], name, signature, [variant(signature[index], value)
                                                               for index, value in enumerate(arguments)]))


def variant(kind, value):
    from gi.repository import GLib

    return GLib.Variant(kind, value)


def unpack(value):
    """A D-Bus value as Python sees it; a hint's byte stays a number."""
    if hasattr(value, "unpack"):
        return value.unpack()
    if isinstance(value, dict):
        return {key: unpack(item) for key, item in value.items()}
    if isinstance(value, list):
        return [unpack(item) for item in value]
    return value


def check_notify(arguments, replaces):
    """One Notify call: the program's name and icon, critical and resident,
    never expiring, in Japanese, with the default action to open it."""
    app_name, replaces_id, icon, summary, body, actions, hints, timeout = arguments
    check(app_name == MAIN_TITLE, f"Notify names the program '{app_name}', not '{MAIN_TITLE}'")
    check(replaces_id == replaces, f"Notify replaces {replaces_id}, expected {replaces}")
    check(icon == DESKTOP_ENTRY, f"Notify's icon is '{icon}', not the desktop entry's '{DESKTOP_ENTRY}'")
    check(summary.startswith(SUMMARY), f"Notify's summary is '{summary}', expected it to begin '{SUMMARY}'")
    check(body, "Notify's body is empty: it must say what ends the alarm")
    check(actions[0::2] == ["default"] and actions[1], f"Notify's actions are {actions}, expected one 'default'")
    check(int(hints.get("urgency", -1)) == 2, f"Notify's urgency hint is {hints.get('urgency')}, not critical (2)")
    check(hints.get("resident") is True, f"Notify's resident hint is {hints.get('resident')}")
    check(hints.get("desktop-entry") == DESKTOP_ENTRY, f"Notify's desktop-entry hint is {hints.get('desktop-entry')}")
    check(timeout == 0, f"Notify's expire_timeout is {timeout}, not 0 (never)")
    return summary, body


def ring(program, work, processes, logs, with_notifications, env_change=None):
    env = start_desktop(work, processes, with_notifications)
    env.update(env_change or {})
    clock = FakeClock(work)
    app, running, accessible, session = start_armed(program, work, processes, logs, env, clock)
    desk = Desk(env, app, session, os.path.join(work, "notifications.log"))
    check(not desk.calls("Notify"), f"armed, not ringing, the program notified: {desk.calls('Notify')}")

    clock.set(ALARM - 2)
    challenge = poll(lambda: running() and window(accessible, CHALLENGE_TITLE), 10, "the alarm did not ring at 07:00")
    return env, clock, app, running, accessible, desk, challenge


def end_by_typing(challenge, running, accessible):
    """Types the shown sentence into the input box; returns the real time it was typed."""
    import pyatspi

    input_box = find(challenge, pyatspi.ROLE_TEXT, "文章の入力欄")
    description = poll(lambda: input_box.description if input_box.description != SENTENCE_PROMPT else None, 5,
                       "the challenge window's input box names no sentence to type")
    typed = time.time()
    check(input_box.queryEditableText().setTextContents(description[len(SENTENCE_PROMPT):]),
          "the input box refused the sentence")
    poll(lambda: running() and window(accessible, CHALLENGE_TITLE) is None, 10,
         "typing the sentence into the challenge window did not end the alarm")
    return typed


def check_withdrawn_after(desk, typed, notification_id):
    closes = poll(lambda: desk.calls("CloseNotification"), 5, "the ended alarm's notification was not withdrawn")
    check(closes == [[notification_id]], f"CloseNotification was called with {closes}, expected [{notification_id}]")
    took = desk.call_times("CloseNotification")[0] - typed
    print(f"notification_test: withdrawn {took * 1000:.0f} ms after the sentence was typed", flush=True)
    check(took <= CLOSE_SECONDS, f"the notification was withdrawn {took:.2f} s after the alarm ended")


def with_service(program, work, processes, logs):
    import pyatspi

    env, clock, app, running, accessible, desk, challenge = ring(program, work, processes, logs, True)
    sent = poll(lambda: running() and desk.calls("Notify"), NOTIFY_SECONDS, "the ringing alarm sent no notification")
    summary, body = check_notify(sent[0], 0)
    check(summary == SUMMARY and body == TYPE_THE_SENTENCE, f"the notification says '{summary}' / '{body}'")
    time.sleep(QUIET_SECONDS)  # ringing seconds pass: still one notification
    check(len(desk.calls("Notify")) == 1, f"ringing sent {len(desk.calls('Notify'))} notifications, not one")
    notification_id = 1  # the mock's first

    # The snooze: Backspace in the empty box, typed into the challenge window.
    challenge_window = poll(lambda: desk.window_named(CHALLENGE_TITLE), 5, "X knows no challenge window")
    poll(lambda: desk.active_window() == challenge_window, 5, "the ringing challenge window is not active")
    desk.x("xdotool", "key", "--clearmodifiers", "BackSpace")
    snoozed = poll(lambda: running() and len(desk.calls("Notify")) >= 2 and desk.calls("Notify")[1],
                   NOTIFY_SECONDS, "the snooze did not replace the notification")
    summary, body = check_notify(snoozed, notification_id)
    check("スヌーズ" in summary, f"the snoozed alarm's notification says '{summary}'")
    # The snooze ends at 07:03: the notice is replaced again, ringing.
    clock.set(ALARM + 3 * 60 - 1)
    resumed = poll(lambda: running() and len(desk.calls("Notify")) >= 3 and desk.calls("Notify")[2],
                   NOTIFY_SECONDS, "the end of the snooze did not replace the notification")
    check(check_notify(resumed, notification_id) == (SUMMARY, TYPE_THE_SENTENCE),
          f"after the snooze the notification says {resumed[3:5]}")

    # Another window takes the keyboard; the notification's default action gives it back.
    processes.start(["xmessage", "-name", "other", "another window"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    other_window = poll(lambda: desk.x("xdotool", "search", "--onlyvisible", "--classname", "^other$").split(), 5,
                        "xmessage showed no window")[-1]
    desk.x("xdotool", "windowactivate", "--sync", other_window)
    poll(lambda: desk.active_window() == int(other_window), 5, "the other window did not become active")
    time.sleep(1.5)  # a ringing tick passes: the alarm does not take the keyboard back by itself
    check(desk.active_window() == int(other_window), "the challenge window took the keyboard back by itself")
    desk.emit("ActivationToken", "us", (notification_id, "token-from-the-service"))
    desk.emit("ActionInvoked", "us", (notification_id, "default"))
    poll(lambda: desk.active_window() == challenge_window, 5,
         "the notification's default action did not bring the challenge window to the front")
    input_box = find(challenge, pyatspi.ROLE_TEXT, "文章の入力欄")
    poll(lambda: pyatspi.STATE_FOCUSED in states(input_box), 5, "the challenge window's input box has no keyboard")
    print("notification_test: the default action brought the challenge window back with the keyboard", flush=True)

    typed = end_by_typing(challenge, running, accessible)
    check_withdrawn_after(desk, typed, notification_id)
    check(len(desk.calls("Notify")) == 3, f"{len(desk.calls('Notify'))} Notify calls in all, expected 3")
    code = processes.stop(app, signal.SIGTERM, 15)
    check(code == 0, f"the program ended with status {code} on SIGTERM")


def late_service(program, work, processes, logs):
    env, clock, app, running, accessible, desk, challenge = ring(program, work, processes, logs, False)
    said_before = open(os.path.join(work, "program.stderr"), encoding="utf-8", errors="replace").read()
    deadline = time.monotonic() + QUIET_SECONDS
    while time.monotonic() < deadline:
        running()
        check(window(accessible, NOTICE_TITLE) is None,
              "with no notification service the program showed its notice window")
        time.sleep(0.1)
    said = open(os.path.join(work, "program.stderr"), encoding="utf-8", errors="replace").read()
    check(said == said_before and "otification" not in said,
          f"with no notification service the program said: {said[len(said_before):]!r}")
    check(window(accessible, CHALLENGE_TITLE), "the challenge window went while no service was there")

    started = time.time()
    service = start_notifications(processes, env, work)
    sent = poll(lambda: running() and desk.calls("Notify"), NOTIFY_SECONDS,
                "the notification service started mid-ring and got no notification")
    check(len(sent) == 1, f"the service that started got {len(sent)} notifications, not one")
    check_notify(sent[0], 0)
    print(f"notification_test: notified {(desk.call_times('Notify')[0] - started) * 1000:.0f} ms after the "
          "service was started", flush=True)

    # The service restarts, forgetting what it showed: the new one is told afresh.
    processes.stop(service)
    start_notifications(processes, env, work)
    sent = poll(lambda: running() and desk.calls("Notify"), NOTIFY_SECONDS,
                "the restarted notification service got no notification")
    check(len(sent) == 1, f"the restarted service got {len(sent)} notifications, not one")
    check_notify(sent[0], 0)

    typed = end_by_typing(challenge, running, accessible)
    check_withdrawn_after(desk, typed, 1)
    code = processes.stop(app, signal.SIGTERM, 15)
    check(code == 0, f"the program ended with status {code} on SIGTERM")


def ended_while_ringing(program, work, processes, logs):
    # A sanitized build's leak scan at exit is the sanitizer's time, not the program's.
    no_leak_scan = {"ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))}
    env, clock, app, running, accessible, desk, challenge = ring(program, work, processes, logs, True, no_leak_scan)
    poll(lambda: running() and desk.calls("Notify"), NOTIFY_SECONDS, "the ringing alarm sent no notification")
    took = ended_on_sigterm(app)
    closes = desk.calls("CloseNotification")
    check(closes == [[1]], f"the program ended while ringing and CloseNotification was called with {closes}")
    print(f"notification_test: ended {took * 1000:.0f} ms after SIGTERM, the notification withdrawn", flush=True)


def main():
    parts = {"with-service": with_service, "late-service": late_service, "ended-while-ringing": ended_while_ringing}
    if len(sys.argv) != 3 or sys.argv[2] not in parts:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    part = parts[sys.argv[2]]
    return run_bounded("notification_test", WHOLE_TEST_SECONDS,
                       lambda work, processes, logs: part(program, work, processes, logs),
                       log_names=[("The notification service took", "notifications.log"),
                                  ("The session bus said", "session-bus.log"), ("openbox said", "openbox.log")])


if __name__ == "__main__":
    sys.exit(main())
