#!/usr/bin/env bash
# The cases of the kernel test, run by the guest's init on the host's files: the updater over the
# ALSA sequencer against the USB MIDI gadget that gadget-keyboard plays. Each prints PASS or FAIL.
#
# From the init: QN_SOURCE_DIR, QN_BUILD_DIR, QN_KEYBOARD_TOOL, QN_GADGET, QN_UDC, and
# QN_KERNEL_WORKAROUND=subscribe to have the keyboard's side hold a write subscription to the
# keyboard's ports, which a backend that sends without subscribing needs (for diagnosis only).
set -uo pipefail

program=$QN_BUILD_DIR/bin/tolvar-updater
image=$QN_SOURCE_DIR/demo/tolvar-demo-image.bin
work=/run/kernel-test
mkdir -p "$work" /run/home /run/tmp /run/user/0 /run/lock
chmod 0700 /run/user/0
# Where the updaters' port locks go, as on the host.
chmod 1777 /run/lock

# Every writable folder is on the guest's tmpfs at /run; the rest of the root is read-only.
export HOME=/run/home TMPDIR=/run/tmp XDG_RUNTIME_DIR=/run/user/0 XDG_CONFIG_HOME=/run/home/.config \
  XDG_STATE_HOME=/run/home/.local/state XDG_CACHE_HOME=/run/home/.cache XDG_DATA_HOME=/run/home/.local/share
export QN_NONINTERACTIVE=1 QN_MIDI_BACKEND=alsa
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS="suppressions=$QN_SOURCE_DIR/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

keyboard_options=()
[ "${QN_KERNEL_WORKAROUND:-}" = subscribe ] && keyboard_options+=(--subscribe)

# No run of the program may hang the guest: well past any wait of its own.
program_limit=120

keyboard_pid=""
events=-1 # what the keyboard's side says, and the end of an updater run in the background

# The guest's wall clock in milliseconds, read by the shell itself (the keyboard's side stamps its
# moments by the same clock).
now_ms() { local now=${EPOCHREALTIME/./}; echo $(( now / 1000 )); }

report() { # report NAME OK DETAIL
  if [ "$2" = 1 ]; then echo "PASS $1"; else echo "FAIL $1: $3"; fi
}

stop_keyboard() {
  [ -n "$keyboard_pid" ] || return 0
  kill "$keyboard_pid" 2>/dev/null
  wait "$keyboard_pid" 2>/dev/null
  keyboard_pid=""
  exec {events}<&-
}

# next_event SECONDS: the keyboard's side's next line, in $event; false when no whole line came
# within SECONDS. The shell reads a pipe a byte at a time, and a starved guest can stop it between
# two bytes for longer than the time it was given: the read that times out keeps what it had of
# the line, and the next read makes the line whole.
pending_event=""
next_event() {
  local part=""
  if read -r -t "$1" -u "$events" part; then
    event=$pending_event$part
    pending_event=""
    return 0
  fi
  pending_event=$pending_event$part
  return 1
}

# said WORD: whether the keyboard's side has said WORD since the last look, without waiting.
said() {
  local event
  while next_event 0.05; do
    [ "$event" = "$1" ] && return 0
  done
  return 1
}

# expect_event WORD SECONDS: waits for the keyboard's side to say WORD; false when it does not
# within SECONDS, or when an updater in the background ends first.
expect_event() {
  local event
  while next_event "$2"; do
    [ "$event" = "$1" ] && return 0
    case "$event" in "updater ended"*) echo "$event before the keyboard's side said \"$1\"" >&2; return 1 ;; esac
  done
  echo "the keyboard's side did not say \"$1\" within $2 s; its errors:" >&2
  cat "$work/keyboard.err" >&2
  return 1
}

