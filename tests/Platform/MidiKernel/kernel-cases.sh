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
mkdir -p "$work" /run/home /run/tmp /run/user/0
chmod 0700 /run/user/0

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

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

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

# expect_event WORD SECONDS: waits for the keyboard's side to say WORD; false when it does not
# within SECONDS, or when an updater in the background ends first.
expect_event() {
  local line
  while read -r -t "$2" -u "$events" line; do
    [ "$line" = "$1" ] && return 0
    case "$line" in "updater ended"*) echo "$line before the keyboard's side said \"$1\"" >&2; return 1 ;; esac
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

# The gadget is unbound on the sixth block, as a cable pulled in the middle of a transfer: the
# updater hears nothing more and gives up after its 10 s acknowledge wait, not later.
case_unplugged_mid_transfer() {
  local name="a keyboard unplugged mid-transfer ends with 6 within the acknowledge wait"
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
  wait "$updater"
  status=$?
  local waited=$(( $(now_ms) - vanished ))
  echo "== the updater ended $waited ms after the keyboard vanished"
  # The acknowledge wait is 10 s; the rest is the emulated machine's slowness in ending the run.
  local ok=""
  [ "$status" = 6 ] && grep -q "the keyboard stopped answering" "$work/unplugged.err" && [ "$waited" -lt 20000 ] && ok=1
  report "$name" "$ok" "status $status after $waited ms; stderr: $(cat "$work/unplugged.err")"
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
  # whole run: the first waits 10 s for each, and a whole run of the second can take longer than
  # that in a slow emulated machine.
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

for one in case_status_probe case_silent_update case_unplugged_mid_transfer case_second_updater_refused; do
  started=$(now_ms)
  "$one"
  echo "== $one took $(( $(now_ms) - started )) ms"
done
stop_keyboard
