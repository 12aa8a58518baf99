#!/usr/bin/env bash
# Benchmark, not a test: how much the alarm clock costs the desktop it sits on,
# next to a bare Qt Widgets window with a one-second clock.
#
# Builds the programs in Release (build/bench), then runs them alternately,
# BENCH_RUNS rounds (5 by default) of: mezamerun idle, the bare window idle,
# the bare window sized to a Japanese caption idle, mezamerun through its
# alarm on a fake clock. Each run has a fresh virtual X server with openbox,
# a fresh HOME, a private PulseAudio server with four null sinks (headphones
# as the default, a speaker, a monitor and one more: the alarm rings on
# each) and a private session bus. It measures start-up, PSS and wake-ups,
# prints each as median [min–max] and as a ratio to the bare window (and the
# start-up and PSS to the text-sized one too), and marks the targets PASS or
# FAIL. It exits non-zero only when it cannot measure (a missing tool, a
# failed build, a program that never maps or dies); a missed target is a
# result, not an error.
#
# Usage: scripts/bench.sh        (BENCH_RUNS=N, BENCH_JOBS=N for the build)
set -euo pipefail
shopt -s inherit_errexit # a failure inside $(...) stops the script too
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8 # a '.' in $EPOCHREALTIME and in awk's numbers

readonly runs=${BENCH_RUNS:-5}
readonly jobs=${BENCH_JOBS:-2}
readonly build=build/bench
readonly mezamerun=$PWD/$build/app/mezamerun
readonly bare_window=$PWD/$build/bench/bare_window
readonly text_window=$PWD/$build/bench/bare_text_window

# The alarm is set to 07:30 and the program's clock starts this many seconds
# before it: enough for setting the alarm and the armed sample, with room to
# spare on a slow machine.
readonly alarm_time=07:30:00
readonly alarm_lead_s=30
readonly sample_s=10     # each wake-up sample
readonly idle_from_s=3   # the idle sample starts this long after the map
readonly pss_at_s=10     # PSS is read this long after the map
readonly settle_s=1      # after a button is pressed
readonly map_timeout_s=20

# Centres of the controls, in the main window's client area (550×339 below
# the menu bar) and in the alarm time dialog (383×185, no menu bar).
readonly main_client_height=339
readonly set_time_button=(168 136)  # 時間を設定します
readonly sound_only_item=(60 229)   # 音だけでメザメルン, first item of 起きる方法
readonly start_button=(168 288)     # 起動します
readonly release_button=(432 288)   # アラーム解除
readonly hour_box=(72 76)
readonly minute_box=(136 76)
readonly set_button=(108 148)       # 設定します
readonly main_title='メザメルン！'
readonly dialog_title='アラーム設定 '

work=
started=() # every process this script started, in order
counter=   # how wake-ups are counted: perf or /proc
counts=0   # wake-up counts taken, to name their files
sleeper=   # the sleep being waited for, if any

# ---------------------------------------------------------------- helpers

die() {
  echo "bench.sh: $*" >&2
  exit 1
}

now_us() {
  local t=$EPOCHREALTIME
  echo "${t/./}"
}

# Sleeps in the background and waits for it: a signal then stops the script
# at once instead of after the sleep.
pause() {
  sleep "$1" &
  sleeper=$!
  wait "$sleeper"
  sleeper=
}

# Sleeps until the given moment (microseconds since the epoch), if still ahead.
sleep_until() {
  local left=$(($1 - $(now_us)))
  if ((left > 0)); then
    pause "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"
  fi
}

# Runs "$@" until it succeeds, every 50 ms, for at most $1 seconds.
poll() {
  local deadline=$(($(now_us) + $1 * 1000000))
  shift
  until "$@"; do
    (($(now_us) < deadline)) || return 1
    sleep 0.05
  done
}

# Running, and not merely a zombie waiting to be reaped.
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

gone() { ! alive "$1"; }

