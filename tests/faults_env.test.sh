#!/usr/bin/env bash
# The real demo where the machine lacks something: no display at all (it says so on standard
# error and fails, since no box can be shown), no sound device (it runs in silence and ends
# normally), and memory (each start ends with its message and status 1, or runs).
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
passed=0

# Low memory: the demo under `ulimit -v`, stepped every 5 MB from where the GL driver cannot even
# load to well past where the demo runs (on Mesa's llvmpipe, two cores: refused contexts to
# 240 MB, the driver failing inside its set-up at 245-270 MB, bitmaps that cannot be mapped at
# 275-290 MB, the driver giving up in the set-up's lists and the first frames at 295-320 MB; it
# runs from 305-335 MB, varying from run to run, and now and then a start still fails at 400 MB:
# each thread that allocates can take an arena of 64 MB). The driver's failures sit in windows
# 5 to 20 MB wide that move with the program's size, so two builds are swept: the Release
# program as ./run builds it, and one with debug information (RelWithDebInfo; the driver's
# fault while the set-up compiled the font's lists ended both by a signal at 295 MB). Each step
# ends with its message and status 1, or runs: never a signal, never Xlib's own exit. The test
# build cannot be one of them: its sanitizers reserve terabytes of address space and it cannot
# start under any such limit, so both are built here, without them.
builds=("$PWD/build/release:Release" "$PWD/build/relwithdebinfo:RelWithDebInfo")
for build in "${builds[@]}"; do
  folder=${build%%:*}
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="${build#*:}" >/dev/null
  cmake --build "$folder" --target vrk >"$work/build.log" 2>&1 || { tail -n 20 "$work/build.log" >&2; fail "the ${build#*:} build failed"; }
done

# The top-level windows' names on the display, in one look.
window_names() { xwininfo -root -tree 2>/dev/null | grep -o '^ *0x[0-9a-f]* "[^"]*"' || true; }
has_window() { [[ "$1" == *"\"$2\""* ]]; }

# One start of BUILD's demo under `ulimit -v` LIMIT MB; prints the step's outcome, "FAIL:" first
# when it ended as none may. It runs once it has drawn a second of frames
# (its frame log): past the song's start and the driver's code for the first frames.
memory_step() {
  local build=$1 limit=$2 frames="$work/frames.log"
  rm -f "$frames"
  (ulimit -v $((limit * 1000)) && cd "$data_source" &&
    exec env --default-signal=INT "${build%%:*}/vrk" --frame-log "$frames") >"$work/vrk.log" 2>&1 &
  vrk_pid=$!
  local shown="" asked=0 names lines=() ended=""
  for _ in $(seq 240); do
    kill -0 "$vrk_pid" 2>/dev/null || { ended=yes; break; }
    names=$(window_names)
    if [ $asked -eq 0 ] && has_window "$names" "Start FullScreen?"; then
      answer_box "Start FullScreen?" Escape 50 || true
      asked=1
    fi
    for box in ERROR Error; do
      if has_window "$names" "$box"; then
        shown="$shown $box"
        answer_box "$box" Return 50 || true
      fi
    done
    [ -s "$frames" ] && mapfile -t lines <"$frames"
    [ "${#lines[@]}" -ge 40 ] && break
    sleep 0.5
  done
  local step="$limit MB ${build#*:}:"
  if [ -z "$ended" ] && [ "${#lines[@]}" -ge 40 ]; then
    local win
    win=$(window_id VRK)
    [ -n "$win" ] && focus "$win"
    press Escape
    if ! wait_for_exit 300; then
      echo "$step FAIL: runs, and ESC does not end it"
    elif [ "$vrk_status" -ne 0 ]; then
      echo "$step FAIL: runs, and ESC ends it with status $vrk_status"
    else
      echo "$step runs${shown:+ after$shown}"
    fi
  elif ! wait_for_exit 100; then
    echo "$step FAIL: neither runs nor ends (boxes:${shown:- none})"
    where_it_waits >&2
  else
    ended_step "$step" "$shown"
  fi
  if [ -n "$vrk_pid" ]; then
    kill -9 "$vrk_pid" 2>/dev/null || true
    wait_for_exit || true
  fi
}

# Where a start that neither runs nor ends waits: each of its threads' stack, for the report.
where_it_waits() {
  echo "--- the stacks of the start that neither runs nor ends ($vrk_pid):"
  timeout 60 gdb -q -batch -p "$vrk_pid" -ex 'thread apply all bt 30' 2>&1 | grep -E '^(#|Thread)' || echo "(gdb could not attach)"
  pgrep -a -P "$vrk_pid" || true
}

