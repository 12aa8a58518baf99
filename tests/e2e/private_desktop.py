"""A desktop of the test's own, for end-to-end tests of the real program.

Everything here is started in a process group of its own, bounded in time,
and stopped by Processes.stop_all(): a virtual X server, a session bus, a
system bus, the accessibility bus, python3-dbusmock services on those buses,
and a fake wall clock (libfaketime) that the test moves while the monotonic
clock goes on, as a suspend and resume look from inside the program. The
AT-SPI helpers walk and operate the program's windows as a screen reader does.

Runs on Debian's own Python (/usr/bin/python3), which holds gi, pyatspi and
dbusmock.
"""

import calendar
import glob
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback


class Failure(Exception):
    pass


class OutOfTime(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(condition, seconds, what, interval=0.05):
    """Returns condition()'s first true value within `seconds`, else fails
    with `what`: a text, or a function that tells what was seen at the end."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what() if callable(what) else what} (waited {seconds:.0f} s)")
        time.sleep(interval)


class Processes:
    """Every process the test starts, each in a process group of its own so
    that what it starts in turn goes with it."""

    def __init__(self):
        self.started = []

    def start(self, args, **options):
        process = subprocess.Popen(args, start_new_session=True, **options)
        self.started.append(process)
        return process

    def stop(self, process, how=signal.SIGTERM, seconds=5):
        """Stops the group of `process`; returns its exit status."""
        try:
            os.killpg(process.pid, how)
        except ProcessLookupError:
            pass
        try:
            return process.wait(seconds)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            return process.wait()

    def stop_all(self):
        for process in reversed(self.started):
            self.stop(process)
            # What is left of a group whose leader has ended.
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def run_bounded(name, seconds, body, log_names=(), noise=None):
    """Runs body(work, processes, logs) within `seconds`, in a fresh directory
    that is removed afterwards, and stops every process it started. body adds
    (who, path) pairs of logs to show always to `logs`; `log_names` are (who,
    file) pairs in the directory shown when the test failed; lines matching
    the regular expression `noise` are left out. Returns the exit status."""

    def out_of_time(signum, frame):
        raise OutOfTime(f"the test took more than {seconds} s")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(seconds)
    processes = Processes()
    work = tempfile.mkdtemp(prefix=f"mezamerun-{name}-")
    status = 1
    logs = []
    try:
        body(work, processes, logs)
        status = 0
    except (Failure, OutOfTime) as failure:
        print(f"{name}: FAILED: {failure}", file=sys.stderr)
    except Exception:
        traceback.print_exc()
        print(f"{name}: FAILED: the test itself broke", file=sys.stderr)
    finally:
        signal.alarm(0)
        processes.stop_all()
        if status != 0:
            logs += [(who, os.path.join(work, file)) for who, file in log_names]
        for who, path in logs:
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as said:
                    lines = [line for line in said.read().splitlines() if not (noise and re.search(noise, line))]
                if lines:
                    print(f"{who}:")
                    for line in lines[-60:]:
                        print("  " + line)
        shutil.rmtree(work, ignore_errors=True)
    return status


# ------------------------------------------------------------------ the user's environment


def private_environment(work):
    """The environment of a user of the test's own: a home, configuration and
    runtime directory in `work`, none of the caller's desktop (buses, display,
    sound server, fake clock), and no sound server started behind the test's
    back. The display and buses are added by their starters."""
    home, config, runtime = (os.path.join(work, name) for name in ("home", "config", "runtime"))
    for folder in (home, config, runtime):
        os.mkdir(folder, 0o700)
    client_conf = os.path.join(work, "pulse-client.conf")
    with open(client_conf, "w") as out:
        out.write("autospawn = no\n")
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("DBUS_", "AT_SPI_", "WAYLAND_", "PULSE_", "QT_", "XDG_", "DISPLAY", "FAKETIME",
                                  "LD_PRELOAD"))}
    env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
               XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_STATE_HOME=os.path.join(home, ".local/state"), PULSE_CLIENTCONFIG=client_conf)
    return env


# ------------------------------------------------------------------ X and buses


def start_x_server(processes, work):
    """A fresh Xvfb on a display number it picks itself; returns DISPLAY."""
    read_end, write_end = os.pipe()
    # -noreset: by default the server starts afresh whenever its last client
    # leaves, and drops a client whose connection it has not yet set up. The
    # short looks at the display (the check below, the launcher and AT-SPI
    # reading the root window) would then now and then cost the program its
    # display as it starts. A desktop's server lives as long as the session.
    processes.start(["Xvfb", "-noreset", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp"],
                    pass_fds=[write_end], stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(work, "xvfb.log"), "wb"))
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 15
    while not number.endswith(b"\n"):
        left = deadline - time.monotonic()
        check(left > 0 and select.select([read_end], [], [], left)[0], "Xvfb did not start")
        chunk = os.read(read_end, 16)
        check(chunk, "Xvfb ended before it told its display")
        number += chunk
    os.close(read_end)
    display = ":" + number.decode().strip()
    check(x_server_answers(display, 5), f"Xvfb told the display {display}, but no X server answers there")
    return display


def x_server_answers(display, seconds):
    """Whether the X server at local `display` accepts a client within
    `seconds`: the X11 connection set-up, without authorization, as Xvfb
    takes it from its own machine."""
    number = display.lstrip(":").split(".")[0]
    for address in ("\0/tmp/.X11-unix/X" + number, "/tmp/.X11-unix/X" + number):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.settimeout(seconds)
            try:
                client.connect(address)
                # Little-endian, protocol 11.0, no authorization.
                client.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
                # The first byte of the answer: 1 when the server takes the client.
                return client.recv(1) == b"\x01"
            except OSError:
                continue
    return False


def start_wayland_compositor(processes, env, work):
    """weston on its headless backend, with its socket in the runtime
    directory of `env`, no idle blanking and no on-screen keyboard; returns
    WAYLAND_DISPLAY."""
    name = "mezamerun-test"
    socket_path = os.path.join(env["XDG_RUNTIME_DIR"], name)
    check(shutil.which("weston"), "weston is missing (Debian's weston)")
    config = os.path.join(work, "weston.ini")
    with open(config, "w") as out:
        out.write("[input-method]\npath=\n")
    compositor = processes.start(["weston", f"--config={config}", "--backend=headless-backend.so",
                                  f"--socket={name}", "--idle-time=0"],
                                 env=env, stdout=subprocess.DEVNULL,
                                 stderr=open(os.path.join(work, "weston.log"), "wb"))

    def listening():
        check(compositor.poll() is None, f"weston ended at once with status {compositor.returncode}")
        return os.path.exists(socket_path)

    poll(listening, 15, "weston did not open its socket")
    return name


def run_on_program(name, usage, seconds, body, log_names=()):
    """The main of a test whose one argument is the program's path: runs
    body(program, work, processes, logs) as run_bounded does."""
    if len(sys.argv) != 2:
        print(usage, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    return run_bounded(name, seconds, lambda work, processes, logs: body(program, work, processes, logs),
                       log_names=log_names)


def end_by_sigterm(running_program, seconds=10):
    """Sends SIGTERM; returns the exit status (None when the program did not
    end within `seconds`) and how long it took to end."""
    asked = time.monotonic()
    running_program.send_signal(signal.SIGTERM)
    try:
        status = running_program.wait(seconds)
    except subprocess.TimeoutExpired:
        status = None
    return status, time.monotonic() - asked


def catches_signal(pid, number):
    """Whether process `pid` has a handler of its own for signal `number`:
    until it has, the signal ends it without a word."""
    with open(f"/proc/{pid}/status") as status:
        caught = next(line.split()[1] for line in status if line.startswith("SigCgt:"))
    return bool(int(caught, 16) >> (number - 1) & 1)


# The tests' own bus configuration, shared with the C++ tests: no service of
# the machine's can be started on it in place of a mock (a desktop's real
# portal, say), so the tests run the same on a desktop as on CI.
PRIVATE_BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support",
                                  "private_bus.conf")


def _start_bus(processes, env, work, name, what):
    """A bus of the test's own, listening in `work`; returns its address."""
    address = "unix:path=" + os.path.join(work, name)
    bus = processes.start(["dbus-daemon", "--config-file=" + PRIVATE_BUS_CONFIG, "--address=" + address,
                           "--nofork", "--nopidfile", "--print-address=1"],
                          env=env, stdout=subprocess.PIPE, stderr=open(os.path.join(work, name + ".log"), "wb"))
    check(select.select([bus.stdout], [], [], 15)[0], f"the {what} did not start")
    told = bus.stdout.readline().decode().strip()
    check(told, f"the {what} told no address")
    return told


