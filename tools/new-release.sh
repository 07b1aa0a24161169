#!/usr/bin/env bash
# Makes a release: a new entry at the top of debian/changelog, for VERSION, in unstable, by the
# maintainer of debian/control, dated now. That entry is the whole release: CMake's project
# version, the AppStream releases and the manual page are read from the changelog.
# Usage: tools/new-release.sh VERSION [NOTES]
#   NOTES is a file with one change a line; without it dch opens the entry in the editor.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
version=${1:?usage: tools/new-release.sh VERSION [NOTES]}
notes=${2:-}
cd "$top"
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
export DEBFULLNAME=${maintainer% <*}
export DEBEMAIL=${maintainer##*<}
DEBEMAIL=${DEBEMAIL%>}
# Not the dch of the user's own settings: only this entry's maintainer and the newest format.
dch=(dch --no-conf --changelog debian/changelog)
if [[ -z "$notes" ]]; then
  "${dch[@]}" --newversion "$version" --distribution unstable
else
  first=1
  while IFS= read -r change; do
    [[ -n "$change" ]] || continue
    if ((first)); then
      "${dch[@]}" --newversion "$version" --distribution unstable -- "$change"
      first=0
    else
      "${dch[@]}" --append -- "$change"
    fi
  done <"$notes"
  ((first == 0)) || { echo "new-release: no change in $notes" >&2; exit 1; }
fi
dpkg-parsechangelog -l debian/changelog -S Version | grep -qxF "$version" ||
  { echo "new-release: debian/changelog does not start with $version" >&2; exit 1; }
sed -n '1,/^ -- /p' debian/changelog
