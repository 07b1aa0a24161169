#!/usr/bin/env bash
# Builds the Qt-free core (the libraries, their tests and the bit-stream tool) for other
# architectures with Debian's cross compilers and the package's own build flags, runs every test
# there, and feeds rngtest the bits of each big-endian build. GoogleTest is built for each target
# from Debian's source of it: Debian's libgtest-dev:ARCH would add the architectures to this
# machine's dpkg and apt for good (every apt-get update then fetches their lists), and Debian 12
# has no riscv64. The cross settings below are the ones debhelper's CMake build gives, written
# here because dh_auto_configure configures no source outside the tree, as GoogleTest's. The
# tests are the project's own, listed by ctest from the test programs themselves.
#
# The foreign programs run under qemu-user, except i386's, which the amd64 kernel runs itself
# through the cross C library's own loader (qemu-i386 hangs on thread creation).
#
# Usage: tools/arch-check.sh BUILD_DIR JOBS [ARCH...]   (default: arm64 armhf s390x riscv64 i386)
# WERROR=ON in the environment treats the project's compiler warnings as errors.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: tools/arch-check.sh BUILD_DIR JOBS [ARCH...]" >&2
    exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"  # fips_row
source_dir=$(cd "$here/.." && pwd)
out=$1 jobs=$2
shift 2
arches=("$@")
((${#arches[@]})) || arches=(arm64 armhf s390x riscv64 i386)
googletest_source=/usr/src/googletest
[ -f "$googletest_source/CMakeLists.txt" ] || {
    echo "arch-check: no GoogleTest source in $googletest_source (apt-get install googletest)" >&2
    exit 2
}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The package's hardening, so that the core is tested as the package builds it.
maint_options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS *= *//p' "$source_dir/debian/rules")

# Bits for rngtest: 2000 FIPS blocks of 20000 bits, after the 32 it takes to start.
blocks=2000

progress() { echo "arch-check: $*" >&2; }

# Prints "<name of test>" for each test ctest knows in build folder $1.
test_names() { ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p'; }

rows=() failed=0 reference_names="" reference_arch=""
for arch in "${arches[@]}"; do
    query() { dpkg-architecture -a "$arch" -q "$1" 2>/dev/null; }
    triplet=$(query DEB_HOST_GNU_TYPE)
    cpu=$(query DEB_HOST_GNU_CPU)
    endian=$(query DEB_HOST_ARCH_ENDIAN)
    bits=$(query DEB_HOST_ARCH_BITS)
    sysroot=/usr/$triplet
    command -v "$triplet-g++" >/dev/null || {
        echo "arch-check: no $triplet-g++ (tools/install-deps.sh arch-check installs it)" >&2
        exit 2
    }
    # Debian's flags for that architecture, with CPPFLAGS added as debhelper does for CMake.
    flags() {
        env CC="$triplet-gcc" DEB_BUILD_MAINT_OPTIONS="$maint_options" \
            dpkg-architecture -a "$arch" -c dpkg-buildflags --get "$1"
    }
    cxxflags="$(flags CXXFLAGS) $(flags CPPFLAGS)"
    ldflags=$(flags LDFLAGS)
    emulator="qemu-$cpu;-L;$sysroot"
    [ "$cpu" != i686 ] || emulator="$sysroot/lib/ld-linux.so.2;--library-path;$sysroot/lib"
    # The same command for the bit-stream tool, which runs outside ctest.
    IFS=';' read -r -a run <<<"$emulator"
    cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$cpu"
           -DCMAKE_C_COMPILER="$triplet-gcc" -DCMAKE_CXX_COMPILER="$triplet-g++"
           -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cxxflags"
           -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator")
    dir=$out/$arch
    rm -rf --one-file-system "$dir"
    start=$SECONDS

    log=$dir.log
    : >"$log"
    logged() { "$@" >>"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "arch-check: $arch: ${*:1:2} failed (see $log)" >&2; exit 1; }; }

    progress "$arch: GoogleTest for $triplet"
    logged cmake -S "$googletest_source" -B "$dir/googletest" "${cross[@]}" -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$dir/googletest-install"
    logged cmake --build "$dir/googletest" --parallel "$jobs"
    logged cmake --install "$dir/googletest"

    progress "$arch: the core and its tests"
    logged cmake -S "$source_dir" -B "$dir/core" "${cross[@]}" -DTAVELLINE_WINDOW=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DTAVELLINE_WARNINGS_AS_ERRORS="${WERROR:-OFF}" \
        -DGTest_DIR="$dir/googletest-install/lib/cmake/GTest"
    logged cmake --build "$dir/core" --parallel "$jobs"

    progress "$arch: running the tests"
    verdict=pass
    if ! ctest --test-dir "$dir/core" --output-on-failure --no-tests=error --parallel "$jobs" \
        >"$dir-ctest.log" 2>&1; then
        verdict=FAIL failed=1
        cat "$dir-ctest.log" >&2
    fi
    summary=$(grep -E '^[0-9]+% tests passed' "$dir-ctest.log" || echo "no ctest summary")
    # The same tests everywhere: only the guard against a 32-bit time_t depends on the target.
    names=$(test_names "$dir/core" | grep -vx system_clock_refuses_32bit_time || true)
    if [ -z "$reference_arch" ]; then
        reference_names=$names reference_arch=$arch
    elif [ "$names" != "$reference_names" ]; then
        verdict=FAIL failed=1
        summary+="; other tests than $reference_arch's: $(diff <(echo "$reference_names") <(echo "$names") |
            sed -n 's/^[<>] //p' | paste -sd ' ')"
    fi
    # The list read whole: under pipefail a grep -q that stops at the match fails the writer.
    if [ "$bits" = 32 ] && ! grep -qx system_clock_refuses_32bit_time <(test_names "$dir/core"); then
        verdict=FAIL failed=1
        summary+="; no 64-bit time_t"
    fi

    if [ "$endian" = big ]; then
        progress "$arch: rngtest on $blocks blocks of the tally's bits"
        report=$({ "${run[@]}" "$dir/core/tools/bitstream" || true; } \
                 | head -c $((4 + 2500 * blocks)) | { rngtest 2>&1 || true; })
        fips=$(fips_row "$report" "$blocks")
        summary+="; rngtest ${fips%%|*}: ${fips#*|}"
        [ "${fips%%|*}" = pass ] || { verdict=FAIL failed=1; echo "$report" >&2; }
    fi
    rows+=("| $arch | $bits-bit $endian-endian | $summary | $((SECONDS - start)) s | $verdict |")
done

echo "| architecture | kind | result | time | verdict |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo "Took $SECONDS s."
exit $failed