# The outcome of a STEP that ended by itself after the boxes SHOWN.
ended_step() {
  local step=$1 shown=$2
  local said
  said=$(grep -v '^libGL error' "$work/vrk.log" | grep -v '^VRK: no sound output' | head -n 2 | tr '\n' ' ' || true)
  if grep -q "X Error of failed request" "$work/vrk.log"; then
    echo "$step FAIL: Xlib's own exit, status $vrk_status"
  elif [ "$vrk_status" -gt 128 ]; then
    echo "$step FAIL: signal $((vrk_status - 128))${shown:+ after$shown}${said:+, \"${said% }\"}"
  elif [ "$vrk_status" -ne 1 ]; then
    echo "$step FAIL: status $vrk_status${shown:+ after$shown}${said:+, \"${said% }\"}"
  elif [ -z "$shown" ] && [ -z "$said" ]; then
    echo "$step FAIL: status 1 without a word"
  else
    echo "$step status 1 after${shown:- no box}${said:+, \"${said% }\"}"
  fi
}

# A share of the steps, one after another, on a display of its own; outcomes into FILE. Most of
# a step that runs is the ten seconds' wait before the song, so many run at once, and the cases
# below run meanwhile: the limit is each process's own address space, which the demos beside it
# do not change. VRK_SWEEP_DISPLAYS sets how many at once.
sweep_worker() {
  local results=$1
  shift
  work=$(mktemp -d "$work/worker.XXXX")
  xvfb_pid="" vrk_pid=""
  trap xvfb_demo_cleanup EXIT
  trap 'exit 1' TERM
  export SDL_AUDIODRIVER=dummy
  # Without the keyboard's auto-repeat: on a busy machine a key's release can come so late that
  # the key, repeating, reaches the next window (the demo's, after its start question).
  start_server Xvfb -screen 0 640x480x16 -nolisten tcp -r
  local step outcome
  for step in "$@"; do
    memory_step "${step% *}" "${step##* }" >"$work/outcome"
    outcome=$(<"$work/outcome")
    echo "$outcome" >>"$results"
    # What a step that ended as none may said, for the report.
    if [[ "$outcome" == *": FAIL:"* ]]; then
      { echo "--- $outcome; its output:"; tail -n 20 "$work/vrk.log"; } >&2
    fi
  done
}

displays=${VRK_SWEEP_DISPLAYS:-12}
steps=()
for limit in $(seq 150 5 400); do
  for build in "${builds[@]}"; do steps+=("$build $limit"); done
