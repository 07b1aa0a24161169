#!/usr/bin/env bash
# Fails if a file the package ships, or the packaging itself, names a web or mail address other
# than those that stand: the format of debian/copyright (Debian's own), and the maintainer's and
# the homepage, which Debian and AppStream require and which lie under .invalid, a name that
# never resolves (RFC 6761). The project owns no domain: any other address would send its users
# wherever that domain's owner chooses.
# Usage: addresses_test.sh FILE...
set -euo pipefail

allowed='^(https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/|https://[A-Za-z0-9.-]+\.invalid/[^ ]*|[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.invalid)$'
found=$(grep -o -h -E -i '(https?|ftp)://[^ "<>)]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+' \
  "$@" | sort -u)
# An XML namespace names a vocabulary, not a place to go.
foreign=$(grep -v -E "$allowed" <<<"$found" | grep -v -x 'http://www\.w3\.org/2000/svg' || true)
if [[ -n "$foreign" ]]; then
  echo "FAIL: addresses the project does not own:"
  echo "$foreign"
  exit 1
fi
echo "addresses in $# files: $(tr '\n' ' ' <<<"$found")"
