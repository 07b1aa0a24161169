#!/usr/bin/env bash
# The form with none of the fonts it was laid out in: fontconfig is told to pass over those of
# Liberation and of URW's base 35 (the package's Recommends), so that the texts are drawn in
# whatever else the system has, as after an install without Recommends. On a virtual X display
# the field must show the largest count, 2147483647, whole, and the label its whole word.
# Usage: form_fits_test.sh TAVELLINE CLIENT
set -euo pipefail
program=$1
client=$2

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app display bus)

{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  echo '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
  echo '  <selectfont><rejectfont>'
  for package in fonts-liberation fonts-liberation2 fonts-urw-base35; do
    dpkg-query -L "$package" 2>/dev/null | grep -E '\.(ttf|otf|pfb|pfa|t1)$' \
      | sed -e 's/&/\&amp;/g' -e 's|.*|    <glob>&</glob>|' || true
  done
  echo '  </rejectfont></selectfont>'
  echo '</fontconfig>'
} >"$work/fonts.conf"
export FONTCONFIG_FILE=$work/fonts.conf
if command -v fc-match >/dev/null; then
  echo "fonts: $(fc-match 'Arial:bold') for the label, $(fc-match 'MS Sans Serif') for the field"
fi

unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
start_x11_session

launch_program "$program"
timeout --kill-after=5 60 /usr/bin/python3 "$client" || fail "the form does not fit its texts"
wait_for_program_end "the program did not end after exit"
ended_well
echo PASS
