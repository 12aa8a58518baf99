#!/usr/bin/python3
"""The night, as a user lives it, end to end.

The real program starts at 23:00 on a virtual X server, with a system bus
whose logind is python3-dbusmock's, and a session bus with a mocked desktop
portal and screen saver service. The alarm is set to 07:00 and started
through AT-SPI, as a screen reader user would. Summer time begins half a
minute later, the local time stepping an hour ahead. Then the machine
"sleeps": the program's wall clock jumps to 06:59:20 the next morning while
its monotonic clock goes on, as a suspend and resume look from inside. Over
the night the test checks:

- at 23:00, armed: a timer that wakes the machine is set for 06:59:00 (in
  the program, or in its helper where the program may not), logind holds the
  program's "sleep" block lock, the portal was asked to inhibit suspend only
  (flags 4, not idle 8), and the lid lock is not held yet;
- summer time begins with the machine awake: the screen saver service is not
  told of user activity, since that is no resume;
- logind restarted in the night (as an upgrade does): the sleep lock is
  taken again from the new one;
- after the jump: logind's "handle-lid-switch" block lock is held within
  5 s, and the screen saver service is told of user activity at the resume,
  before the alarm;
- the challenge window comes at 07:00:00, not before and not a tick late;
- typing the sentence it shows ends the alarm, and every lock is given back
  (logind's files closed, the portal's request closed) and the wake timer too.

Everything the test starts is private to it and stopped at the end; the
whole test is bounded in time.

Usage: night_test.py PROGRAM WAKE_HELPER
"""

import glob
import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from private_desktop import (Bus, FakeClock, accessible_program, check, clock_text, find,  # noqa: E402
                             join_accessibility_bus, poll, press, private_environment, run_bounded, set_alarm_time,
                             start_accessibility_bus, start_mock, start_session_bus, start_system_bus,
                             start_x_server, states, text_of, utc_seconds, walk, window)

WHOLE_TEST_SECONDS = 120

MAIN_TITLE = "メザメルン！"
DIALOG_TITLE = "アラーム設定"
CHALLENGE_TITLE = "おきて！"
SENTENCE_PROMPT = "次の文章を入力してください："

# The program's zone: UTC until summer time begins, 30 s into the evening
# (23:00:30 is then 00:00:30), and an hour ahead of UTC after it.
ZONE = "XST0XDT,J14/23:00:30,J300"
# The night, as seconds since the epoch.
EVENING = utc_seconds(2031, 1, 14, 23, 0, 0)
SUMMER_TIME = EVENING + 30
ALARM = utc_seconds(2031, 1, 15, 6, 0, 0)  # 07:00 of summer time
ALARM_HOUR, ALARM_MINUTE = 7, 0
RESUME = ALARM - 40  # 06:59:20 local: within the minute before the alarm, the machine woken for it

# How long each thing may take, in seconds of the real clock.
LOCK_SECONDS = 5          # a lock taken or given back after the event that asks for it
RESUME_NOTICE_SECONDS = 5  # the screen saver told after the resume
QUIET_SECONDS = 3         # watched after summer time began, for a notice that is not due
TICK_SECONDS = 1.5        # the one-second tick, and the window's way to the accessibility bus

LOGIND = ("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager")
PORTAL = ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop")
SCREEN_SAVER = ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver")


class Night:
    """The mocks' view of the program's locks, and what the test saw when."""

    def __init__(self, system_bus, session_bus, clock, screen_saver_log):
        self.system_bus = system_bus
        self.session_bus = session_bus
        self.clock = clock
        self.screen_saver_log = screen_saver_log

    def logind_locks(self):
        """(what, who, mode) of each lock whose file the program still holds open."""
        held = self.system_bus.call(*LOGIND, "ListInhibitors", reply="(a(ssssuu))")[0]
        return sorted((what, who, mode) for what, who, why, mode, uid, pid in held)

    def logind_asked(self):
        """(what, mode) of each Inhibit call logind took."""
        calls = self.system_bus.method_calls(LOGIND[0], LOGIND[1], "Inhibit")
        return [(str(arguments[0]), str(arguments[3])) for when, arguments in calls]

    def portal_requests(self):
        """(path, flags, closed) of each Inhibit the portal took."""
        return self.session_bus.call(*PORTAL, "org.freedesktop.DBus.Mock", "GetRequests", reply="(a(oub))")[0]

    def user_activity(self):
        """The real times of the SimulateUserActivity calls the screen saver service took."""
        with open(self.screen_saver_log, encoding="utf-8") as log:
            return [float(line.split()[0]) for line in log if re.match(r"^[0-9.]+ SimulateUserActivity\b", line)]

    def moment(self):
        """Now, as the program's clock and the real one read it, for messages."""
        real = time.time()
        return f"at fake {clock_text(self.clock.at(real))} (real {clock_text(real)})"


