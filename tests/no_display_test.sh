#!/usr/bin/env bash
# The program started where it cannot open a window: no display at all, a platform that does not
# exist, an X display nobody serves, Wayland without a compositor. Each must end with status 1,
# no core file and one line on standard error that names what is missing, never Qt's advice to
# reinstall; nothing on standard output.
# Usage: no_display_test.sh TAVELLINE
set -euo pipefail
program=$(realpath "$(command -v "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime"
cd "$work"
ulimit -c unlimited

failures=0
check() { # NAME EXPECTED_LINE_REGEX ENV... -- ARGS...
  local name=$1 expected=$2 status=0
  shift 2
  local settings=()
  while [[ $1 != -- ]]; do settings+=("$1"); shift; done
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" \
    "${settings[@]}" timeout 30 "$program" "$@" >"$work/out" 2>"$work/err" || status=$?
  local problems=()
  ((status == 1)) || problems+=("exit status $status, expected 1")
  [[ -s $work/out ]] && problems+=("printed on standard output")
  (($(wc -l <"$work/err") == 1)) || problems+=("$(wc -l <"$work/err") lines on standard error")
  grep -q -E "^tavelline: $expected\$" "$work/err" || problems+=("not the expected line")
  grep -q -i reinstall "$work/err" && problems+=("advice to reinstall")
  compgen -G "$work/core*" >/dev/null && problems+=("a core file") && rm -f "$work"/core*
  if ((${#problems[@]})); then
    failures=$((failures + 1))
    echo "FAIL $name: $(IFS=';'; echo "${problems[*]}")"
    sed 's/^/  stderr: /' "$work/err"
  else
    echo "ok   $name: $(cat "$work/err")"
  fi
}

check "neither DISPLAY nor WAYLAND_DISPLAY" \
  'no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set' --
check "QT_QPA_PLATFORM=bogus" \
  'there is no Qt platform "bogus" \(the platforms there are: .*xcb.*\)' QT_QPA_PLATFORM=bogus --
check "-display :999" \
  'cannot open the X display ":999": no X server answers there, or it refused the connection' \
  -- -display :999
check "DISPLAY=:999" \
  'cannot open the X display ":999": no X server answers there, or it refused the connection' \
  DISPLAY=:999 --
# A display's name is shown escaped, as the user's text is in every message: it cannot reorder
# or colour the line, nor split it in two. The override is written as its UTF-8 bytes: bash
# spells \u escapes out only under a UTF-8 locale, and ctest may run with none.
check "DISPLAY with a bidi override, an escape and a line break" \
  'cannot open the X display "\\u202E:9\\n99\\u001B": no X server answers there, or it refused the connection' \
  DISPLAY=$'\xe2\x80\xae:9\n99\e' --
check "Wayland without a compositor" \
  'no Wayland display to show the window on: WAYLAND_DISPLAY is not set, and there is no compositor at "wayland-0" \(No such file or directory\)' \
  QT_QPA_PLATFORM=wayland --
check "WAYLAND_DISPLAY without a compositor" \
  'cannot connect to the Wayland display "nowhere": No such file or directory' \
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=nowhere --
((failures == 0)) || exit 1
echo PASS
