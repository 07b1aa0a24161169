#!/usr/bin/env bash
# Tests the bits of the tally's loop, as tools/bitstream writes them, with rngtest (the FIPS 140-2
# tests), ent and a selection of dieharder tests, beside the benchmark's two naive designs, and
# prints one Markdown table. Exits 0 only if every mode of the tally's own generator passes all
# of it; the naive modes are there for comparison and never fail the check.
# Usage: tools/check-randomness.sh [BITSTREAM_BINARY]   (default: build/tools/bitstream)
# Needs rngtest (Debian package rng-tools5), ent and dieharder; docs/randomness.md says how long
# it takes.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$here/common.sh"  # fips_row
if [ $# -gt 1 ]; then
    echo "usage: tools/check-randomness.sh [BITSTREAM_BINARY]" >&2
    exit 2
fi
bitstream=${1:-$here/../build/tools/bitstream}
[ -x "$bitstream" ] || { echo "check-randomness: no executable $bitstream" >&2; exit 2; }
for tool in rngtest ent dieharder; do
    command -v "$tool" >/dev/null || {
        echo "check-randomness: $tool is missing (apt-get install rng-tools5 ent dieharder)" >&2
        exit 2
    }
done

# Flag and name of each mode; the first three are the tally's generator.
flags=("" --frozen-clock --stepped-clock --naive-srand --naive-mt19937)
names=("tally, real clock" "tally, frozen clock" "tally, stepped clock"
       "naive srand(time)" "naive mt19937(clock)")
ours=3

# FIPS blocks are 20000 bits; ent reads the same sample. The naive designs take microseconds a
# bit, so they get 100 blocks (250 kB), where ours get 10000 (25 MB).
blocks_ours=10000
blocks_naive=100

# Test and options. dieharder -g 200 reads the stream raw from standard input, which it never
# rewinds. The slow tests take fewer p-samples than the default 100, to fit the time. Not
# sts_serial: its p-values crowd towards 1 even for dieharder's own AES_OFB generator
# (docs/randomness.md).
dieharder_tests=(
    "sts_monobit"
    "sts_runs"
    "diehard_rank_32x32 -p 50"  # linear dependence among 1024 consecutive bits
    "diehard_bitstream"         # overlapping 20-bit words
    "diehard_birthdays"
    "diehard_operm5 -p 25"      # orderings of five consecutive words
    "diehard_count_1s_stream"
    "diehard_runs"
    "dab_dct"                   # periodic structure
)
# dieharder calls a p-value WEAK below 0.005 or above 0.995, and its authors advise running such
# a test again. Its own resolve-ambiguity mode (-Y 1, with the exact -k 2 it asks for) does so:
# it adds p-samples to a WEAK test until the test passes or plainly fails (p < 1e-6). This
# version's p-values lean towards 1, and WEAK ones come even for AES_OFB, each of which the mode
# resolved to PASSED (docs/randomness.md).
# What the selection reads from the stream (measured), for the naive designs' estimate.
dieharder_megabytes=670

failed=0
rows=()

progress() { echo "check-randomness: $*" >&2; }

stream() { "$bitstream" ${1:+"$1"}; }

# Prints the rngtest report and the ent report on one sample of BLOCKS blocks.
fips_and_ent() {
    local flag=$1 blocks=$2
    # rngtest takes 32 bits before the first block to start its continuous-run test.
    { stream "$flag" | head -c $((4 + 2500 * blocks)) | tee >(ent >&3) \
        | { rngtest 2>&1 || true; }; } 3>&1
}

# "verdict|result" of ent: chi-square p within ent's resolution, |z| < 5 (a chance of 5.7e-7)
# for the mean, Monte Carlo pi and serial correlation.
ent_row() {
    awk '
        /^Entropy =/ { entropy = $3 }
        /^of this [0-9]+ byte file/ { n = $3 }
        /would exceed this value/ {
            chi = $0; sub(/.*this value /, "", chi); sub(/ percent.*/, "", chi)
        }
        /^Arithmetic mean/ { mean = $8 }
        /^Monte Carlo value/ { pi = $7 }
        /^Serial correlation coefficient/ { correlation = $5 }
        END {
            if (n == "") { print "FAIL|ent gave no result"; exit }
            ok = chi ~ /^[0-9.]+$/
            zMean = (mean - 127.5) / sqrt(65535 / 12 / n)
            points = int(n / 6); quarter = atan2(1, 1)
            zPi = (pi - 4 * quarter) / (4 * sqrt(quarter * (1 - quarter) / points))
            ok = ok && zMean * zMean < 25 && zPi * zPi < 25
            if (correlation ~ /^-?[0-9.]+$/) {
                zCorrelation = correlation * sqrt(n); ok = ok && zCorrelation * zCorrelation < 25
                correlation = sprintf("%.1f", zCorrelation)
            } else {
                ok = 0; correlation = "undefined"
            }
            printf "%s|entropy %s bits/byte, chi-square p = %s%%, z of mean %.1f, of pi %.1f, of serial correlation %s\n",
                   ok ? "pass" : "FAIL", entropy, chi, zMean, zPi, correlation
        }' <<<"$1"
}

# "verdict|result" of the dieharder selection: every p-value it ends with PASSED.
dieharder_row() {
    local flag=$1 name=$2 entry verdicts
    verdicts=$(for entry in "${dieharder_tests[@]}"; do
        progress "$name: $entry"
        # shellcheck disable=SC2086 # the test and its options are separate words
        stream "$flag" | dieharder -g 200 -Y 1 -k 2 -d $entry -D test_name -D ntuple -D pvalues \
            -D assessment -D no_whitespace -c ,
    done)
    awk -F, -v tests="${#dieharder_tests[@]}" '
        $4 == "PASSED" { ++passed }
        $4 == "FAILED" { ++failed }
        $4 == "WEAK" { ++weak; notes = notes sprintf("; %s (%s) WEAK p = %s", $1, $2, $3) }
        !($1 in last) { ++seen }
        { last[$1] = $4 } # a WEAK line is followed by the lines of its resolution
        END {
            ok = failed == 0 && seen == tests
            if (seen != tests) notes = notes sprintf("; %d of %d tests gave a result", seen, tests)
            for (test in last) if (last[test] != "PASSED") { ok = 0; notes = notes "; " test " ends " last[test] }
            printf "%s|%d PASSED (with the lines that resolve a WEAK one), %d WEAK, %d FAILED%s\n",
                   ok ? "pass" : "FAIL", passed, weak, failed, notes
        }' <<<"$verdicts"
}

for m in "${!flags[@]}"; do
    flag=${flags[m]} name=${names[m]}
    blocks=$blocks_ours
    [ "$m" -lt $ours ] || blocks=$blocks_naive
    progress "$name: rngtest and ent on $blocks blocks"
    start=$EPOCHREALTIME
    report=$(fips_and_ent "$flag" "$blocks")
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
    results=("$(fips_row "$report" "$blocks")" "$(ent_row "$report")")
    tools=("rngtest (FIPS 140-2)" "ent")
    if [ "$m" -lt $ours ]; then
        results+=("$(dieharder_row "$flag" "$name")")
    else
        # The sample's time is the naive design's own: it is far slower than the tools.
        results+=("skip|$(awk -v s="$seconds" -v b="$blocks" -v mb="$dieharder_megabytes" 'BEGIN {
            rate = 2.5 * b / s # kB/s
            printf "skipped: at %.0f kB/s, the %d MB it reads would take %.1f h", rate, mb, mb * 1000 / rate / 3600
        }')")
    fi
    tools+=("dieharder")
    for i in "${!results[@]}"; do
        verdict=${results[i]%%|*}
        [ "$verdict" != FAIL ] || [ "$m" -ge $ours ] || failed=1
        rows+=("| $name | ${tools[i]} | ${results[i]#*|} | $verdict |")
    done
done

echo "| mode | tool | result | verdict |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Samples: $blocks_ours FIPS blocks (25 MB) for each mode of the tally's generator, which"
echo "ent reads too; $blocks_naive blocks (250 kB) for the naive designs, whose results do not count."
echo "dieharder -g 200 (raw bits on standard input): $(printf '%s, ' "${dieharder_tests[@]}" | sed 's/, $//')."
echo "Pass: FIPS failures within the bound a sound source exceeds with chance < $fips_tail;"
echo "ent chi-square p within 0.01% to 99.99%, |z| < 5 for mean, pi and serial correlation;"
echo "dieharder -Y 1 -k 2 no FAILED, each WEAK p-value resolved to PASSED by more p-samples."
echo "Took $SECONDS s."
exit $failed