# switch_on SETTINGS [gadget-keyboard options]: a power cycle into the mode that SETTINGS names,
# waiting until the host shows the keyboard.
switch_on() {
  stop_keyboard
  rm -f "$work/events"
  mkfifo "$work/events"
  # Held open both ways here, so that a read times out rather than ending with a closed writer.
  exec {events}<>"$work/events"
  pending_event=""
  "$QN_KEYBOARD_TOOL" "$QN_GADGET" "$QN_UDC" "$@" "${keyboard_options[@]}" >"$work/events" 2>"$work/keyboard.err" &
  keyboard_pid=$!
  expect_event ready 90
}

# run_updater NAME ARGS...: runs the program; its status in $status, its stderr in $work/NAME.err.
run_updater() {
  local name=$1
  shift
  timeout --kill-after=5 "$program_limit" "$program" "$@" 2>"$work/$name.err"
  status=$?
}

# start_updater NAME ARGS...: runs the program in the background; it ends with its status and
# says so among the events. $updater is its pid.
start_updater() {
  (run_updater "$@"; echo "updater ended with $status" >"$work/events"; exit "$status") &
  updater=$!
}

case_status_probe() {
  local name="status probe of a 1.0.8 keyboard with the 1.0.9 image answers 5"
  switch_on "mode=normal;version=1.0.8" || { report "$name" 0 "the keyboard did not come up"; return; }
  run_updater probe -RETURN_UPDATE_MODE_STATUS "-ABSOLUTE_FIRMWARE_FILE_PATH=$image"
  report "$name" "$([ "$status" = 5 ] && echo 1)" "status $status; stderr: $(cat "$work/probe.err")"
}

case_silent_update() {
  local name="silent update through update mode delivers the image byte for byte"
  switch_on "mode=update;record=$work/received.bin" || { report "$name" 0 "the keyboard did not come up"; return; }
  run_updater silent -SILENT "-ABSOLUTE_FIRMWARE_FILE_PATH=$image"
  if [ "$status" != 0 ]; then
    report "$name" 0 "status $status; stderr: $(cat "$work/silent.err")"
  elif ! cmp "$work/received.bin" "$image"; then
    report "$name" 0 "the keyboard received $(stat -c %s "$work/received.bin" 2>/dev/null || echo no) bytes, unlike the image"
  else
    report "$name" 1
  fi
}

# The gadget is unbound on the sixth block, as a cable pulled in the middle of a transfer, while
# the updater waits for that block's acknowledge: the system's announcement of the unplug ends the
# run at once, not the 10 s wait. Timed to the updater saying so; its exit (the leak check of an
# instrumented build) takes a while longer on an emulated machine. Well under a second on a guest
# that has its cores, but seconds on one starved by a busy host: the bound keeps clear of both
# that and the acknowledge wait, which a run deaf to the announcement would sit out.
case_unplugged_mid_transfer() {
  local name="a keyboard unplugged mid-transfer ends with 6 at once, not after the acknowledge wait"
  switch_on "mode=update;fault=vanish-after:5" || { report "$name" 0 "the keyboard did not come up"; return; }
  local updater
  start_updater unplugged -SILENT "-ABSOLUTE_FIRMWARE_FILE_PATH=$image"
  if ! expect_event vanished 120; then
    wait "$updater"
    report "$name" 0 "the transfer never reached block 6: status $?; stderr: $(cat "$work/unplugged.err")"
    return
  fi
  local vanished
  vanished=$(now_ms)
  local deadline=$(( vanished + program_limit * 1000 ))
  until grep -q "the keyboard stopped answering" "$work/unplugged.err" 2>/dev/null || ! kill -0 "$updater" 2>/dev/null ||
    [ "$(now_ms)" -ge "$deadline" ]; do
    sleep 0.02
  done
  local waited=$(( $(now_ms) - vanished ))
  wait "$updater"
  status=$?
  echo "== the updater said the keyboard stopped answering $waited ms after it vanished"
  local ok=""
  [ "$status" = 6 ] && grep -q "the keyboard stopped answering" "$work/unplugged.err" && [ "$waited" -lt 5000 ] && ok=1
  report "$name" "$ok" "status $status after $waited ms; stderr: $(cat "$work/unplugged.err")"
}

