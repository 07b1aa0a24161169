#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree's files in DIR, where dpkg-buildpackage writes
# all it makes (and build.log), and leaves the binary package (and its -dbgsym) in dist/.
# With --source it makes the source package alone (the .dsc and its tarball in DIR), for the
# package's checks to build in clean systems.
# Usage: tools/build-deb.sh [--source] DIR [JOBS]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"
source_only=false
if [[ "${1:-}" == --source ]]; then
  source_only=true
  shift
fi
fresh_work "${1:?usage: tools/build-deb.sh [--source] DIR [JOBS]}"
dir=$work
jobs=${2:-$(nproc)}
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
source=$dir/tavelline-$version

mkdir "$source"
# The tree's files, as they are: those git knows, or outside a git work tree all but the build
# folders, so that no build output reaches the source package.
tree_files() {
  if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$top" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do
        if [[ -e "$top/$file" ]]; then printf '%s\0' "$file"; fi # not deleted since the last commit
      done
  else
    (cd "$top" && find . \( -name .git -o -path './build' -o -path './build-*' -o -path ./dist \) \
      -prune -o -type f -print0)
  fi
}
tree_files | tar -C "$top" --null -T - -c | tar -C "$source" -x

if $source_only; then
  (cd "$dir" && dpkg-source --build "tavelline-$version")
  exit
fi

# The log shows the compiler's flags, which the package's checks read.
(cd "$source" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc) 2>&1 |
  tee "$dir/build.log"

mkdir -p "$top/dist"
rm -f "$top"/dist/tavelline_*.deb "$top"/dist/tavelline-dbgsym_*.deb
cp "$dir"/tavelline_"$version"_*.deb "$dir"/tavelline-dbgsym_"$version"_*.deb "$top/dist/"
ls "$top"/dist/tavelline*_"$version"_*.deb