def start_session_bus(processes, env, work):
    """A private session bus; returns its address."""
    return _start_bus(processes, env, work, "session-bus", "session bus")


def start_system_bus(processes, env, work):
    """A private system bus; returns its address."""
    return _start_bus(processes, env, work, "system-bus", "system bus")


class Bus:
    """The test's own connection to a bus, with a deadline on every call."""

    TIMEOUT_MS = 5000

    def __init__(self, address):
        from gi.repository import Gio

        self.address = address
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def call(self, name, path, interface, method, signature="()", arguments=(), reply=None):
        """The unpacked reply of a method call; `signature` types `arguments`."""
        from gi.repository import Gio, GLib

        result = self.connection.call_sync(name, path, interface, method, GLib.Variant(signature, tuple(arguments)),
                                           GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
                                           self.TIMEOUT_MS, None)
        return result.unpack() if result is not None else None

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         "(s)", (name,), "(b)")[0]

    def method_calls(self, name, path, method):
        """(time, arguments) of each call of `method` a python3-dbusmock object took so far."""
        return self.call(name, path, "org.freedesktop.DBus.Mock", "GetMethodCalls", "(s)", (method,), "(a(tav))")[0]

    def close(self):
        self.connection.close_sync(None)


def bus_name_has_owner(address, name):
    bus = Bus(address)
    try:
        return bus.has_owner(name)
    finally:
        bus.close()


