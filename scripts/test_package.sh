#!/usr/bin/env bash
# The program as a user gets it: a Release build made into a Debian package;
# the installed tree, desktop entry, software-centre page and manual page
# checked by Debian's validators and lintian; then the package installed,
# its wake helper checked for the capability the installation gives it, the
# installed program started, driven until it plays its alarm sound, ended by
# a signal, and the package purged again.
# Part of scripts/test.sh; runs alone too. Installs and purges the package
# `mezamerun` on this machine: run it where that is wanted (CI), as root or
# as a user who may use sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/package
app_id=io.github.mezamerun.Mezamerun
icon_sizes=(16 22 24 32 48 64 128 256)

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi

work=$(mktemp -d)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  if dpkg-query -W -f='${Status}' mezamerun 2>/dev/null | grep -q 'install ok installed'; then
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=120 mezamerun >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "test_package: $*" >&2
  exit 1
}

# Polls a condition (a command) for up to $1 seconds.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  until "$@"; do
    tries=$((tries - 1))
    ((tries > 0)) || return 1
    sleep 0.1
  done
}

build_package() {
  # Debian's own flags (hardening included), at Debian's -O2.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DMEZAMERUN_WERROR=ON -DMEZAMERUN_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$build" --parallel "$(nproc)"
  rm -f "$build"/mezamerun_*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
}

# The tree `cmake --install` lays out, file by file, and the desktop's view of it.
check_installed_tree() {
  local root=$work/tree
  DESTDIR=$root cmake --install "$build" >/dev/null
  local usr=$root/usr
  diff -u packaging/installed-files.txt <(cd "$usr" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) ||
    fail "the installed files are not those of packaging/installed-files.txt"

  local desktop=$usr/share/applications/$app_id.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the desktop entry"
  # Also checks that the page's launchable names an installed desktop entry.
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli refuses the software-centre page"

  [ "$(sed -n 's/^Icon=//p' "$desktop")" = "$app_id" ] || fail "the desktop entry's Icon is not $app_id"
  local size
  for size in "${icon_sizes[@]}"; do
    file -b "$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" | grep -q "^PNG image data, $size x $size," ||
      fail "the ${size}x${size} icon is not a $size px PNG"
  done

  local page
  page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/man1/mezamerun.1.gz" 2>"$work/man.log")
  if [ -s "$work/man.log" ]; then
    cat "$work/man.log" >&2
    fail "the manual page renders with warnings"
  fi
  local section
  for section in NAME SYNOPSIS DESCRIPTION FILES 'EXIT STATUS' 'XDG_CONFIG_HOME/Mezamerun.ini' /usr/share/mezamerun; do
    grep -q "$section" <<<"$page" || fail "the manual page says nothing of $section"
  done
}

check_package_file() {
  local deb=$1
  # Errors fail; every other tag is shown.
  lintian --fail-on error --display-info --pedantic "$deb" || fail "lintian finds errors in $deb"

  local depends recommends need
  depends=$(dpkg-deb -f "$deb" Depends)
  recommends=$(dpkg-deb -f "$deb" Recommends)
  echo "Depends: $depends"
  echo "Recommends: $recommends"
  # Found by dpkg-shlibdeps in the binary, and what the program loads without linking to it.
  for need in libqt6widgets6 libpulse0 qt6-qpa-plugins qt6-wayland qt6-translations-l10n \
    fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation; do
    grep -qE "(^|, )$need( |,|$)" <<<"$depends" || fail "the package does not depend on $need"
  done
  [ "$recommends" = "pulseaudio | pipewire-pulse, libcap2-bin" ] ||
    fail "the package does not recommend a sound server and setcap"
}

# The installation gives the wake helper its capability, so that a plain
# user's alarm can wake the machine: run as nobody, it sets its timer (and
# ends at once, its input being empty) instead of failing with status 1.
check_wake_helper() {
  local helper=/usr/bin/mezamerun-wake
  getcap "$helper" | grep -q 'cap_wake_alarm=ep' || fail "$helper was not given the capability cap_wake_alarm"
  "${as_root[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups "$helper" $(($(date +%s) + 3600)) </dev/null ||
    fail "$helper cannot set a wake timer for a plain user"
}

# Clicks window $1 at ($2, $3), then runs the rest as further xdotool commands.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1 "${@:4}"
}

alarm_window_gone() {
  ! xdotool search --onlyvisible --name 'アラーム設定' >/dev/null
}

# The installed program in a virtual X server: the task bar must find its
# desktop entry, its alarm sound must come from the package, and a
# termination signal must end it cleanly after saving its windows' places.
run_installed_program() {
  local home=$work/home config=$work/config runtime=$work/runtime
  mkdir -p "$home" "$config" "$runtime"
  chmod 700 "$runtime"

  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  started+=($!)
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=:$(cat "$work/display")

  # The sound file is read at its first play; watching it opened shows which copy plays.
  inotifywait -m -e open --format '%w%f' /usr/share/mezamerun >"$work/opened" 2>"$work/inotify.log" &
  started+=($!)
  wait_for 10 grep -q 'Watches established' "$work/inotify.log" || fail "cannot watch /usr/share/mezamerun"

  HOME=$home XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$runtime /usr/bin/mezamerun 2>"$work/stderr" &
  local pid=$!
  started+=("$pid")
  local main
  main=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) || fail "no window appeared"

  local wm_class startup_class
  wm_class=$(xprop -id "$main" WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
  startup_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/$app_id.desktop)
  [ -n "$wm_class" ] && [ "$wm_class" = "$startup_class" ] ||
    fail "the window's class '$wm_class' is not the desktop entry's StartupWMClass '$startup_class'"

  # Set the alarm to 07:30 and start it: starting plays the alarm sound once.
  # The points are the middles of the controls as the windows lay them out;
  # the main window's client area (339 px high) lies below its menu bar.
  local HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$main")"
  local menu_bar=$((HEIGHT - 339))
  click "$main" 168 $((menu_bar + 136))               # 時間を設定します
  local alarm
  alarm=$(timeout 10 xdotool search --sync --onlyvisible --name 'アラーム設定' | head -n 1) ||
    fail "the alarm time window did not open"
  click "$alarm" 65 76 key ctrl+a type 07             # the hour
  click "$alarm" 129 76 key ctrl+a type 30            # the minute
  click "$alarm" 108 148                              # 設定します
  wait_for 10 alarm_window_gone || fail "the alarm time 07:30 was not taken"
  click "$main" 168 $((menu_bar + 288))               # 起動します
  wait_for 10 grep -qx /usr/share/mezamerun/Beep1.wav "$work/opened" ||
    fail "starting the alarm did not read /usr/share/mezamerun/Beep1.wav"

  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  echo "The installed program said on standard error:"
  sed 's/^/  /' "$work/stderr"
  ((status == 0)) || fail "the program ended with status $status on SIGTERM"
  ! grep -q 'cannot be played' "$work/stderr" || fail "the installed sound file does not play"
  grep -q '^\[OpeningTitle\]' "$config/Mezamerun.ini" || fail "no window places saved in \$XDG_CONFIG_HOME/Mezamerun.ini"
}

build_package
deb=$(realpath "$build"/mezamerun_*.deb)
check_installed_tree
check_package_file "$deb"

DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=120 --no-install-recommends "$deb" >/dev/null
check_wake_helper
run_installed_program
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq -o DPkg::Lock::Timeout=120 mezamerun >/dev/null
[ ! -e /usr/bin/mezamerun ] && [ ! -e /usr/share/mezamerun ] || fail "purging left the program behind"
echo "package $(basename "$deb"): built, validated, installed, run and purged"