# Another program holds the keyboard's raw MIDI device (both of its cables, both ways), as a
# program using raw MIDI would: the kernel refuses the updater's subscriptions, and the status
# probe says why on stderr, naming the program, and ends with 1 as for no keyboard.
case_busy_keyboard() {
  local name="a status probe of a keyboard that another program holds says why and answers 1"
  switch_on "mode=normal;version=1.0.8" || { report "$name" 0 "the keyboard did not come up"; return; }
  local card=""
  for folder in /proc/asound/card[0-9]*; do
    [ "$(cat "$folder/id" 2>/dev/null)" = Tolvar ] && card=${folder#/proc/asound/card}
  done
  [ -n "$card" ] || { report "$name" 0 "no sound card \"Tolvar\" on the host's side: $(cat /proc/asound/cards)"; return; }
  local device=/dev/snd/midiC${card}D0
  (exec 3<>"$device" 4<>"$device" && exec sleep 600) &
  local holder=$!
  # Until the holder has the device open.
  local deadline=$(( $(now_ms) + 10000 ))
  until [ "$(ls -l /proc/$holder/fd 2>/dev/null | grep -c "$device")" = 2 ] || [ "$(now_ms)" -ge "$deadline" ]; do
    sleep 0.05
  done
  run_updater busy -RETURN_UPDATE_MODE_STATUS "-ABSOLUTE_FIRMWARE_FILE_PATH=$image"
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  local said="^tolvar-updater: the keyboard \"Tolvar\" is held by another program \(sleep \(pid $holder\)\)"
  local ok=""
  [ "$status" = 1 ] && [ "$(grep -cE "$said" "$work/busy.err")" = 1 ] && ok=1
  report "$name" "$ok" "status $status; stderr: $(cat "$work/busy.err")"
}

# A first updater holds the keyboard in the middle of a transfer; a second one must be turned
# away, saying which updater holds it (it then finds no keyboard it may use), and the first must
# still finish whole.
case_second_updater_refused() {
  local name="a second updater on a keyboard that one is updating is refused"
  switch_on "mode=update;record=$work/first.bin" --hold-after 3 ||
    { report "$name" 0 "the keyboard did not come up"; return; }
  local updater
  start_updater first -SILENT "-ABSOLUTE_FIRMWARE_FILE_PATH=$image"
  local first=$updater
  if ! expect_event holding 120; then
    wait "$first"
    report "$name" 0 "the first transfer never reached block 4: status $?; stderr: $(cat "$work/first.err")"
    return
  fi
  # The acknowledges are held only until the second has said why it is turned away, not for its
  # whole run; the keyboard lets each go after a few seconds and holds the next, as the first
  # gives up on one after 10 s, and a starved guest can take longer than that to start the second.
  local refusal="^tolvar-updater: another updater \(pid [0-9]+\) is using the keyboard"
  (run_updater second -SILENT "-ABSOLUTE_FIRMWARE_FILE_PATH=$image"; exit "$status") &
  local second_pid=$!
  local deadline=$(( $(now_ms) + program_limit * 1000 ))
  until grep -qE "$refusal" "$work/second.err" 2>/dev/null || ! kill -0 "$second_pid" 2>/dev/null ||
    [ "$(now_ms)" -ge "$deadline" ]; do
    sleep 0.05
  done
  kill -USR1 "$keyboard_pid"
  wait "$second_pid"
  local second=$?
  wait "$first"
  local first_status=$?
  echo "== the second updater said: $(cat "$work/second.err")"
  local ok=""
  [ "$second" != 0 ] && grep -qE "$refusal" "$work/second.err" &&
    [ "$first_status" = 0 ] && cmp -s "$work/first.bin" "$image" && ok=1
  report "$name" "$ok" "second: status $second; first: status $first_status, stderr: $(cat "$work/first.err")"
}

# Another program on the machine sends the updater's input port a SysEx larger than the
# sequencer library's default input buffer while the updater waits for an acknowledge: the updater
# must still read past it and hear the keyboard, not spin on a read that cannot take it.
case_oversized_neighbour_sysex() {
  local name="a neighbour's oversized SysEx leaves the transfer whole"
  switch_on "mode=update;record=$work/neighbour.bin" --hold-after 3 --neighbour-sysex 20000 ||
    { report "$name" 0 "the keyboard did not come up"; return; }
  local updater
  start_updater neighbour -SILENT "-ABSOLUTE_FIRMWARE_FILE_PATH=$image"
  if ! expect_event holding 120 || ! expect_event "neighbour sent" 10; then
    kill -USR1 "$keyboard_pid" 2>/dev/null
    wait "$updater"
    report "$name" 0 "the neighbour's SysEx did not go out: status $?; stderr: $(cat "$work/neighbour.err")"
    return
  fi
  # Time for the updater to meet the SysEx before the acknowledge comes behind it.
  sleep 1
  kill -USR1 "$keyboard_pid"
  wait "$updater"
  local status=$?
  local ok=""
  [ "$status" = 0 ] && cmp -s "$work/neighbour.bin" "$image" && ok=1
  report "$name" "$ok" "status $status; stderr: $(cat "$work/neighbour.err")"
}

# The updater is stopped (SIGSTOP, as Ctrl+Z does) while it waits for the acknowledge of the
# image's one block; the keyboard acknowledges during the stop, and the updater runs again just past
# the end of its 10 s wait: too little past it to count as a stop (100 ms), so only the marker that
# the updater sends through the sequencer behind what reached it, once its time is up, lets it hear
# the acknowledge that waits in its queue. The run goes on and ends 0.
#
# Every moment is placed from what the guest itself records, not from when this script reads of it
# (on a starved guest, a second and more later): the wait's end from when the block reached the
# keyboard, which the keyboard notes as it happens (the updater's wait began a little before); the
# acknowledge's arrival from the sequencer's own count of what waits in the updater's input queue.
# The stop's start does not matter, as the updater waits for its whole 10 s in one piece: it is
# stopped at once. Where the guest cannot place a moment (the updater ended before it could be
# stopped, or was stopped too late), the attempt says so and is made again, three times at most.
#
# On a quiet guest the resume falls inside those 100 ms, and a program that dropped an answer that
# had reached it before it looked ends 6 here. On a starved one the resume can come later, which the
# updater rightly counts as a stop (2 s more, in which it hears the acknowledge anyway): the case
# then shows the behaviour on the real kernel without guarding it, and says so. The fake kernel's
# test of the ALSA backend's settle guards it on every machine.
resume_past_the_end_ms=30

# queued_for_updater: the sequencer's cells in use in the updater's input queue (events it has not
# read yet); empty where the updater's client is not there.
queued_for_updater() {
  awk '/^Client / { mine = index($0, "\"Quendra MIDI link\"") > 0; input = 0 }
       mine && /Input pool/ { input = 1 }
       mine && input && /Cells in use/ { print $NF; exit }' /proc/asound/seq/clients 2>/dev/null
}

# event_value PREFIX SECONDS: waits for the keyboard's line "PREFIX VALUE"; VALUE in $value.
event_value() {
  local event
  while next_event "$2"; do
    case "$event" in
      "$1 "*) value=${event#"$1 "}; return 0 ;;
      "updater ended"*) echo "$event before the keyboard's side said \"$1\"" >&2; return 1 ;;
    esac
  done
  echo "the keyboard's side did not say \"$1\" within $2 s" >&2
  return 1
}

