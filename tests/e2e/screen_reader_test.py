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

import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from private_desktop import (FakeClock, Failure, accessible_program, check, children, describe, find,  # noqa: E402
                             join_accessibility_bus, poll, press, role_name, run_on_program, set_alarm_time,
                             start_accessibility_bus, start_session_bus, start_x_server, states, text_of,
                             utc_seconds, walk, window)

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


# ------------------------------------------------------------------ AT-SPI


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


# ------------------------------------------------------------------ the test


def run(program, work, processes, logs):
    home, config, runtime = (os.path.join(work, name) for name in ("home", "config", "runtime"))
    for folder in (home, config, runtime):
        os.mkdir(folder, 0o700)

    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("DBUS_", "AT_SPI_", "WAYLAND_", "PULSE_", "QT_", "XDG_", "DISPLAY", "FAKETIME",
                                  "LD_PRELOAD"))}
    env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
               # No system bus here, as in CI, wherever the test runs.
               DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(work, "no-system-bus"))
    env["DISPLAY"] = start_x_server(processes, work)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, env, work)
    start_accessibility_bus(processes, env, work)

    clock = FakeClock(work)
    program_env = dict(env)
    program_env.update(clock.environment())
    program_env.update(
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", TZ=FAKE_TZ,
        # A sanitized build's runtime cannot come first when the fake clock is preloaded.
        ASAN_OPTIONS=":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"])))
    stderr_path = os.path.join(work, "program.stderr")
    logs.append(("The program said on standard error", stderr_path))
    # Counted from before the fake clock is set, so that the fake clock is
    # never ahead of this count.
    launched = time.monotonic()
    clock.set(utc_seconds(*time.gmtime()[:3], *FAKE_START))
    app = processes.start([program], env=program_env, cwd=work, stdout=subprocess.DEVNULL,
                          stderr=open(stderr_path, "wb"))

    join_accessibility_bus(env)
    import pyatspi

    def running():
        check(app.poll() is None, f"the program ended with status {app.returncode}")
        return True

    accessible_app = accessible_program(running, ("mezamerun", MAIN_TITLE))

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
    set_alarm_time(dialog, hour, minute)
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

    # Ended as a logout ends it: cleanly, with nothing reported by the sanitizers.
    code = processes.stop(app, signal.SIGTERM, 15)
    check(code == 0, f"the program ended with status {code} on SIGTERM")


def main():
    return run_on_program("screen_reader_test", __doc__, WHOLE_TEST_SECONDS, run, log_names=[
        ("The X server said on standard error", "xvfb.log"),
        ("The session bus said on standard error", "session-bus.log"),
        ("The accessibility bus said on standard error", "accessibility-bus.log")])


if __name__ == "__main__":
    sys.exit(main())
