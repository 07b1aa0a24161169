#!/usr/bin/env bash
# Qt's own words in the user's language: under de_DE.UTF-8, on a virtual X display, the field's
# context menu is German, while the window's own texts stay English (qt_language_client.py).
# Usage: qt_language_test.sh TAVELLINE CLIENT
set -euo pipefail
program=$1
client=$2

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app display bus)

# The list read whole: under pipefail a grep -q that stops at the match fails locale -a's write.
grep -qix 'de_DE\.utf-\?8' <(locale -a) || fail "the locale de_DE.UTF-8 is not installed"
compgen -G "/usr/share/qt6/translations/qtbase_de.qm" >/dev/null \
  || fail "Qt's German translations are not installed (qt6-translations-l10n)"
unset LANGUAGE LC_ALL LC_MESSAGES WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
export LANG=de_DE.UTF-8
start_x11_session

launch_program "$program"
timeout --kill-after=5 60 /usr/bin/python3 "$client" || fail "Qt does not speak the user's language"
wait_for_program_end "the program did not end after exit"
ended_well
echo PASS
