#!/usr/bin/env bash
# Fails unless the AppStream releases of METAINFO are the entries of the Debian changelog as
# dpkg-parsechangelog reads them (version, and the day in the writer's time zone), the newest
# first, each with the entry's changes as its notes, as appstreamcli reads them; and the manual
# page MANPAGE names the newest one's version and day.
# Usage: releases_test.sh CHANGELOG METAINFO MANPAGE
set -euo pipefail
changelog=$1
metainfo=$2
manpage=$3

expected=$(dpkg-parsechangelog -l "$changelog" --all --format rfc822 |
  while IFS= read -r line; do
    case $line in
      Version:\ *) version=${line#Version: } ;;
      Timestamp:\ *) timestamp=${line#Timestamp: } ;;
      Date:\ *)
        zone=${line##* } # +HHMM or -HHMM
        offset=$(((10#${zone:1:2} * 60 + 10#${zone:3:2}) * 60))
        [[ $zone == -* ]] && offset=$((-offset))
        echo "$version $(date -u -d "@$((timestamp + offset))" +%F)"
        ;;
    esac
  done)
[[ -n "$expected" ]] || { echo "FAIL: no entry in $changelog"; exit 1; }

actual=$(grep -o '<release [^>]*>' "$metainfo" |
  sed -E 's/.* version="([^"]*)" date="([^"]*)".*/\1 \2/')
if [[ "$actual" != "$expected" ]]; then
  printf 'FAIL: the metainfo releases are\n%s\nbut the changelog entries\n%s\n' "$actual" "$expected"
  exit 1
fi

# "VERSION: CHANGE" a line, blanks collapsed: from the changes' items ("*", and "-" or "+" within
# one) and their continuation lines, and from AppStream's own text of each release's notes
# (metainfo-to-news).
items() { # VERSION-PATTERN ITEM-PATTERN
  awk -v version_at="$1" -v item_at="$2" '
    function flush() { if (item != "") print version ": " item; item = "" }
    $0 ~ version_at { flush(); version = $0; sub(version_at, "", version); sub(/[ );].*/, "", version); next }
    $0 ~ item_at { flush(); item = $0; sub(item_at, "", item); next }
    item != "" && /^   +[^ ]/ { line = $0; sub(/^ +/, "", line); item = item " " line; next }
    { flush() }
    END { flush() }' | sed -E 's/ +/ /g; s/ $//'
}
changes=$(dpkg-parsechangelog -l "$changelog" --all --format rfc822 \
  | items '^ tavelline \\(' '^   +[*+-] +')
news=$(mktemp)
trap 'rm -f "$news"' EXIT
appstreamcli metainfo-to-news --format text "$metainfo" "$news" >/dev/null
notes=$(items '^Version ' '^ *[*-] +' <"$news")
if [[ -z "$changes" || "$notes" != "$changes" ]]; then
  printf 'FAIL: the releases'"'"' notes are\n%s\nbut the changelog'"'"'s changes\n%s\n' "$notes" "$changes"
  exit 1
fi

read -r version day <<<"$expected"
title=$(grep -m 1 '^\.TH ' "$manpage")
if [[ "$title" != ".TH TAVELLINE 1 $day \"Tavelline $version\" "* ]]; then
  echo "FAIL: the manual page's title is $title, not of $version on $day"
  exit 1
fi
echo "$(wc -l <<<"$expected") releases, the newest $version of $day, in the metainfo and the manual page;"
echo "$(wc -l <<<"$changes") changes as their notes"
