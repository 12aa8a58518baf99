#!/usr/bin/python3
"""The end of the program on a bad night, end to end.

The real program rings on a virtual X server while everything it talks to
hangs at once: the sound server that played its beeps and raised the
output is stopped (SIGSTOP) with the user's level still to be put back,
the system bus accepts a connection and never answers, the desktop portal
that holds its keep-awake lock is stopped before the lock is given back,
and the screen saver service it tells of activity at each ringing second
takes every call and answers none. Then the user's session ends it with
SIGTERM. It must end within a second, with exit code 0: each of those
waits is bounded, and they run side by side, not one after another.

Usage: exit_test.py PROGRAM
"""

import os
import signal
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from night_test import ALARM, CHALLENGE_TITLE, PORTAL, SCREEN_SAVER, arm_alarm, start_program  # noqa: E402
from private_desktop import (Bus, FakeClock, check, end_by_sigterm, join_accessibility_bus, poll,  # noqa: E402
                             private_environment, run_on_program, start_accessibility_bus, start_mock,
                             start_session_bus, start_x_server, window)

WHOLE_TEST_SECONDS = 120
# The README's promise: the program ends within a second of SIGTERM.
END_SECONDS = 1.0

SINK = "alarm_output"
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def hung_bus(work):
    """A bus socket that takes connections and never reads nor answers:
    the kernel completes each connect() from its backlog."""
    path = os.path.join(work, "hung_system_bus")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(64)
    return listener, "unix:path=" + path


def pactl(env, *arguments):
    return subprocess.run(["pactl", *arguments], env=env, capture_output=True, text=True, timeout=5)


def start_sound_server(processes, env, work):
    """A private PulseAudio server with one output, muted at 5 % by the user."""
    server = processes.start(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr",
         "-L", f"module-null-sink sink_name={SINK}", "-L", "module-native-protocol-unix auth-anonymous=1"],
        env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "pulseaudio.log"), "wb"))
    poll(lambda: server.poll() is None and pactl(env, "info").returncode == 0, 15,
         "the private sound server did not answer (apt-get install pulseaudio pulseaudio-utils)")
    check(pactl(env, "set-sink-mute", SINK, "1").returncode == 0, "the output could not be muted")
    check(pactl(env, "set-sink-volume", SINK, "5%").returncode == 0, "the output could not be turned down")
    return server


def output_muted(env):
    return pactl(env, "get-sink-mute", SINK).stdout.strip().endswith("yes")


def start_desktop(work, processes):
    env = private_environment(work)
    env["DISPLAY"] = start_x_server(processes, work)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, work)
    start_accessibility_bus(processes, env, work)
    session = env["DBUS_SESSION_BUS_ADDRESS"]
    portal = start_mock(processes, session, PORTAL[0],
                        ["--template", os.path.join(TESTS, "e2e", "portal_inhibit_mock.py")],
                        os.path.join(work, "portal.log"), env)
    start_mock(processes, session, SCREEN_SAVER[0],
               ["--template", os.path.join(TESTS, "power", "silent_screen_saver.py")],
               os.path.join(work, "screen-saver.log"), env)
    server = start_sound_server(processes, env, work)
    return env, portal, server


def start_armed(program, work, processes, logs, env, clock):
    """Starts the program on the desktop in `env` and arms it for 07:00
    through AT-SPI; returns it, a check that it runs, its accessible node and
    the test's connection to the session bus, once the portal keeps the
    machine awake for it."""
    running_program = start_program(program, work, processes, env, clock)
    logs.append(("The program said", os.path.join(work, "program.stderr")))

    def running():
        check(running_program.poll() is None, f"the program ended with status {running_program.returncode}")
        return True

    join_accessibility_bus(env)
    accessible = arm_alarm(running)
    session = Bus(env["DBUS_SESSION_BUS_ADDRESS"])
    poll(lambda: running() and session.call(*PORTAL, "org.freedesktop.DBus.Mock", "GetRequests",
                                            reply="(a(oub))")[0],
         10, "arming did not ask the portal to keep the machine awake")
    return running_program, running, accessible, session


def ended_within_bound(program, work, processes, logs):
    listener, system_bus = hung_bus(work)
    env, portal, server = start_desktop(work, processes)
    env["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus
    # A sanitized build's leak scan at exit is the sanitizer's time, not the
    # program's: the other tests look for leaks.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    clock = FakeClock(work)
    running_program, running, accessible, session = start_armed(program, work, processes, logs, env, clock)

    clock.set(ALARM - 2)
    poll(lambda: running() and window(accessible, CHALLENGE_TITLE), 10, "the alarm did not ring at 07:00")
    poll(lambda: running() and not output_muted(env), 10, "the ringing alarm did not unmute the output")
    poll(lambda: running() and session.method_calls(SCREEN_SAVER[0], SCREEN_SAVER[1], "SimulateUserActivity"), 10,
         "the ringing alarm did not tell the screen saver of activity")
    session.close()

    # Everything hangs at once, with the level still to be put back and a
    # call to the screen saver unanswered.
    os.kill(server.pid, signal.SIGSTOP)
    os.kill(portal.pid, signal.SIGSTOP)
    time.sleep(0.2)  # a beep or two meet the stopped server
    running()

    took = ended_on_sigterm(running_program)
    print(f"exit_test: the program ended {took * 1000:.0f} ms after SIGTERM")
    listener.close()


def ended_on_sigterm(running_program):
    """Sends SIGTERM and checks that the program ends with status 0 within
    END_SECONDS; returns how long it took."""
    status, took = end_by_sigterm(running_program)
    check(status is not None, "the program did not end within 10 s of SIGTERM")
    check(status == 0, f"the program ended with status {status}")
    check(took <= END_SECONDS, f"the program took {took * 1000:.0f} ms to end, more than {END_SECONDS * 1000:.0f}")
    return took


def main():
    return run_on_program("exit_test", __doc__, WHOLE_TEST_SECONDS, ended_within_bound,
                          log_names=[("The X server said", "xvfb.log"), ("The session bus said", "session-bus.log"),
                                  ("The portal's mock took", "portal.log"),
                                  ("The screen saver's mock took", "screen-saver.log")])


if __name__ == "__main__":
    sys.exit(main())