def start_mock(processes, bus_address, name, arguments, log_path, env=None):
    """Runs `python3 -m dbusmock ARGUMENTS` on the bus at `bus_address`, logging
    each call it takes (with its time) to `log_path`, and waits until it owns
    `name`. A template picks its bus by a flag of its own: both lead there."""
    env = dict(env if env is not None else os.environ)
    env.update(DBUS_SYSTEM_BUS_ADDRESS=bus_address, DBUS_SESSION_BUS_ADDRESS=bus_address)
    mock = processes.start(["/usr/bin/python3", "-m", "dbusmock", "-l", log_path] + arguments, env=env,
                           stdout=subprocess.DEVNULL, stderr=open(log_path + ".stderr", "wb"))

    def owned():
        check(mock.poll() is None, f"the mock of {name} ended at once with status {mock.returncode} "
                                   "(apt-get install python3-dbusmock)")
        return bus_name_has_owner(bus_address, name)

    poll(owned, 15, f"the mock of {name} never took its name on the bus")
    return mock


def start_accessibility_bus(processes, env, work):
    launcher = "/usr/libexec/at-spi-bus-launcher"
    check(os.access(launcher, os.X_OK), f"{launcher} is missing (Debian's at-spi2-core)")
    processes.start([launcher, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(work, "accessibility-bus.log"), "wb"))
    # Until the launcher owns its name, no one can find the accessibility
    # bus: the test's session bus starts no services of its own.
    poll(lambda: bus_name_has_owner(env["DBUS_SESSION_BUS_ADDRESS"], "org.a11y.Bus"), 15,
         "the accessibility bus launcher did not take its name on the session bus")


# ------------------------------------------------------------------ the fake clock


def fake_clock_library():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1"))
    check(found, "libfaketime is missing (Debian's faketime)")
    return found[0]


def utc_seconds(year, month, day, hour, minute, second):
    return calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0))


def clock_text(seconds):
    """A wall time in seconds since the epoch, as the test's messages show it."""
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(seconds)) + ("%.3f" % (seconds % 1))[1:]