stop_process() {
  local pid=$1
  if alive "$pid"; then
    kill "$pid" 2>/dev/null || true
    poll 3 gone "$pid" || kill -9 "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true # reaps it when it is our child
  # faketime leaves its shared clock behind when it is stopped by a signal.
  rm -f "/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid"
}

# Stops, newest first, every process started since the mark $1 (an index
# into `started`); no argument stops them all.
stop_started() {
  local from=${1:-0} i
  for ((i = ${#started[@]} - 1; i >= from; i--)); do
    stop_process "${started[i]}"
  done
  started=("${started[@]:0:from}")
}

# Stops one process now and takes it off the list, so that its PID, once
# free, is never signalled again.
stop_one() {
  local pid=$1 kept=() p
  stop_process "$pid"
  for p in "${started[@]}"; do
    [ "$p" = "$pid" ] || kept+=("$p")
  done
  started=("${kept[@]}")
}

cleanup() {
  [ -z "$sleeper" ] || stop_process "$sleeper"
  stop_started
  wait 2>/dev/null || true
  [ -z "$work" ] || rm -rf "$work"
}

# ---------------------------------------------------------------- setup

check_tools() {
  local tool
  for tool in cmake ninja Xvfb openbox xdotool xprop faketime pulseaudio pactl dbus-daemon pgrep stdbuf uptime; do
    command -v "$tool" >/dev/null || die "missing tool: $tool (scripts/setup.sh bench installs it)"
  done
}

build_programs() {
  local log=$work/build.log
  if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMEZAMERUN_BUILD_TESTS=OFF -DMEZAMERUN_BUILD_BENCH=ON >"$log" 2>&1 ||
    ! cmake --build "$build" --parallel "$jobs" --target mezamerun bare_window bare_text_window >>"$log" 2>&1; then
    tail -30 "$log" >&2
    die "the build failed"
  fi
}

# ---------------------------------------------------------------- one session

# A session is one program's run: its own directory, X display, window
# manager, sound server and session bus. Sets `dir`, `display`,
# `pulse_server`, `session_bus`.
start_session() {
  dir=$(mktemp -d "$work/run.XXXX")
  mkdir -p "$dir"/{home,runtime,pulse-home,pulse-runtime}
  chmod 700 "$dir/runtime" "$dir/pulse-runtime"

  # -displayfd: Xvfb picks a free display itself and writes its number once it
  # accepts clients, so runs never collide with other X servers here.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  started+=($!)
  poll 10 test -s "$dir/display" || die "Xvfb did not start: $(tail -3 "$dir/xvfb.log")"
  display=:$(head -1 "$dir/display")

  env -i PATH="$PATH" HOME="$dir/home" DISPLAY="$display" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  started+=($!)
  poll 10 wm_ready || die "openbox did not start: $(tail -3 "$dir/openbox.log")"

  env -i PATH="$PATH" HOME="$dir/pulse-home" XDG_RUNTIME_DIR="$dir/pulse-runtime" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
    -L "module-null-sink sink_name=bench" -L "module-native-protocol-unix auth-anonymous=1" \
    -L module-always-sink >"$dir/pulseaudio.log" 2>&1 &
  started+=($!)
  pulse_server=unix:$dir/pulse-runtime/pulse/native
  poll 10 env -i PULSE_SERVER="$pulse_server" pactl info >/dev/null 2>&1 ||
    die "PulseAudio did not start: $(tail -3 "$dir/pulseaudio.log")"
  local sink
  for sink in headphones speaker monitor; do
    env -i PULSE_SERVER="$pulse_server" pactl load-module module-null-sink sink_name="$sink" >/dev/null ||
      die "PulseAudio did not take the sink $sink"
  done
  env -i PULSE_SERVER="$pulse_server" pactl set-default-sink headphones

  # A desktop has a session bus. Without one, Qt has libdbus start a bus of
  # its own for the display (where dbus-launch is installed) in the middle of
  # the start-up being timed, so give each run its own, as a desktop would.
  dbus-daemon --session --address="unix:path=$dir/session-bus" --nofork --nopidfile \
    >"$dir/dbus.log" 2>&1 &
  started+=($!)
  session_bus=unix:path=$dir/session-bus
  poll 10 test -S "$dir/session-bus" || die "dbus-daemon did not start: $(tail -3 "$dir/dbus.log")"
}

# Openbox sets _NET_CLIENT_LIST at the end of its start-up. Its
# _NET_SUPPORTING_WM_CHECK comes about 0.2 s earlier, and a window mapped in
# between was never taken on: it stayed unmapped for good.
wm_ready() {
  DISPLAY=$display xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id'
}

# Starts the program $1, with its clock faked to start at $2 when given, and
# sets `pid` (the program's own PID), `startup_ms` (from exec to its first
# top-level window mapped) and `map_us` (when it mapped).
#
# The map is seen as an X event, not by polling: `xprop -spy` on the root
# window prints _NET_CLIENT_LIST each time it changes, and openbox adds a
# window to that list the moment the program maps it. `xdotool search --sync`
# would re-run its search in a loop with sleeps in between, which blurs a
# figure of a few tens of milliseconds.
launch() {
  local program=$1 fake_start=${2:-} fifo="$dir/clients" spy line started_us mapped_us='' clock=()
  [ -z "$fake_start" ] || clock=(faketime "$fake_start")
  mkfifo "$fifo"
  DISPLAY=$display stdbuf -oL xprop -root -spy _NET_CLIENT_LIST >"$fifo" 2>/dev/null &
  local watcher=$!
  started+=("$watcher")
  exec {spy}<"$fifo"
  # The first line is the list as it is now: once it is read, xprop is watching.
  IFS= read -r -t 10 -u "$spy" line || die "xprop -spy did not answer"

  started_us=$(now_us)
  env -i PATH="$PATH" HOME="$dir/home" LANG=C.UTF-8 \
    XDG_CONFIG_HOME="$dir/home/.config" XDG_CACHE_HOME="$dir/home/.cache" \
    XDG_DATA_HOME="$dir/home/.local/share" XDG_RUNTIME_DIR="$dir/runtime" \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb PULSE_SERVER="$pulse_server" \
    DBUS_SESSION_BUS_ADDRESS="$session_bus" \
    "${clock[@]}" "$program" >"$dir/program.log" 2>&1 &
  local launcher=$!
  started+=("$launcher")

  local deadline=$((started_us + map_timeout_s * 1000000))
  while IFS= read -r -t "$map_timeout_s" -u "$spy" line; do
    if [[ $line == *0x* ]]; then
      mapped_us=$(now_us)
      break
    fi
    (($(now_us) < deadline)) || break
  done
  exec {spy}<&-
  stop_one "$watcher"
  [ -n "$mapped_us" ] || die "$(basename "$program") never mapped a window: $(tail -3 "$dir/program.log")"
  startup_ms=$(awk -v us=$((mapped_us - started_us)) 'BEGIN { printf "%.1f", us / 1000 }')
  map_us=$mapped_us

  pid=$launcher # env execs the program
  if [ -n "$fake_start" ]; then
    # faketime runs the program as its child: that child is what we measure.
    poll 5 pgrep -P "$launcher" >/dev/null || die "faketime started no program"
    pid=$(pgrep -P "$launcher" | head -1)
    started+=("$pid")
  fi
}

check_alive() {
  alive "$pid" || die "the program died during the run: $(tail -5 "$dir/program.log")"
}

# ---------------------------------------------------------------- measures

pss_mib() {
  check_alive
  awk '/^Pss:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/smaps_rollup"
}

# Wake-ups are counted as context switches of all the program's threads,
# voluntary and not: a thread that sleeps and is woken switches once per
# wake-up. perf keeps the count of a thread that ends during the sample (the
# sound layer's do); reading /proc/PID/task/*/status before and after loses
# it, so that is the fallback where perf cannot count.
pick_wakeup_counter() {
  counter=/proc
  if command -v perf >/dev/null &&
    perf stat -e context-switches -x, -o /dev/null -p $$ -- sleep 0.1 >/dev/null 2>&1; then
    counter=perf
  fi
}

# Starts counting the program's wake-ups over the next sample_s seconds, in
# the background; `wakeups_counted` waits for the count.
count_wakeups() {
  count_file=$dir/wakeups.$((++counts))
  if [ "$counter" = perf ]; then
    perf stat -e context-switches -x, -o "$count_file" -p "$pid" -- sleep "$sample_s" &
  else
    proc_wakeups >"$count_file" &
  fi
  counting=$!
  started+=("$counting")
}

# Waits for the count started by `count_wakeups` and sets `rate`, per second.
wakeups_counted() {
  wait "$counting" || die "counting wake-ups failed: $(tail -2 "$count_file")"
  stop_one "$counting"
  check_alive
  if [ "$counter" = perf ]; then
    rate=$(awk -F, -v s="$sample_s" '$3 == "context-switches" { printf "%.2f", $1 / s }' "$count_file")
  else
    rate=$(cat "$count_file")
  fi
  [ -n "$rate" ] || die "no wake-up count in $count_file"
}

proc_wakeups() {
  local before after
  before=$(proc_switches)
  sleep "$sample_s"
  after=$(proc_switches)
  awk -v a="$before" -v b="$after" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    printf "%.2f", (y[1] - x[1]) * 1e6 / (y[2] - x[2]) }'
}

# The context switches of the program's live threads, and when they were read.
proc_switches() {
  check_alive
  local total
  total=$({ cat /proc/"$pid"/task/*/status 2>/dev/null || true; } |
    awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }')
  echo "$total $(now_us)"
}

# Each thread's context switches per second while the alarm rings, over 5 s,
# printed: where the ringing figure comes from.
ringing_by_thread() {
  local before after
  before=$(thread_switches)
  sleep 5
  after=$(thread_switches)
  join <(echo "$before") <(echo "$after") |
    awk '{ printf "    %-18s %5.1f/s\n", $2, ($5 - $3) / 5 }'
}

thread_switches() {
  check_alive
  local task
  for task in /proc/"$pid"/task/*; do
    awk -v id="${task##*/}" -v name="$(cat "$task/comm" 2>/dev/null)" \
      '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print id, name, n + 0 }' "$task/status" 2>/dev/null || true
  done | sort
}

# Wake-ups per second over sample_s seconds from now, in `rate`.
sample_wakeups() {
  count_wakeups
  wakeups_counted
}

# The idle sample and the PSS, both timed from the map as in every run:
# wake-ups from 3 s to 13 s after it, past the start-up's own work; PSS at 10 s.
measure_idle() {
  sleep_until $((map_us + idle_from_s * 1000000))
  count_wakeups
  sleep_until $((map_us + pss_at_s * 1000000))
  pss=$(pss_mib)
  wakeups_counted
  idle=$rate
}

record() { # metric program value
  echo "$3" >>"$work/$1.$2"
}

# ---------------------------------------------------------------- driving

# The visible window of the program with exactly this title (xdotool's own
# --name is a regular expression and matched the wrong window with these titles).
window_titled() {
  local window
  for window in $(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    if [ "$(DISPLAY=$display xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]; then
      echo "$window"
      return 0
    fi
  done
  return 1
}

window_shown() { window_titled "$1" >/dev/null; }
window_gone() { ! window_titled "$1" >/dev/null; }

wait_shown() { # title timeout what
  poll "$2" window_shown "$1" || die "$3"
  window_titled "$1"
}

# Clicks at x y of the window, holding the button as a hand does: openbox may
# hand the focus over only after a quick release has already arrived.
click() { # window x y
  DISPLAY=$display xdotool mousemove --window "$1" "$2" "$3" mousedown 1 sleep 0.12 mouseup 1
}

click_in_client() { # main-window x y: below its menu bar
  local height
  height=$(DISPLAY=$display xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "HEIGHT" { print $2 }')
  click "$1" "$2" $(($3 + height - main_client_height))
}

type_into() { # window x y text: click into an editable box, select all, type
  click "$1" "$2" "$3"
  DISPLAY=$display xdotool key --clearmodifiers ctrl+a
  DISPLAY=$display xdotool type --delay 60 "$4"
}

# Sets the alarm to 07:30 AM, chooses the sound-only method and starts it.
arm_alarm() {
  local main dialog
  main=$(wait_shown "$main_title" 5 "the main window is not shown")
  click_in_client "$main" "${set_time_button[@]}"
  dialog=$(wait_shown "$dialog_title" 5 "時間を設定します did not open the alarm time dialog")
  type_into "$dialog" "${hour_box[@]}" "${alarm_time:0:2}"
  type_into "$dialog" "${minute_box[@]}" "${alarm_time:3:2}"
  click "$dialog" "${set_button[@]}"
  poll 5 window_gone "$dialog_title" || die "設定します did not take the alarm time"
  click_in_client "$main" "${sound_only_item[@]}"
  click_in_client "$main" "${start_button[@]}"
  # Started, the main window minimises itself.
  poll 5 window_gone "$main_title" || die "起動します did not start the alarm"
}

release_alarm() {
  local main
  main=$(window_titled "$main_title")
  click_in_client "$main" "${release_button[@]}"
}

# ---------------------------------------------------------------- runs

# Start-up, PSS and idle wake-ups, with the real clock: under faketime the
# alarm clock took four times as long to map (about 360 ms against 80 ms) and
# the bare window woke far more often in its first seconds, so the fake clock
# is kept for the run that needs it.
run_idle() { # program key label
  local mark=${#started[@]}
  start_session
  launch "$1"
  measure_idle
  record startup "$2" "$startup_ms"
  record pss "$2" "$pss"
  record idle "$2" "$idle"
  printf '  %-18s start-up %7s ms  PSS %6s MiB  wake-ups/s idle %5s\n' "$3" "$startup_ms" "$pss" "$idle"
  stop_started "$mark"
}

fake_start_for_alarm() {
  date -d "$(date +%F) $alarm_time $alarm_lead_s seconds ago" '+%F %T'
}

# The alarm's phases, with the program's clock started alarm_lead_s before
# 07:30 so that it rings inside the run.
run_alarm() {
  local mark=${#started[@]} launched_us ring_us armed ringing released threads
  start_session
  launched_us=$(now_us)
  launch "$mezamerun" "$(fake_start_for_alarm)"
  ring_us=$((launched_us + alarm_lead_s * 1000000))
  sleep_until $((map_us + idle_from_s * 1000000))

  arm_alarm
  pause "$settle_s"
  (($(now_us) + sample_s * 1000000 < ring_us)) ||
    die "setting the alarm took too long: the armed sample would run into the alarm"
  sample_wakeups
  armed=$rate

  # At the alarm a sound-only alarm rings and brings the main window back.
  sleep_until "$ring_us"
  poll 15 window_shown "$main_title" || die "the alarm did not ring: the main window did not come back"
  pause "$settle_s"
  sample_wakeups
  ringing=$rate
  threads=$(ls /proc/"$pid"/task | wc -l)
  ringing_by_thread

  release_alarm
  pause "$settle_s"
  sample_wakeups
  released=$rate

  record armed mezamerun "$armed"
  record ringing mezamerun "$ringing"
  record released mezamerun "$released"
  record threads mezamerun "$threads"
  printf '  %-18s wake-ups/s armed %5s  ringing %5s  released %5s  threads ringing %s\n' "mezamerun (alarm)" \
    "$armed" "$ringing" "$released" "$threads"
  stop_started "$mark"
}

# ---------------------------------------------------------------- report

median() { # file
  sort -g "$1" | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

spread() { # file decimals: "median [min–max]"
  sort -g "$1" | awk -v d="$2" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%." d "f [%." d "f–%." d "f]", m, v[1], v[NR] }'
}

ratio() { # numerator denominator
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f×", a / b; else printf "n/a" }'
}

verdict() { # value limit
  awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "PASS" : "FAIL") }'
}

# Columns padded by characters: printf would pad by bytes, and '–' takes three.
row() { # label mezamerun bare ratio target
  local widths=(22 25 25 9) i=0 cell
  for cell in "$1" "$2" "$3" "$4"; do
    printf '%s%*s' "$cell" $((widths[i++] - ${#cell})) ''
  done
  printf '%s\n' "$5"
}

# One line: label, mezamerun's figures, the bare window's, ratio, target.
report_line() { # label metric bare-metric decimals target-kind limit
  local label=$1 metric=$2 bare_metric=$3 decimals=$4 kind=$5 limit=$6 ours theirs target=
  ours=$(median "$work/$metric.mezamerun")
  theirs=$(median "$work/$bare_metric.bare")
  case $kind in
    ratio) target="≤ ${limit}×  $(verdict "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')" "$limit")" ;;
    absolute) target="≤ ${limit}/s  $(verdict "$ours" "$limit")" ;;
    none) target="(no target)" ;;
  esac
  row "$label" "$(spread "$work/$metric.mezamerun" "$decimals")" \
    "$(spread "$work/$bare_metric.bare" "$decimals")" "$(ratio "$ours" "$theirs")" "$target"
}

# One line against the text-sized bare window: no target, the ratio only.
reference_line() { # label metric decimals
  local ours theirs
  ours=$(median "$work/$2.mezamerun")
  theirs=$(median "$work/$2.text")
  row "$1" "$(spread "$work/$2.mezamerun" "$3")" "$(spread "$work/$2.text" "$3")" "$(ratio "$ours" "$theirs")" ""
}

report() {
  echo
  echo "Results over $runs runs each: median [min–max]; ratio = mezamerun / bare window (medians)."
  echo "Wake-ups: context switches of all threads over ${sample_s} s, counted with $counter;"
  echo "every phase is compared with the bare window idle."
  echo
  row "" "mezamerun" "bare window" "ratio" "target"
  report_line "start-up (ms)" startup startup 1 ratio 1.3
  report_line "PSS (MiB)" pss pss 1 ratio 1.5
  report_line "wake-ups/s idle" idle idle 2 absolute 1.1
  report_line "wake-ups/s armed" armed idle 2 absolute 1.1
  report_line "wake-ups/s ringing" ringing idle 2 absolute 7.2
  report_line "wake-ups/s released" released idle 2 absolute 1.1
  row "threads ringing" "$(spread "$work/threads.mezamerun" 0)" "" "" "(no target)"
  echo
  echo "Against the bare window sized to a Japanese caption, which fills Qt's font database before it maps:"
  echo
  row "" "mezamerun" "sized to text" "ratio" ""
  reference_line "start-up (ms)" startup 1
  reference_line "PSS (MiB)" pss 1
}

main() {
  ((runs >= 1)) || die "BENCH_RUNS must be at least 1"
  echo "Load: $(uptime)"
  scripts/setup.sh bench
  check_tools
  pick_wakeup_counter
  work=$(mktemp -d "${TMPDIR:-/tmp}/mezamerun-bench.XXXXXX")
  trap cleanup EXIT
  trap 'exit 130' INT TERM

  echo "Building $build (Release) ..."
  build_programs

  local run
  for ((run = 1; run <= runs; run++)); do
    echo "Run $run of $runs"
    run_idle "$mezamerun" mezamerun mezamerun
    run_idle "$bare_window" bare "bare window"
    run_idle "$text_window" text "bare, text-sized"
    run_alarm
  done
  report
  echo
  echo "Load at the end: $(uptime)"
}

main "$@"
