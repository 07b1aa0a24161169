#!/usr/bin/env bash
# The real program with the real Orca screen reader, as a blind user meets it: Orca speaks into
# speech-dispatcher, whose only output module writes every utterance to a file, and the keys are
# pressed on a private X display with openbox managing the focus. tests/orca_speech.py then
# checks what was said. The program must print nothing but what a bare Qt window
# (BARE_QT_WINDOW, tests/bare_qt_window.cpp) prints under the same Orca.
# Usage: orca_e2e_test.sh TAVELLINE CHECKER BARE_QT_WINDOW [KEEP_DIR]
#   KEEP_DIR: where to leave the logs
set -euo pipefail
program=$1
checker=$2
bare_window=$3
keep=${4:-}

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app orca speechd)
on_fail() { [[ -s "$work/speech.txt" ]] && { echo "--- spoken:"; cat "$work/speech.txt"; } >&2 || true; }
on_cleanup() {
  [[ -n "$keep" ]] && { mkdir -p "$keep"; cp "$work"/*.log "$work"/speech.txt "$keep"/ 2>/dev/null || true; }
  return 0
}

# A home, runtime and configuration of the test's own: Orca's and speech-dispatcher's settings,
# and nothing of the user's.
unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS SPEECHD_ADDRESS XDG_CONFIG_DIRS
export HOME=$work/home XDG_RUNTIME_DIR=$runtime_dir
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

start_x11_session

# Without a window manager the focus never comes back to the window after the message box.
setsid openbox --sm-disable >"$work/openbox.log" 2>&1 &
groups+=($!)

# speech-dispatcher's generic module runs a command for each utterance: this one writes it to
# the file, a line each.
speechd_conf=$work/speechd
mkdir -p "$speechd_conf/modules"
cat >"$speechd_conf/speechd.conf" <<END
AddModule "file" "sd_generic" "file.conf"
DefaultModule file
LanguageDefaultModule "en" "file"
DefaultLanguage "en"
DisableAutoSpawn
AudioOutputMethod "libao"
END
# No sound card: libao's null device takes the sound no module makes anyway.
echo default_driver=null >"$HOME/.libao"
cat >"$speechd_conf/modules/file.conf" <<END
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >>$work/speech.txt"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "default"
GenericStripPunctChars ""
END
: >"$work/speech.txt"
setsid speech-dispatcher --run-single --timeout 0 --config-dir "$speechd_conf" \
  --communication-method unix_socket --socket-path "$work/speechd.sock" \
  --log-dir "$work" >"$work/speechd.log" 2>&1 &
groups+=($!)
wait_for "speech-dispatcher did not start" test -S "$work/speechd.sock"
export SPEECHD_ADDRESS=unix_socket:$work/speechd.sock

# Orca will not start beside another Orca of the same user, such as the user's own screen reader.
if pgrep -u "$(id -u)" -x orca >/dev/null; then
  echo "SKIP: another Orca runs for this user"
  exit 77
fi
# Orca with preferences of its own, so that it asks nothing, and no braille: with no braille
# display here it would try to reach one at every change. Its debug log loses its tail when it
# is stopped, so the test reads speech-dispatcher's file instead.
orca_prefs=$work/orca
mkdir -p "$orca_prefs"
setsid orca --user-prefs "$orca_prefs" --disable braille --debug-file "$work/orca-debug.log" \
  >"$work/orca.log" 2>&1 &
groups+=($!)
wait_for "Orca did not start" grep -q "Screen reader on" "$work/speech.txt"
# What Orca says from the program's start on counts, though it may say it before the checker
# looks, on a busy machine.
spoken=$(grep -c -v '^[[:space:]]*$' "$work/speech.txt" || true)
launch_program "$program"
# Every wait here is bounded, so that the clean-up always runs within ctest's timeout.
timeout --kill-after=5 600 /usr/bin/python3 "$checker" "$work/speech.txt" 100000 "$spoken" \
  || fail "Orca did not say what it should"

wait_for_program_end "the program did not end after exit"
ended_well
# The bare Qt window after the program: before it, it leaves Orca 48 (Debian 13) unable to
# speak the program's alert.
spoken=$(grep -c -v '^[[:space:]]*$' "$work/speech.txt" || true)
bare_checker() { timeout --kill-after=5 200 /usr/bin/python3 "$checker" "$work/speech.txt" bare "$spoken"; }
qt_own_lines "$bare_window" bare_checker
# The program must print nothing but Qt's own lines: no warning of its own and no keyEventError,
# which Qt 6.4 prints when the screen reader answers for a key later than the 100 ms Qt holds the
# key for. (From Qt 6.8 on, Qt warns as it starts of the events that Orca asks for and its bridge
# does not know, "window:destroy" among them: the bare window prints that too.)
printed=$(beyond_qt_own "$work/app.log")
[[ -z "$printed" ]] || fail "the program printed: $(head -n 20 <<<"$printed")"
echo "PASS"
