#!/usr/bin/python3
"""What a screen-reader user meets, end to end.

The real program runs on a virtual X server with the desktop's accessibility
bus, as on a desktop where Orca is running, and is walked and driven through
AT-SPI only, the way a screen reader sees and operates it: every button,
radio button, combo box and edit of the main window, the alarm time dialog
and the challenge window must have a name and the role it looks like; the
alarm time is set and the alarm started through AT-SPI's action and text
interfaces; at the alarm the challenge window must bring the sentence to
type with its input box, and typing it there must end the alarm. Each
secondary window (the alarm time dialog, the challenge window, About and
Help) must open as a dialog named by its title, with the keyboard on its
first control, so that a screen reader announces it where the user is.

The program runs under a fake clock (libfaketime) that starts 20 s before
07:30, so the alarm comes within seconds. Everything the test starts
(X server, session bus, accessibility bus, program) is private to it and is
stopped at the end; the whole test is bounded in time.

Usage: screen_reader_test.py PROGRAM
"""

import glob
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

WHOLE_TEST_SECONDS = 90
# The fake clock starts here on the day the test runs: the alarm comes soon.
FAKE_START = (7, 29, 40)
FAKE_TZ = "UTC0"

MAIN_TITLE = "メザメルン！"
DIALOG_TITLE = "アラーム設定 "  # ends in a blank
CHALLENGE_TITLE = "おきて！"
ABOUT_TITLE = "バージョン情報"
HELP_TITLE = "ヘルプ！メザメルン！"
# The main window's menu item that opens About: its text without the "&".
ABOUT_MENU_ITEM = "バージョン情報(A)"
SENTENCE_PROMPT = "次の文章を入力してください："
# What the challenge window's sentence panel shows before a sentence is drawn.
UNDRAWN_SENTENCE = "日本語38文字"


class Failure(Exception):
    pass


