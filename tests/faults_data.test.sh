#!/usr/bin/env bash
# The real demo, each of its data files missing in turn or replaced by a corrupt one, driven
# as a person would. A required bitmap missing or refused ends the start with "Initialization
# failed." (after the loader's own message when the file is there but refused) and leaves no
# window; the optional particle bitmap and the song only take something away: the timeline
# runs on, without particle texture or in silence. The same for files without read permission.
set -euo pipefail
vrk=$(realpath "${1:?build folder}/vrk")
source "$(dirname "$0")/support/xvfb_demo.sh"
start_display
passed=0

# Header size 64 is no bitmap header form: the loader refuses it with its message.
corrupt_bitmap() {
  python3 - "$1" "$2" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[14:18] = (64).to_bytes(4, "little")
open(sys.argv[2], "wb").write(data)
PY
}
corrupt_song() { head -c 65536 /dev/urandom >"$1"; }

# A fault that must end the start: BOXES are the captions expected in order, each answered
# with Return; then the demo is gone with status 1 (it did not run) and no window.
fails_start() {
  local name=$1 folder=$2
  shift 2
  start_vrk "$folder"
  answer_windowed
  local caption
  for caption in "$@"; do
    answer_box "$caption" Return || fail "$name: no \"$caption\" box"
  done
  wait_for_exit 100 || fail "$name: the demo did not end after the boxes"
  [ "$vrk_status" -eq 1 ] || { cat "$work/vrk.log" >&2; fail "$name: exit status $vrk_status"; }
  [ -z "$(window_id VRK)" ] || fail "$name: a VRK window is left behind"
  echo "ok: $name: $* then status 1, no window left"
  passed=$((passed + 1))
}

# A fault the timeline runs on with: past the song start the window moves and is not black,
# no box is shown, and the song is heard (SOUND=loud) or not (SOUND=silent); SAID, when given,
# is what the demo tells on standard error.
runs_on() {
  local name=$1 folder=$2 sound=$3 error_box=${4:-} said=${5:-}
  local audio="$work/audio-$(basename "$folder").raw"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" start_vrk "$folder"
  answer_windowed
  if [ -n "$error_box" ]; then
    answer_box "$error_box" Return || fail "$name: no \"$error_box\" box"
  fi
  local win
  win=$(wait_for_window VRK) || fail "$name: no VRK window"
  for _ in $(seq 150); do [ -s "$audio" ] && break; sleep 0.1; done
  [ -s "$audio" ] || fail "$name: the first frame never came (no sound output opened)"
  sleep 1.5
  kill -0 "$vrk_pid" 2>/dev/null || fail "$name: the demo ended by itself"
  local box
  for box in ERROR Error "SHUTDOWN ERROR"; do
    [ -z "$(window_id "$box")" ] || fail "$name: unexpected \"$box\" box"
  done
  read -r moved brightest < <(picture_motion "$win") || fail "$name: no picture of the window"
  [ "$moved" -gt 100 ] && [ "$brightest" -gt 40 ] ||
    fail "$name: the picture stands still or is black ($moved pixels moved, brightest $brightest)"
  read -r peak frames < <(audio_peak "$audio")
  case $sound in
    loud) [ "$peak" -gt 1000 ] || fail "$name: the song is not heard (peak $peak)" ;;
    silent) [ "$peak" -eq 0 ] || fail "$name: sound where silence belongs (peak $peak)" ;;
  esac
  quit_with_escape "$name"
  if [ -n "$said" ]; then
    grep -qF "$said" "$work/vrk.log" || { cat "$work/vrk.log" >&2; fail "$name: it does not say \"$said\""; }
  fi
  echo "ok: $name: runs on ($moved pixels moved in 0.5 s, brightest $brightest; $frames audio frames, peak $peak)"
  passed=$((passed + 1))
}

for bitmap in kina Kalo4; do
  folder=$(data_copy "missing-$bitmap")
  rm "$folder/Data/$bitmap.bmp"
  fails_start "Data/$bitmap.bmp missing" "$folder" ERROR

  folder=$(data_copy "corrupt-$bitmap")
  rm "$folder/Data/$bitmap.bmp"
  corrupt_bitmap "Data/$bitmap.bmp" "$folder/Data/$bitmap.bmp"
  fails_start "Data/$bitmap.bmp corrupt" "$folder" Error ERROR
done

folder=$(data_copy missing-Particle)
rm "$folder/Data/Particle.bmp"
runs_on "Data/Particle.bmp missing" "$folder" loud

folder=$(data_copy corrupt-Particle)
rm "$folder/Data/Particle.bmp"
corrupt_bitmap Data/Particle.bmp "$folder/Data/Particle.bmp"
runs_on "Data/Particle.bmp corrupt" "$folder" loud Error

song=Zorbel_quant_ivemaxo.mp3
folder=$(data_copy missing-song)
rm "$folder/Data/$song"
runs_on "Data/$song missing" "$folder" silent "" \
  "VRK: the song Data/$song could not be read (No such file or directory): the demo runs in silence."


folder=$(data_copy corrupt-song)
rm "$folder/Data/$song"
corrupt_song "$folder/Data/$song"
runs_on "Data/$song corrupt" "$folder" silent "" "VRK: the song Data/$song could not be read ("


# Files that are there but cannot be read (no read permission), read by a user they refuse: a
# required bitmap is named by the loader with the system's reason before the start ends, the
# particle bitmap is said in one line on standard error and the timeline runs on, and so does
# it without the song.
unreadable_copy() {  # NAME FILE: a Data copy for the user the demo runs as, FILE in it unreadable
  local folder
  folder=$(data_copy "$1")
  rm "$folder/Data/$2"
  cp "$data_source/Data/$2" "$folder/Data/$2"
  chmod 000 "$folder/Data/$2"
  [ ${#run_as[@]} -eq 0 ] || chown -R nobody "$folder"
  echo "$folder"
}
as_other_user
folder=$(unreadable_copy unreadable-kina kina.bmp)
fails_start "Data/kina.bmp unreadable" "$folder" Error ERROR

folder=$(unreadable_copy unreadable-Particle Particle.bmp)
touch "$work/audio-unreadable-Particle.raw"
[ ${#run_as[@]} -eq 0 ] || chown nobody "$work/audio-unreadable-Particle.raw"
runs_on "Data/Particle.bmp unreadable" "$folder" loud
grep -qx "VRK: Data/Particle.bmp: Permission denied; the particles are drawn without it." "$work/vrk.log" ||
  { cat "$work/vrk.log" >&2; fail "Data/Particle.bmp unreadable: not said on standard error"; }

folder=$(unreadable_copy unreadable-song "$song")
touch "$work/audio-unreadable-song.raw"
[ ${#run_as[@]} -eq 0 ] || chown nobody "$work/audio-unreadable-song.raw"
runs_on "Data/$song unreadable" "$folder" silent "" \
  "VRK: the song Data/$song could not be read (Permission denied): the demo runs in silence."
run_as=()

echo "$passed passed, 0 failed"