class FakeClock:
    """The wall clock of a program run with environment(): the real one plus
    an offset that the test sets, read afresh at every call, while the
    monotonic clock (timers, time-outs) stays the real one.

    A rewritten start ("@YYYY-MM-DD hh:mm:ss") runs on from whenever the
    program next reads the clock, not from the rewrite, and that first
    reading was once seen a whole second off; an offset from the real clock
    ("+Ns", fractions kept) lands exactly where it is set, whoever reads it
    and when."""

    def __init__(self, work):
        self.path = os.path.join(work, "fake-clock")
        self.offset = 0.0

    def environment(self):
        return {
            "LD_PRELOAD": fake_clock_library(),
            "FAKETIME_TIMESTAMP_FILE": self.path,
            "FAKETIME_NO_CACHE": "1",
            # Timers and bus time-outs keep the real, steady clock.
            "FAKETIME_DONT_FAKE_MONOTONIC": "1",
        }

    def set(self, wall_seconds):
        """From now on the fake wall clock reads `wall_seconds`, and runs on from there."""
        self.offset = wall_seconds - time.time()
        fresh = self.path + ".new"
        with open(fresh, "w") as out:
            out.write("%+.6fs\n" % self.offset)
        # A reader sees the old offset or the new one, never half a file.
        os.rename(fresh, self.path)

    def now(self):
        return time.time() + self.offset

    def at(self, real_seconds):
        """The fake wall time at a real time since the last set()."""
        return real_seconds + self.offset


# ------------------------------------------------------------------ AT-SPI


def children(node):
    return [node.getChildAtIndex(index) for index in range(node.childCount)]


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def states(node):
    return set(node.getState().getStates())


def role_name(role):
    """pyatspi's name of a role, from either its constants or Atspi's enumeration."""
    import pyatspi

    return str(pyatspi.role.Role(int(role)))


def describe(node):
    return f"{node.getRoleName()} '{node.name}'"


def window(application, title):
    """The showing top-level window of `application` whose caption is `title`,
    blanks around either aside, or None."""
    import pyatspi

    for top in children(application):
        if top.name.strip() == title.strip() and pyatspi.STATE_SHOWING in states(top):
            return top
    return None


def find(root, role, name):
    for node in walk(root):
        if node.getRole() == role and node.name.strip() == name:
            return node
    raise Failure(f"no {role_name(role)} named '{name}' in {describe(root)}")


def press(root, name, role=None):
    """Presses the push button (or the node of `role`) `name` through the
    action interface, as a screen reader does."""
    import pyatspi

    button = find(root, pyatspi.ROLE_PUSH_BUTTON if role is None else role, name)
    action = button.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    check("Press" in names, f"{describe(button)} offers no Press action, only {names}")
    check(action.doAction(names.index("Press")), f"{describe(button)} refused its Press action")


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def set_combo_text(top, index, text):
    """Types `text` into the `index`th combo box of `top` through its edit's EditableText interface."""
    import pyatspi

    boxes = [node for node in walk(top) if node.getRole() == pyatspi.ROLE_COMBO_BOX]
    edits = [node for node in children(boxes[index]) if node.getRole() == pyatspi.ROLE_TEXT]
    check(len(edits) == 1, f"the combo box {describe(boxes[index])} has no edit to type into")
    check(edits[0].queryEditableText().setTextContents(text), f"the combo box {describe(boxes[index])} refused {text}")
    poll(lambda: text_of(edits[0]) == text, 5, f"the combo box {describe(boxes[index])} did not take '{text}'")


def join_accessibility_bus(env):
    """Makes the test the screen reader: it finds the accessibility bus the
    way Orca does, through the private session bus in `env`."""
    os.environ.update({key: env[key] for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
    os.environ.pop("AT_SPI_BUS_ADDRESS", None)
    import gi

    gi.require_version("Atspi", "2.0")


def accessible_program(running, names):
    """The program's node on the accessibility bus, by one of its `names`,
    with every name, text and state read afresh: the tests watch them change.
    `running` fails the wait when the program has ended."""
    import pyatspi
    from gi.repository import Atspi

    def application():
        running()
        for node in children(pyatspi.Registry.getDesktop(0)):
            if node is not None and node.name in names:
                return node
        return None

    accessible = poll(application, 30, "the program did not show on the accessibility bus")
    accessible.set_cache_mask(Atspi.Cache.NONE)
    return accessible


def set_alarm_time(dialog, hour, minute):
    """Types the hour and the minute into the alarm time dialog's boxes and
    presses 設定します, as a screen reader user does."""
    import pyatspi

    boxes = [node for node in walk(dialog) if node.getRole() == pyatspi.ROLE_COMBO_BOX]
    # The boxes come in the window's order of creation; the hour's offers 12 items.
    hour_box = next(index for index, box in enumerate(boxes) if children(box)[0].childCount == 12)
    set_combo_text(dialog, hour_box, "%02d" % hour)
    set_combo_text(dialog, 1 - hour_box, "%02d" % minute)
    press(dialog, "設定します")