class OutOfTime(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(condition, seconds, what):
    """Returns condition()'s first true value within `seconds`, else fails with `what`."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what} (waited {seconds:.0f} s)")
        time.sleep(0.05)


class Processes:
    """Every process the test starts, each in a process group of its own so
    that what it starts in turn (the accessibility bus launcher starts a bus
    and the bus the registry) goes with it."""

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


def start_x_server(processes, work):
    """A fresh Xvfb on a display number it picks itself; returns DISPLAY."""
    read_end, write_end = os.pipe()
    processes.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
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
    return ":" + number.decode().strip()


def start_session_bus(processes, env, work):
    """A private session bus; returns its address."""
    bus = processes.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                          env=env, stdout=subprocess.PIPE, stderr=open(os.path.join(work, "session-bus.log"), "wb"))
    check(select.select([bus.stdout], [], [], 15)[0], "the session bus did not start")
    address = bus.stdout.readline().decode().strip()
    check(address, "the session bus told no address")
    return address


def bus_name_has_owner(address, name):
    from gi.repository import Gio, GLib

    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    try:
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                                     Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]
    finally:
        connection.close_sync(None)


def start_accessibility_bus(processes, env, work):
    launcher = "/usr/libexec/at-spi-bus-launcher"
    check(os.access(launcher, os.X_OK), f"{launcher} is missing (Debian's at-spi2-core)")
    processes.start([launcher, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(work, "accessibility-bus.log"), "wb"))
    # Until the launcher owns its name, asking for the accessibility bus
    # would make the session bus start a second launcher.
    poll(lambda: bus_name_has_owner(env["DBUS_SESSION_BUS_ADDRESS"], "org.a11y.Bus"), 15,
         "the accessibility bus launcher did not take its name on the session bus")


def fake_clock_library():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1"))
    check(found, "libfaketime is missing (Debian's faketime)")
    return found[0]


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
    """The showing top-level window of `application` whose caption is `title`, or None."""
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


def check_opened(top, role, title, first_control):
    """Window `top`, just opened, is announced as a `role` named by its
    `title`, and the keyboard is in its first control, `first_control` as
    (role, name): that control and its own parts (a text box's viewport) are
    all that is focused."""
    import pyatspi

    check(top.getRole() == role, f"{describe(top)} is a {top.getRoleName()}, not a {role_name(role)}")
    check(top.name == title, f"{describe(top)} is not named by its title '{title}'")
    wanted = (role_name(first_control[0]), first_control[1])

    def focused(node, within_first=False):
        """(role, name) of each focused node under `node`, and whether it lies in the first control."""
        here = (role_name(node.getRole()), node.name.strip())
        within_first = within_first or here == wanted
        found = [(here, within_first)] if pyatspi.STATE_FOCUSED in states(node) else []
        for child in children(node):
            found += focused(child, within_first)
        return found

    def in_first_control():
        found = focused(top)
        return any(here == wanted for here, _ in found) and all(within for _, within in found)

    try:
        poll(in_first_control, 5, "")
    except Failure:
        raise Failure(f"as {describe(top)} opens, the focused nodes are {[here for here, _ in focused(top)]}, "
                      f"not its first control {wanted}") from None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def controls_of(top):
    """The controls of window `top` a user operates or reads as (role, name)
    pairs, and the nodes without a name. A combo box's own list and line edit
    are parts of the box: the box speaks for them."""
    import pyatspi

    operated = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
                pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_CHECK_BOX,
                pyatspi.ROLE_TOGGLE_BUTTON}
    found, unnamed = [], []

    def visit(node):
        role = node.getRole()
        if role == pyatspi.ROLE_MENU_BAR:
            return  # its items are the menu's, not the window's controls
        if role in operated:
            if node.name.strip():
                found.append((role, node.name.strip()))
            else:
                unnamed.append(describe(node))
        if role == pyatspi.ROLE_COMBO_BOX:
            return
        for child in children(node):
            visit(child)

    visit(top)
    return found, unnamed


def check_controls(top, expected, combo_boxes=0):
    """Every control of window `top` has a name; the named ones are exactly
    `expected` (role, name) pairs, plus `combo_boxes` combo boxes whose name
    is their current text (Qt on Linux names a combo box by its text)."""
    import pyatspi

    found, unnamed = controls_of(top)
    check(not unnamed, f"controls without a name in {describe(top)}: {unnamed}")
    boxes = [pair for pair in found if pair[0] == pyatspi.ROLE_COMBO_BOX]
    others = sorted((role_name(role), name) for role, name in found if role != pyatspi.ROLE_COMBO_BOX)
    wanted = sorted((role_name(role), name) for role, name in expected)
    check(others == wanted, f"the controls of {describe(top)} are {others}, expected {wanted}")
    check(len(boxes) == combo_boxes, f"{describe(top)} has {len(boxes)} combo boxes, expected {combo_boxes}")
    return len(found)


def set_combo_text(top, index, text):
    """Types `text` into the `index`th combo box of `top` through its edit's EditableText interface."""
    import pyatspi

    boxes = [node for node in walk(top) if node.getRole() == pyatspi.ROLE_COMBO_BOX]
    edits = [node for node in children(boxes[index]) if node.getRole() == pyatspi.ROLE_TEXT]
    check(len(edits) == 1, f"the combo box {describe(boxes[index])} has no edit to type into")
    check(edits[0].queryEditableText().setTextContents(text), f"the combo box {describe(boxes[index])} refused {text}")
    poll(lambda: text_of(edits[0]) == text, 5, f"the combo box {describe(boxes[index])} did not take '{text}'")


# ------------------------------------------------------------------ the test


def run(program, work, processes):
    home, config, runtime = (os.path.join(work, name) for name in ("home", "config", "runtime"))
    for folder in (home, config, runtime):
        os.mkdir(folder, 0o700)

    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("DBUS_", "AT_SPI_", "WAYLAND_", "PULSE_", "QT_", "XDG_", "DISPLAY"))}
    env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
               # No system bus here, as in CI, wherever the test runs.
               DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(work, "no-system-bus"))
    env["DISPLAY"] = start_x_server(processes, work)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, work)
    start_accessibility_bus(processes, env, work)

    program_env = dict(env)
    day = time.strftime("%Y-%m-%d", time.gmtime())
    program_env.update(
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", TZ=FAKE_TZ,
        LD_PRELOAD=fake_clock_library(), FAKETIME="@%s %02d:%02d:%02d" % ((day,) + FAKE_START),
        # Timers and bus time-outs keep the real, steady clock.
        FAKETIME_DONT_FAKE_MONOTONIC="1",
        # A sanitized build's runtime cannot come first when the fake clock is preloaded.
        ASAN_OPTIONS=":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"])))
    stderr_path = os.path.join(work, "program.stderr")
    launched = time.monotonic()
    app = processes.start([program], env=program_env, cwd=work, stdout=subprocess.DEVNULL,
                          stderr=open(stderr_path, "wb"))

    # The test is the screen reader: it finds the accessibility bus the way
    # Orca does, through the private session bus.
    os.environ.update({key: env[key] for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
    for key in ("AT_SPI_BUS_ADDRESS",):
        os.environ.pop(key, None)
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    import pyatspi

    def running():
        check(app.poll() is None, f"the program ended with status {app.returncode}")
        return True

    def application():
        running()
        desktop = pyatspi.Registry.getDesktop(0)
        for node in children(desktop):
            if node is not None and node.name in ("mezamerun", MAIN_TITLE):
                return node
        return None

    accessible_app = poll(application, 30, "the program did not show on the accessibility bus")
    # Read every name, text and state afresh: the test watches them change.
    accessible_app.set_cache_mask(Atspi.Cache.NONE)

    main = poll(lambda: running() and window(accessible_app, MAIN_TITLE), 15, "the main window did not show")
    check(main.getRole() == pyatspi.ROLE_FRAME, f"the main window is a {main.getRoleName()}, not a frame")
    checked = check_controls(main, [
        (pyatspi.ROLE_PUSH_BUTTON, "時間を設定します"),
        (pyatspi.ROLE_PUSH_BUTTON, "使い方"),
        (pyatspi.ROLE_PUSH_BUTTON, "終了します"),
        (pyatspi.ROLE_PUSH_BUTTON, "アラーム解除"),
        (pyatspi.ROLE_PUSH_BUTTON, "起動します"),
        (pyatspi.ROLE_TEXT, "設定した起床時間"),
        (pyatspi.ROLE_TEXT, "案内"),
        (pyatspi.ROLE_RADIO_BUTTON, "音だけでメザメルン"),
        (pyatspi.ROLE_RADIO_BUTTON, "普通にメザメルン"),
        (pyatspi.ROLE_RADIO_BUTTON, "絶対にメザメルン"),
    ])
    set_time_display = find(main, pyatspi.ROLE_TEXT, "設定した起床時間")
    check(pyatspi.STATE_CHECKED in states(find(main, pyatspi.ROLE_RADIO_BUTTON, "普通にメザメルン")),
          "the typing method 普通にメザメルン is not the one chosen at start")

    # The alarm time dialog, opened by its button.
    press(main, "時間を設定します")
    dialog = poll(lambda: running() and window(accessible_app, DIALOG_TITLE), 10,
                  "pressing 時間を設定します did not open the alarm time dialog")
    check_opened(dialog, pyatspi.ROLE_DIALOG, DIALOG_TITLE, (pyatspi.ROLE_PUSH_BUTTON, "設定します"))
    checked += check_controls(dialog, [
        (pyatspi.ROLE_PUSH_BUTTON, "設定します"),
        (pyatspi.ROLE_PUSH_BUTTON, "キャンセル"),
        (pyatspi.ROLE_RADIO_BUTTON, "AM"),
        (pyatspi.ROLE_RADIO_BUTTON, "PM"),
    ], combo_boxes=2)
    check(pyatspi.STATE_CHECKED in states(find(dialog, pyatspi.ROLE_RADIO_BUTTON, "AM")), "AM is not chosen")

    # The first whole minute of the fake clock far enough ahead to start the
    # alarm before it (07:30 unless the walk was slow): the fake clock began
    # no earlier than `launched`, so it is not ahead of this count.
    start_second = FAKE_START[0] * 3600 + FAKE_START[1] * 60 + FAKE_START[2]
    latest_now = start_second + (time.monotonic() - launched)
    alarm_second = (int(latest_now + 8) // 60 + 1) * 60
    hour, minute = alarm_second // 3600, alarm_second // 60 % 60
    check(1 <= hour <= 11, "the fake clock's start leaves the morning")
    boxes = [node for node in walk(dialog) if node.getRole() == pyatspi.ROLE_COMBO_BOX]
    # The boxes come in the window's order of creation; the hour's offers 12 items.
    hour_box = next(index for index, box in enumerate(boxes) if children(box)[0].childCount == 12)
    set_combo_text(dialog, hour_box, "%02d" % hour)
    set_combo_text(dialog, 1 - hour_box, "%02d" % minute)
    press(dialog, "設定します")
    shown = "%02d:%02d" % (hour, minute)
    poll(lambda: running() and shown in text_of(set_time_display), 10,
         f"after 設定します the main window does not show the alarm time {shown}: '{text_of(set_time_display)}'")
    poll(lambda: window(accessible_app, DIALOG_TITLE) is None, 10, "the alarm time dialog did not close")

    # Started, the alarm is armed: it rings at its moment, and not before.
    # (The main window also minimises itself, but Qt has no "iconified"
    # state to report through AT-SPI, and no window manager runs here to act
    # on it: the ring is the sign a user can verify.)
    press(main, "起動します")
    seconds_to_alarm = alarm_second - start_second
    check(time.monotonic() - launched < seconds_to_alarm - 1,
          "the alarm was started after its moment: the program was too slow to drive")
    check(window(accessible_app, CHALLENGE_TITLE) is None, "the challenge window came before the alarm")
    wait = seconds_to_alarm - (time.monotonic() - launched) + 20
    challenge = poll(lambda: running() and window(accessible_app, CHALLENGE_TITLE), wait,
                     f"the alarm set to {shown} and started did not ring: no challenge window")
    # The fake clock began no earlier than the launch: it cannot be ahead of this count.
    check(time.monotonic() - launched >= seconds_to_alarm,
          f"the challenge window came before the alarm {shown}")
    check_opened(challenge, pyatspi.ROLE_DIALOG, CHALLENGE_TITLE, (pyatspi.ROLE_TEXT, "文章の入力欄"))
    checked += check_controls(challenge, [
        (pyatspi.ROLE_PUSH_BUTTON, "ヘルプ"),
        (pyatspi.ROLE_TEXT, "文章の入力欄"),
    ])
    # 10 controls of the main window, 6 of the dialog, 2 of the challenge window.
    check(checked == 18, f"{checked} controls walked, expected 18")

    # The keyboard is in the input box, and the sentence to type is heard
    # with it: its description.
    labels = [node.name for node in walk(challenge) if node.getRole() == pyatspi.ROLE_LABEL]
    input_box = find(challenge, pyatspi.ROLE_TEXT, "文章の入力欄")
    poll(lambda: pyatspi.STATE_FOCUSED in states(input_box), 5, "at the alarm the input box has not the focus")
    description = poll(lambda: input_box.description if input_box.description != SENTENCE_PROMPT else None, 5,
                       "the input box's description holds no sentence")
    check(description.startswith(SENTENCE_PROMPT), f"the input box's description is '{description}'")
    sentence = description[len(SENTENCE_PROMPT):]
    check(sentence != UNDRAWN_SENTENCE and sentence in labels,
          f"the input box's description names '{sentence}', but the window shows {labels}")

    # Typed there, the sentence ends the alarm: the challenge window goes.
    check(input_box.queryEditableText().setTextContents(sentence), "the input box refused the sentence")
    poll(lambda: running() and window(accessible_app, CHALLENGE_TITLE) is None, 10,
         "typing the sentence into the input box did not end the alarm")

    # About, from the main window's Help menu, and closed by its button.
    press(main, ABOUT_MENU_ITEM, pyatspi.ROLE_MENU_ITEM)
    about = poll(lambda: running() and window(accessible_app, ABOUT_TITLE), 10,
                 f"the menu item {ABOUT_MENU_ITEM} did not open the About window")
    check_opened(about, pyatspi.ROLE_DIALOG, ABOUT_TITLE, (pyatspi.ROLE_PUSH_BUTTON, "閉じる"))
    press(about, "閉じる")
    poll(lambda: running() and window(accessible_app, ABOUT_TITLE) is None, 10,
         "its button 閉じる did not close the About window")

    # Help, from the main window's ? button.
    press(main, "使い方")
    help_window = poll(lambda: running() and window(accessible_app, HELP_TITLE), 10,
                       "the main window's button 使い方 did not open the Help window")
    check_opened(help_window, pyatspi.ROLE_DIALOG, HELP_TITLE, (pyatspi.ROLE_TEXT, "使い方"))

    print(f"walked {checked} controls; the alarm set to {shown} through AT-SPI rang, "
          f"and the sentence typed through AT-SPI ended it; the alarm time dialog, the challenge window, "
          f"About and Help each opened as a dialog named by its title, with the focus on its first control")
    return app, stderr_path


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])

    def out_of_time(signum, frame):
        raise OutOfTime(f"the test took more than {WHOLE_TEST_SECONDS} s")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(WHOLE_TEST_SECONDS)
    processes = Processes()
    work = tempfile.mkdtemp(prefix="mezamerun-screen-reader-")
    stderr_path = os.path.join(work, "program.stderr")
    status = 1
    try:
        app, stderr_path = run(program, work, processes)
        # Ended as a logout ends it: cleanly, with nothing reported by the sanitizers.
        code = processes.stop(app, signal.SIGTERM, 15)
        check(code == 0, f"the program ended with status {code} on SIGTERM")
        status = 0
    except (Failure, OutOfTime) as failure:
        print(f"screen_reader_test: FAILED: {failure}", file=sys.stderr)
    except Exception:
        traceback.print_exc()
        print("screen_reader_test: FAILED: the test itself broke", file=sys.stderr)
    finally:
        signal.alarm(0)
        processes.stop_all()
        logs = [("The program", stderr_path)]
        if status != 0:
            logs += [(f"The {name}", os.path.join(work, f"{file}.log")) for name, file in
                     (("X server", "xvfb"), ("session bus", "session-bus"),
                      ("accessibility bus", "accessibility-bus"))]
        for who, path in logs:
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as said:
                    lines = said.read().splitlines()
                if lines:
                    print(f"{who} said on standard error:")
                    for line in lines[-60:]:
                        print("  " + line)
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