# sleep_until MS: by the guest's clock, starting no process (each takes milliseconds of its own
# on an emulated machine, and more from the host's files over 9p): a timed read of a FIFO that no
# one writes to, then a spin for the last few milliseconds. $clock is the time it ended.
mkfifo "$work/never" 2>/dev/null
exec {never}<>"$work/never"
sleep_until() {
  clock=${EPOCHREALTIME/./}
  local left=$(( $1 - clock / 1000 ))
  if [ "$left" -gt 20 ]; then
    left=$(( left - 20 ))
    read -r -t "$(( left / 1000 )).$(( left % 1000 / 100 ))$(( left % 100 / 10 ))$(( left % 10 ))" -u "$never"
  fi
  until clock=${EPOCHREALTIME/./}; clock=$(( clock / 1000 )); [ "$clock" -ge "$1" ]; do :; done
}

# One attempt; $attempt_result is pass, fail or again, $attempt_detail says why.
stopped_across_the_wait_attempt() {
  attempt_result=fail
  attempt_detail=""
  switch_on "mode=update;record=$work/stopped.bin" --hold-after 0 --hold-long ||
    { attempt_detail="the keyboard did not come up"; return; }
  local updater
  start_updater stopped -SILENT "-ABSOLUTE_FIRMWARE_FILE_PATH=$work/one-block.bin"
  local arrived value
  if ! expect_event holding 120 || ! event_value "block arrived at" 10; then
    kill -USR1 "$keyboard_pid" 2>/dev/null
    wait "$updater"
    attempt_detail="the block never reached the keyboard: status $?; stderr: $(cat "$work/stopped.err")"
    return
  fi
  arrived=$value
  local program stopped_at
  program=$(pgrep -n -x tolvar-updater)
  if [ -z "$program" ] || ! kill -STOP "$program" 2>/dev/null; then
    wait "$updater"
    attempt_result=again
    attempt_detail="the updater ended (status $?) before it could be stopped, $(( $(now_ms) - arrived )) ms after the block reached the keyboard"
    return
  fi
  stopped_at=$(now_ms)
  # A program on its way out (its ports closed) can still be there to stop.
  if [ -z "$(queued_for_updater)" ]; then
    kill -USR1 "$keyboard_pid"
    kill -CONT "$program"
    wait "$updater"
    attempt_result=again
    attempt_detail="the updater was ending (status $?) when it was stopped, $(( stopped_at - arrived )) ms after the block reached the keyboard"
    return
  fi
  # The wait began before the block arrived, by as long as the block took to get there: a second
  # is left for that, so that the stop surely comes before the wait's end.
  if [ "$stopped_at" -ge $(( arrived + 9000 )) ]; then
    kill -USR1 "$keyboard_pid"
    kill -CONT "$program"
    wait "$updater"
    attempt_result=again
    attempt_detail="the updater was stopped only $(( stopped_at - arrived )) ms after the block reached the keyboard (status $?)"
    return
  fi
  kill -USR1 "$keyboard_pid"
  local answered queued="" queued_at deadline
  answered=""
  event_value "answered at" 60 && answered=$value
  deadline=$(( $(now_ms) + 60000 ))
  until [ -n "$queued" ] && [ "$queued" -gt 0 ]; do
    if [ "$(now_ms)" -ge "$deadline" ]; then
      kill -CONT "$program"
      wait "$updater"
      attempt_detail="the acknowledge never reached the updater's queue (answered at ${answered:-never}; cells: ${queued:-no client}); status $?; stderr: $(cat "$work/stopped.err")"
      return
    fi
    sleep 0.01
    queued=$(queued_for_updater)
  done
  queued_at=$(now_ms)
  local resume_at=$(( arrived + 10000 + resume_past_the_end_ms ))
  [ "$queued_at" -gt "$resume_at" ] && resume_at=$queued_at
  sleep_until "$resume_at"
  local resumed=$clock
  kill -CONT "$program"
  wait "$updater"
  local status=$?
  local past=$(( resumed - arrived - 10000 ))
  echo "== stopped $(( stopped_at - arrived )) ms after the block reached the keyboard; answered $(( ${answered:-$queued_at} - arrived )) ms after," \
    "in the updater's queue by $(( queued_at - arrived )) ms; resumed $past ms past the wait's end counted from the block's arrival"
  if [ "$past" -gt 100 ]; then
    echo "== (over 100 ms past: the updater counts a stop there, so this run did not guard that the answer in its queue is heard)"
  fi
  attempt_detail="pid $program; status $status; stderr: $(cat "$work/stopped.err")"
  [ "$status" = 0 ] && cmp -s "$work/stopped.bin" "$work/one-block.bin" && attempt_result=pass
}

