#!/usr/bin/env bash
# Fails unless the package's test of the installed window (debian/tests/control's "window")
# installs every package that the package recommends, as apt does by default. It names them
# itself, since Debian 12's lintian cannot parse autopkgtest's @recommends@: this keeps the two
# lists one.
# Usage: package_lists_test.sh SOURCE_DIR
set -euo pipefail
# shellcheck source=../tools/common.sh
source "$1/tools/common.sh"
recommends=$(control_terms "$top/debian/control" Recommends | sort -u)
tested=$(control_terms "$top/debian/tests/control" Depends "Tests: window" | sort -u)
[[ -n "$recommends" ]] || { echo "FAIL: debian/control recommends nothing"; exit 1; }
missing=$(comm -23 <(echo "$recommends") <(echo "$tested"))
if [[ -n "$missing" ]]; then
  echo "FAIL: the window test of debian/tests/control leaves out the Recommends:" $missing
  exit 1
fi
echo "the window test installs the Recommends:" $recommends
