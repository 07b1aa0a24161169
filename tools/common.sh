# shellcheck shell=bash
# Sourced by the scripts, for what more than one of them does: the tree's place, the failure
# message, the emptied work folder, the Debian mirror, apt's options and the hook that runs a
# command in a system of mmdebstrap (the scripts that build in clean Debian systems); the
# verdict on rngtest's report (the randomness check and the other architectures' check).
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
script=$(basename "$0" .sh)

fail() { echo "$script: FAIL: $*" >&2; exit 1; }

# DIR: sets work to DIR's full path, emptied; never the tree, a folder above it, or one of the
# tree's own folders (tools/, debian/), which hold files that git tracks.
fresh_work() {
  work=$(realpath -m "$1")
  [[ "$work" != / && "$top/" != "$work"/* ]] || fail "WORK must not hold the source tree: $work"
  [[ -z "$(git -C "$top" ls-files -- "$work" 2>/dev/null)" ]] ||
    fail "WORK holds files of the tree: $work"
  # The hooks quote it in single quotes.
  [[ "$work" != *\'* ]] || fail "WORK must not hold a single quote: $work"
  rm -rf --one-file-system "$work"
  mkdir -p "$work"
}

# The arguments of the scripts that make a system of mmdebstrap as root, WORK [JOBS [RELEASE]]:
# sets work (emptied), jobs and release (trixie unless told).
# shellcheck disable=SC2034 # for the script that sources this
system_arguments() {
  ((EUID == 0)) || fail "mmdebstrap's root mode needs root: run this as root"
  fresh_work "${1:?usage: tools/$script.sh WORK [JOBS [RELEASE]]}"
  jobs=${2:-$(nproc)}
  release=${3:-trixie}
}

# The mirror this machine's apt uses, as apt itself reads its sources. A mirror that serves one
# Debian release serves the others, so a release the sources do not name comes from the mirror
# of this machine's own release.
debian_mirror() { # RELEASE
  local codename mirror
  # shellcheck disable=SC2016 # apt's own placeholder
  for codename in "$1" "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"; do
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' \
      "Codename: $codename" | sed -n 1p)
    [[ -z "$mirror" ]] || { echo "$mirror"; return; }
  done
  fail "no Debian mirror in this machine's apt sources"
}

# mmdebstrap's options for apt in a system of RELEASE, one a line; the system keeps them, and so
# do sbuild's, piuparts' and autopkgtest's systems made from its tarball. Of the releases only
# Debian testing (forky) dates its Release file, to be valid for a week, and the mirror here
# serves it from a snapshot past that date, which apt would refuse: for forky alone the date is
# not checked.
apt_options() { # RELEASE
  printf '%s\n' --aptopt='Acquire::Retries "3"'
  [[ "$1" != forky ]] || printf '%s\n' --aptopt='Acquire::Check-Valid-Until "false"'
}

# An mmdebstrap hook that runs COMMAND in the system (its folder is the hook's $1) as USER, root
# or builder, with a clean environment as on a console there, into WORK/LOG, whose end is shown
# when it fails. It says how long COMMAND took, with ctest's summary, which must be there when
# the last argument is "tests".
in_system() { # LOG USER COMMAND [tests]
  local home=/root summary="grep -h '% tests passed' '$work/$1'"
  [[ "$2" == root ]] || home=/home/$2
  [[ "${4:-}" == tests ]] || summary+=" || true"
  echo "s=\$(date +%s); chroot --userspec=$2:$2 \"\$1\" /usr/bin/env -i HOME=$home LC_ALL=C.UTF-8 \
DEBIAN_FRONTEND=noninteractive PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
sh -c '$3' >'$work/$1' 2>&1 || { tail -n 40 '$work/$1'; echo '$script: FAIL: $3 (see $1)'; exit 1; }
t=\$($summary) || { echo '$script: FAIL: no test ran (see $1)'; exit 1; }
echo \"$script: ${1%.log}: \$((\$(date +%s) - s)) s \$t\""
}

# The terms of FIELD in the deb822 FILE (debian/control, debian/tests/control), one a line and
# without blanks, less the package itself, autopkgtest's @ words, which stand for it and its
# build, and substitution variables; of the stanzas that hold the line STANZA, or of every one.
control_terms() { # FILE FIELD [STANZA]
  awk -v field="$(tr 'A-Z' 'a-z' <<<"$2")" -v stanza="${3:-}" '
    function flush() { if (stanza == "" || chosen) printf "%s", terms; terms = ""; chosen = 0 }
    /^#/ { next }
    /^[ \t]*$/ { flush(); within = 0; next }
    $0 == stanza { chosen = 1 }
    /^[^ \t]/ {
      within = index(tolower($0), field ":") == 1
      if (within) sub(/^[^:]*:/, "")
    }
    within { terms = terms $0 "\n" }
    END { flush() }' "$1" | tr ',' '\n' | tr -d ' \t' | grep -v -x -E '(tavelline|@.*|\$\{.*\})?' || true
}

# A sound source fails somewhat under 0.1% of FIPS 140-2 blocks (docs/randomness.md has the
# count for /dev/urandom). The bound on failures is the binomial quantile for 0.1% a block, which
# a sound source exceeds with a chance below fips_tail.
fips_tail=1e-6
fips_row() { # REPORT BLOCKS: "verdict|result" of rngtest's REPORT on BLOCKS blocks
  awk -v n="$2" -v p=0.001 -v tail="$fips_tail" '
    /FIPS 140-2 failures:/ { failures = $NF }
    /FIPS 140-2 successes:/ { successes = $NF }
    END {
      # Smallest k with P(X > k) <= tail for X ~ Binomial(n, p).
      term = exp(n * log(1 - p)); below = term
      for (k = 0; 1 - below > tail; ++k) { term *= (n - k) / (k + 1) * p / (1 - p); below += term }
      if (failures == "" || failures + successes != n) {
        printf "FAIL|rngtest tested %d of %d blocks\n", failures + successes, n; exit
      }
      printf "%s|%d blocks, %d FIPS failure%s (bound %d)\n",
             failures <= k ? "pass" : "FAIL", n, failures, failures == 1 ? "" : "s", k
    }' <<<"$1"
}