case_stopped_across_the_acknowledge_wait() {
  local name="an acknowledge sent while the updater was stopped across its wait's end is heard"
  head -c 512 "$image" >"$work/one-block.bin"
  local attempt attempt_result attempt_detail
  for attempt in 1 2 3; do
    stopped_across_the_wait_attempt
    [ "$attempt_result" = again ] || break
    echo "== attempt $attempt could not be placed: $attempt_detail; trying again"
  done
  [ "$attempt_result" = again ] && attempt_detail="no attempt of 3 could be placed; the last: $attempt_detail"
  report "$name" "$([ "$attempt_result" = pass ] && echo 1)" "$attempt_detail"
}

# The window's real path in one process, as every user with a keyboard takes it: the updater starts
# with the keyboard in normal mode; UPDATE FIRMWARE; the keyboard restarts as "Updater" (a new
# client and card); NEXT; the image arrives byte for byte; the keyboard restarts in normal mode
# with the new version; NEXT; the window says it was updated. The program runs under an Xvfb of
# the guest's own; xdotool clicks where the skin puts the buttons, and the program's test state
# snapshot tells what the window shows.
window_pid=""
window_id=""
window_state=$work/window.state

# shown NAME [TEXT]: the control shows (with that text).
shown() {
  awk -F '\t' -v name="$1" -v text="${2-}" -v check="${2:+1}" '
    { n = split($1, parts, "/"); if (parts[n] == name && $2 == "1" && (check == "" || $3 == text)) found = 1 }
    END { exit !found }' "$window_state" 2>/dev/null
}