def wake_timers(pid, clock):
    """When, in the fake clock, each armed timer that wakes a suspended
    machine (CLOCK_REALTIME_ALARM, clock 8) goes off, of those the program
    or a helper it started holds."""
    owners = [pid]
    for children_file in glob.glob(f"/proc/{pid}/task/*/children"):
        with open(children_file) as listed:
            owners += [int(child) for child in listed.read().split()]
    expiries = []
    for owner in owners:
        for info in glob.glob(f"/proc/{owner}/fdinfo/*"):
            try:
                with open(info) as described:
                    fields = dict(line.split(":", 1) for line in described.read().splitlines() if ":" in line)
            except OSError:
                continue  # closed meanwhile
            if fields.get("clockid", "").strip() != "8":
                continue
            seconds, nanoseconds = (int(part) for part in fields["it_value"].strip(" ()").split(","))
            if seconds or nanoseconds:
                expiries.append(clock.now() + seconds + nanoseconds / 1e9)
    return expiries


def has_lock(locks, what):
    return any(lock[0] == what and lock[2] == "block" and lock[1] == MAIN_TITLE for lock in locks)


def start_desktop(work, processes):
    """Xvfb, the session, accessibility and system buses, and the mocks; returns
    the environment that leads to them, and the logind mock's restart."""
    env = private_environment(work)
    env["DISPLAY"] = start_x_server(processes, work)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, work)
    env["DBUS_SYSTEM_BUS_ADDRESS"] = start_system_bus(processes, env, work)
    start_accessibility_bus(processes, env, work)

    session = env["DBUS_SESSION_BUS_ADDRESS"]
    start_mock(processes, session, PORTAL[0],
               ["--template", os.path.join(os.path.dirname(os.path.abspath(__file__)), "portal_inhibit_mock.py")],
               os.path.join(work, "portal.log"), env)
    start_mock(processes, session, SCREEN_SAVER[0], ["--session", *SCREEN_SAVER],
               os.path.join(work, "screen-saver.log"), env)
    Bus(session).call(SCREEN_SAVER[0], SCREEN_SAVER[1], "org.freedesktop.DBus.Mock", "AddMethod", "(sssss)",
                      (SCREEN_SAVER[2], "SimulateUserActivity", "", "", ""))

    def start_logind():
        return start_mock(processes, env["DBUS_SYSTEM_BUS_ADDRESS"], LOGIND[0], ["--template", "logind"],
                          os.path.join(work, "logind.log"), env)

    return env, start_logind


def start_program(program, work, processes, env, clock):
    program_env = dict(env)
    program_env.update(clock.environment())
    program_env.update(
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", TZ=ZONE,
        # A sanitized build's runtime cannot come first when the fake clock is preloaded.
        ASAN_OPTIONS=":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"])))
    clock.set(EVENING)
    return processes.start([program], env=program_env, cwd=work, stdout=subprocess.DEVNULL,
                           stderr=open(os.path.join(work, "program.stderr"), "wb"))


def arm_alarm(running):
    """Sets 07:00 AM in the alarm time dialog and starts the alarm, through AT-SPI."""
    import pyatspi

    accessible = accessible_program(running, ("mezamerun", MAIN_TITLE))
    main = poll(lambda: running() and window(accessible, MAIN_TITLE), 15, "the main window did not show")
    shown_time = find(main, pyatspi.ROLE_TEXT, "設定した起床時間")

    press(main, "時間を設定します")
    dialog = poll(lambda: running() and window(accessible, DIALOG_TITLE), 10,
                  "pressing 時間を設定します did not open the alarm time dialog")
    check(pyatspi.STATE_CHECKED in states(find(dialog, pyatspi.ROLE_RADIO_BUTTON, "AM")), "AM is not chosen")
    set_alarm_time(dialog, ALARM_HOUR, ALARM_MINUTE)
    wanted = "%02d:%02d" % (ALARM_HOUR, ALARM_MINUTE)
    poll(lambda: running() and wanted in text_of(shown_time), 10,
         lambda: f"after 設定します the main window does not show the alarm time {wanted}: "
         f"'{text_of(shown_time)}'")
    poll(lambda: window(accessible, DIALOG_TITLE) is None, 10, "the alarm time dialog did not close")
    press(main, "起動します")
    return accessible