done
sweep_started=$SECONDS
worker_pids=()
stop_workers() {
  [ ${#worker_pids[@]} -gt 0 ] || return 0
  kill "${worker_pids[@]}" 2>/dev/null || true
  wait "${worker_pids[@]}" 2>/dev/null || true
}
trap 'stop_workers; xvfb_demo_cleanup' EXIT
for ((w = 0; w < displays; w++)); do
  share=()
  for ((i = w; i < ${#steps[@]}; i += displays)); do share+=("${steps[i]}"); done
  sweep_worker "$work/results.$w" "${share[@]}" 2>"$work/worker-errors.$w" &
  worker_pids+=($!)
done
# The cases below run on the display of their own meanwhile; the sweep's outcomes come at the end.

# No display: DISPLAY unset, or naming a display where no server answers.
for display in unset :97; do
  status=0
  if [ "$display" = unset ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$vrk" >"$work/out.log" 2>"$work/err.log" || status=$?
  else
    env -u WAYLAND_DISPLAY DISPLAY="$display" timeout 20 "$vrk" >"$work/out.log" 2>"$work/err.log" || status=$?
  fi
  [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "no display ($display): exit status $status"
  grep -q "VRK needs a display" "$work/err.log" || { cat "$work/err.log" >&2; fail "no display ($display): no message on stderr"; }
  echo "ok: no display (DISPLAY $display): status $status, \"$(head -n1 "$work/err.log")\""
  passed=$((passed + 1))
done

# No sound device: SDL's own choice of driver, with no card and no sound server to reach.
start_display
unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE AUDIODEV
export PULSE_SERVER=unix:/nonexistent PIPEWIRE_REMOTE=/nonexistent ALSA_CARD=none
start_vrk "$PWD"
answer_windowed
win=$(wait_for_window VRK) || fail "no sound device: no VRK window"
# The first frame comes ten seconds after the start; from then on the picture moves.
moved=0
for _ in $(seq 15); do
  kill -0 "$vrk_pid" 2>/dev/null || fail "no sound device: the demo ended by itself"
  read -r moved brightest < <(picture_motion "$win" 0.3) || fail "no sound device: no picture"
  [ "$moved" -gt 100 ] && [ "$brightest" -gt 40 ] && break
  sleep 1
done
[ "$moved" -gt 100 ] || fail "no sound device: the timeline never started"
sleep 1
quit_with_escape "no sound device"
grep -q "^VRK: no sound output (.*): the demo runs in silence.$" "$work/vrk.log" ||
  { cat "$work/vrk.log" >&2; fail "no sound device: the demo does not say so"; }
echo "ok: no sound device: the timeline runs ($moved pixels moved in 0.3 s) and ESC ends it with status 0"
passed=$((passed + 1))
# Memory running out in the scene's set-up: the test build's seam (VRK_FAIL_FONT_BUILD) makes the
# font's first or second build run out where it takes its geometry. The "ERROR" box says
# "Initialization failed." with "Out of memory." under it and the demo ends with status 1, at the
# start as after F1. The box's text is drawn, not named: its second line shows in its height, a
# line more than the one-line start question's.
set_up_out_of_memory() {  # NAME BUILD: the font's BUILD-th build runs out
  local name=$1 question box question_size box_size win
  rm -f "$work/set-up-frames.log"
  vrk_args=(--frame-log "$work/set-up-frames.log")
  VRK_FAIL_FONT_BUILD=$2 start_vrk "$PWD"
  vrk_args=()
  question=$(wait_for_window "Start FullScreen?") || fail "$name: no start question"
  question_size=$(geometry "$question")
  answer_windowed
  if [ "$2" -gt 1 ]; then
    win=$(wait_for_window VRK) || fail "$name: no VRK window"
    for _ in $(seq 300); do [ -s "$work/set-up-frames.log" ] && break; sleep 0.1; done
    [ -s "$work/set-up-frames.log" ] || fail "$name: no frame 30 s after the window"
    focus "$win"
    press F1
  fi
  box=$(wait_for_window ERROR 300) || fail "$name: no ERROR box"
  box_size=$(geometry "$box")
  answer_box ERROR Return
  wait_for_exit 100 || fail "$name: the demo did not end after the box"
  [ "$vrk_status" -eq 1 ] || fail "$name: exit status $vrk_status"
  [ -z "$(window_id VRK)" ] || fail "$name: a VRK window is left behind"
  ! grep -q "VRK: out of memory" "$work/vrk.log" || fail "$name: the demo's last word instead of the set-up's failure"
  [ "${box_size#*x}" -gt "${question_size#*x}" ] ||
    fail "$name: the ERROR box ($box_size) holds one line, as the start question ($question_size)"
  echo "ok: $name: the ERROR box of two lines ($box_size; the start question $question_size), then status 1"
  passed=$((passed + 1))
}
set_up_out_of_memory "the set-up out of memory at the start" 1
set_up_out_of_memory "the set-up out of memory after F1" 2

workers_failed=0
for pid in "${worker_pids[@]}"; do wait "$pid" || workers_failed=$((workers_failed + 1)); done
worker_pids=()
rm -f "$work/vrk.log"  # the cases' above: a failure below reports the steps' own
table=$(cat "$work"/results.* | sort -t' ' -k1,1n -k3,3)
echo "under ulimit -v, ${#steps[@]} starts on $displays displays in $((SECONDS - sweep_started)) s:"
sed 's/^/  /' <<<"$table"
if [ "$workers_failed" -gt 0 ] || grep -q ': FAIL:' <<<"$table"; then
  cat "$work"/worker-errors.* >&2
  [ "$workers_failed" -eq 0 ] || fail "$workers_failed of the sweep's displays stopped before their last step"
  fail "under ulimit -v, $(grep -c ': FAIL:' <<<"$table") starts ended as none may"
fi
[ "$(wc -l <<<"$table")" -eq "${#steps[@]}" ] || fail "the sweep has $(wc -l <<<"$table") outcomes for ${#steps[@]} starts"
echo "ok: under ulimit -v, each start ends with its message and status 1, or runs"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