# wait_shown SECONDS NAME [TEXT]
wait_shown() {
  local deadline=$(( $(now_ms) + $1 * 1000 ))
  until shown "$2" "${3-}"; do
    { [ "$(now_ms)" -ge "$deadline" ] || ! kill -0 "$window_pid" 2>/dev/null; } && return 1
    sleep 0.1
  done
}

click() { # click X Y
  xdotool mousemove --window "$window_id" "$1" "$2" click 1 >/dev/null 2>&1
  xdotool mousemove 1279 1023 >/dev/null 2>&1
}

# click_until BUTTON X Y CONDITION...: clicks BUTTON at X Y until the command CONDITION holds, and
# again every 10 s while BUTTON still shows (as a person clicks again when the keyboard took a
# moment to show its new ports). Never where BUTTON is gone: the window's next button in that
# place may be under the pointer (RESTART where NEXT was), and a starved window can still be at
# work on the last click when its snapshot is read. False after 120 s or when the window ends.
click_until() {
  local button=$1 x=$2 y=$3
  shift 3
  local deadline=$(( $(now_ms) + 120000 ))
  local clicked=""
  until "$@"; do
    { [ "$(now_ms)" -ge "$deadline" ] || ! kill -0 "$window_pid" 2>/dev/null; } && return 1
    if { [ -z "$clicked" ] || [ "$(now_ms)" -ge $(( clicked + 10000 )) ]; } && shown "$button"; then
      click "$x" "$y"
      clicked=$(now_ms)
    fi
    sleep 0.1
  done
}