def release_alarm(challenge, running, accessible):
    """Types the sentence the challenge window shows into its input box, as the user does."""
    import pyatspi

    input_box = find(challenge, pyatspi.ROLE_TEXT, "文章の入力欄")
    description = poll(lambda: input_box.description if input_box.description != SENTENCE_PROMPT else None, 5,
                       "the challenge window's input box names no sentence to type")
    check(description.startswith(SENTENCE_PROMPT), f"the input box's description is '{description}'")
    sentence = description[len(SENTENCE_PROMPT):]
    labels = [node.name for node in walk(challenge) if node.getRole() == pyatspi.ROLE_LABEL]
    check(sentence in labels, f"the input box names '{sentence}', but the window shows {labels}")
    check(input_box.queryEditableText().setTextContents(sentence), "the input box refused the sentence")
    poll(lambda: running() and window(accessible, CHALLENGE_TITLE) is None, 10,
         "typing the sentence into the challenge window did not end the alarm")
    return sentence


def night(program, work, processes, logs):
    env, start_logind = start_desktop(work, processes)
    logind = start_logind()
    clock = FakeClock(work)
    app = start_program(program, work, processes, env, clock)
    logs.append(("The program said on standard error", os.path.join(work, "program.stderr")))
    print(f"the program started at fake {clock_text(EVENING)} (real {clock_text(time.time())})", flush=True)
    state = Night(Bus(env["DBUS_SYSTEM_BUS_ADDRESS"]), Bus(env["DBUS_SESSION_BUS_ADDRESS"]), clock,
                  os.path.join(work, "screen-saver.log"))

    def running():
        check(app.poll() is None, f"the program ended with status {app.returncode} {state.moment()}")
        return True

    join_accessibility_bus(env)
    accessible = arm_alarm(running)
    armed = clock.now()

    # 23:00, armed: the sleep lock and the portal's suspend inhibition, no lid lock.
    poll(lambda: running() and has_lock(state.logind_locks(), "sleep"), LOCK_SECONDS,
         lambda: f"armed at fake {clock_text(armed)}, logind holds no 'sleep' block lock from {MAIN_TITLE}: "
         f"it holds {state.logind_locks()}, was asked {state.logind_asked()}")
    poll(lambda: any(not closed for path, flags, closed in state.portal_requests()), LOCK_SECONDS,
         lambda: f"armed at fake {clock_text(armed)}, the portal holds no inhibition: "
         f"requests {state.portal_requests()}")
    flags = [flags for path, flags, closed in state.portal_requests()]
    check(flags == [4], f"the portal was asked Inhibit with flags {flags}, expected exactly one call with 4 "
                        "(suspend only; 8 would keep the screen from blanking all night)")
    wake = ALARM - 60
    timers = poll(lambda: running() and wake_timers(app.pid, clock), LOCK_SECONDS,
                  lambda: f"armed at fake {clock_text(armed)}, neither the program nor its helper holds a timer "
                  f"to wake the machine {state.moment()}")
    check(len(timers) == 1 and abs(timers[0] - wake) < 0.1,
          f"armed at fake {clock_text(armed)}, the wake timers go off at fake {[clock_text(t) for t in timers]}, "
          f"expected one at {clock_text(wake)}, a minute before the alarm")
    # A lid lock taken now would come with the next ticks: watch two of them.
    while clock.now() < armed + 2.2:
        running()
        check(not has_lock(state.logind_locks(), "handle-lid-switch")
              and ("handle-lid-switch", "block") not in state.logind_asked(),
              f"armed at fake {clock_text(armed)}, 8 hours before the alarm, the lid lock was taken "
              f"{state.moment()}: logind holds {state.logind_locks()}")
        time.sleep(0.05)
    print(f"armed for 07:00 at fake {clock_text(armed)}: the wake timer set for {clock_text(timers[0])}, "
          f"logind's sleep lock and the portal's suspend inhibition held, no lid lock {state.moment()}", flush=True)

    # Summer time begins, the machine awake: no resume, so the screen saver
    # service is told nothing. Moved on to just before it (less than 30 s
    # from the evening, too little for a resume of its own), or back, if
    # arming took that long, for it to begin again.
    clock.set(SUMMER_TIME - 2)
    stepped = time.time()
    while clock.now() < SUMMER_TIME + QUIET_SECONDS:
        running()
        time.sleep(0.05)
    told = [clock.at(when) for when in state.user_activity() if when >= stepped]
    check(not told, f"summer time began at fake {clock_text(SUMMER_TIME)} with the machine awake, and the screen "
                    f"saver service was told of user activity at fake {[clock_text(when) for when in told]}")
    print(f"summer time began at fake {clock_text(SUMMER_TIME)}: the screen saver service told nothing "
          f"{state.moment()}", flush=True)

    # An upgrade in the night restarts logind, which forgets the lock: it is taken again from the new one.
    processes.stop(logind)
    logind = start_logind()
    restarted = state.moment()
    poll(lambda: running() and has_lock(state.logind_locks(), "sleep"), LOCK_SECONDS,
         lambda: f"logind restarted {restarted}, the new one holds no 'sleep' block lock {state.moment()}: "
         f"it holds {state.logind_locks()}, was asked {state.logind_asked()}")
    print(f"logind restarted {restarted}: the sleep lock taken again {state.moment()}", flush=True)

    # The machine sleeps; it is woken in the minute before the alarm.
    clock.set(RESUME)
    resumed = time.time()

    poll(lambda: running() and has_lock(state.logind_locks(), "handle-lid-switch"), LOCK_SECONDS,
         lambda: f"resumed at fake {clock_text(RESUME)}, 20 s after the wake moment: logind holds no "
         f"'handle-lid-switch' block lock, {state.moment()}: it holds {state.logind_locks()}, "
         f"was asked {state.logind_asked()}")
    print(f"resumed at fake {clock_text(RESUME)} (real {clock_text(resumed)}): the lid lock held "
          f"{state.moment()}", flush=True)
    check(has_lock(state.logind_locks(), "sleep"), f"after the resume the sleep lock is gone: {state.logind_locks()}")
    check(any(not closed for path, flags, closed in state.portal_requests()),
          f"after the resume the portal's inhibition is closed: {state.portal_requests()}")

    # The alarm rings at 07:00:00: the challenge window comes, and not before.
    # It came after the last look that missed it began, and before the look that found it ended.
    absent_since = clock.now()
    deadline = ALARM + TICK_SECONDS
    while True:
        running()
        looking = clock.now()
        challenge = window(accessible, CHALLENGE_TITLE)
        seen = clock.now()
        if challenge:
            break
        check(seen < deadline, f"the alarm set to 07:00 did not ring: no challenge window by fake "
                               f"{clock_text(seen)} (real {clock_text(time.time())}); the jump to fake "
                               f"{clock_text(RESUME)} was at real {clock_text(resumed)}")
        absent_since = looking
        time.sleep(0.02)
    rang = (f"between fake {clock_text(absent_since)} and {clock_text(seen)} "
            f"(real {clock_text(seen - clock.offset)})")
    check(seen >= ALARM, f"the alarm set to 07:00 rang early: the challenge window came {rang}")
    print(f"the challenge window came {rang}", flush=True)

    sentence = release_alarm(challenge, running, accessible)
    released = state.moment()
    poll(lambda: running() and not state.logind_locks()
         and all(closed for path, flags, closed in state.portal_requests()), LOCK_SECONDS,
         lambda: f"released {released}, the locks were not all given back {state.moment()}: logind holds "
         f"{state.logind_locks()}, the portal's requests (path, flags, closed) are {state.portal_requests()}")
    poll(lambda: running() and not wake_timers(app.pid, clock), LOCK_SECONDS,
         lambda: f"released {released}, a wake timer is still held {state.moment()}: it goes off at fake "
         f"{[clock_text(t) for t in wake_timers(app.pid, clock)]}")
    print(f"the sentence '{sentence}' typed {released} ended the alarm; every lock and the wake timer were "
          f"given back {state.moment()}", flush=True)

    # Told at the resume, before the alarm: the screen is lit for the user
    # to see it ringing; the calls while it rings are the alarm's own.
    activity = [clock.at(when) for when in state.user_activity() if when >= resumed]
    at_resume = [when for when in activity if when < ALARM]
    check(at_resume and at_resume[0] <= RESUME + RESUME_NOTICE_SECONDS,
          f"the screen saver service was not told SimulateUserActivity within {RESUME_NOTICE_SECONDS} s of the "
          f"resume at fake {clock_text(RESUME)} (real {clock_text(resumed)}): after it, calls came at fake "
          f"{[clock_text(when) for when in activity[:5]]}")
    print(f"the screen saver service was told of user activity at fake {clock_text(at_resume[0])}", flush=True)

    code = processes.stop(app, signal.SIGTERM, 15)
    check(code == 0, f"the program ended with status {code} on SIGTERM")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, helper = (os.path.abspath(path) for path in sys.argv[1:])
    # The program looks for its helper beside itself.
    if not os.access(os.path.join(os.path.dirname(program), os.path.basename(helper)), os.X_OK):
        print(f"night_test: FAILED: the wake helper {helper} is not beside {program}", file=sys.stderr)
        return 1
    return run_bounded("night_test", WHOLE_TEST_SECONDS, lambda work, processes, logs: night(
        program, work, processes, logs), log_names=[
        ("The X server said", "xvfb.log"), ("The session bus said", "session-bus.log"),
        ("The system bus said", "system-bus.log"), ("The accessibility bus said", "accessibility-bus.log"),
        ("logind's mock took", "logind.log"), ("The portal's mock took", "portal.log"),
        ("The screen saver's mock took", "screen-saver.log")],
        # The test's own questions to the mocks.
        noise=r"^[0-9.]+ (ListInhibitors|GetRequests|GetMethodCalls)\b")


if __name__ == "__main__":
    sys.exit(main())