case_window_update() {
  local name="the window updates a keyboard in normal mode through its restart in update mode"
  switch_on "mode=normal;version=1.0.8" || { report "$name" 0 "the keyboard did not come up"; return; }
  # The host's root is read-only: the X server gets writable /tmp and keymap folders in a mount
  # namespace of its own, and the program reaches it through its abstract socket.
  rm -f "$work/xvfb.fd"
  unshare -m sh -c 'mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs /var/lib/xkb &&
    exec Xvfb :71 -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp' 3>"$work/xvfb.fd" >"$work/xvfb.log" 2>&1 &
  local xvfb=$!
  local deadline=$(( $(now_ms) + 120000 ))
  until [ -s "$work/xvfb.fd" ] || ! kill -0 "$xvfb" 2>/dev/null || [ "$(now_ms)" -ge "$deadline" ]; do sleep 0.1; done
  local problem=""
  DISPLAY=:71 QN_TEST_STATE_FILE=$window_state timeout --kill-after=5 $(( program_limit * 3 )) \
    "$program" "-ABSOLUTE_FIRMWARE_FILE_PATH=$image" 2>"$work/window.err" &
  window_pid=$!
  export DISPLAY=:71
  # By its title: $window_pid is the time limit's, not the program's. No other window is there.
  window_id=$(timeout 120 xdotool search --sync --onlyvisible --name Tolvar 2>/dev/null | head -n 1)
  local done_text="Your Tolvar has been successfully updated. You may now close this application."
  if [ -z "$window_id" ]; then
    problem="no window showed; the X server said: $(cat "$work/xvfb.log")"
  elif ! wait_shown 120 buttonUpdateFirmware; then
    problem="UPDATE FIRMWARE did not show"
  elif ! click_until buttonUpdateFirmware 301 279 shown buttonManualDeviceReadyForUpdateButton; then
    problem="the instruction to restart in update mode did not show"
  elif ! switch_on "mode=update;record=$work/window.bin"; then
    problem="the keyboard did not come back in update mode"
  # The keyboard's word, not the window's "in progress": a starved window can go from NEXT to the
  # end of the transfer without painting the label in between.
  elif ! click_until buttonManualDeviceReadyForUpdateButton 328 279 said started; then
    problem="NEXT did not start the transfer"
  elif ! wait_shown 120 buttonManualDeviceHasUpdatedRescanButton; then
    problem="the transfer did not end with the instruction to restart the keyboard"
  elif ! cmp -s "$work/window.bin" "$image"; then
    problem="the keyboard received $(stat -c %s "$work/window.bin" 2>/dev/null || echo no) bytes, unlike the image"
  elif ! switch_on "mode=normal;version=1.0.9"; then
    problem="the keyboard did not come back in normal mode"
  elif ! click_until buttonManualDeviceHasUpdatedRescanButton 224 279 shown labelUpdateProcessInformation "$done_text"; then
    problem="the window did not say the keyboard was updated"
  fi
  [ -n "$window_id" ] && click 72 279
  # The leak check at the exit of an instrumented build takes a while on a starved guest.
  deadline=$(( $(now_ms) + 60000 ))
  while kill -0 "$window_pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.1; done
  kill "$window_pid" 2>/dev/null
  wait "$window_pid"
  status=$?
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  unset DISPLAY
  [ -z "$problem" ] && [ "$status" != 0 ] && problem="EXIT ended the program with $status"
  echo "== the window showed last:"
  grep -P '\t1\t.' "$window_state" 2>/dev/null | sed 's/^/==   /'
  report "$name" "$([ -z "$problem" ] && echo 1)" "$problem; stderr: $(cat "$work/window.err")"
}

for one in case_status_probe case_busy_keyboard case_silent_update case_unplugged_mid_transfer \
  case_second_updater_refused case_oversized_neighbour_sysex case_stopped_across_the_acknowledge_wait \
  case_window_update; do
  started=$(now_ms)
  "$one"
  echo "== $one took $(( $(now_ms) - started )) ms"
done
stop_keyboard
