#!/usr/bin/env bash
# Runs a libFuzzer target for a while, starting from a copy of the seed corpus so that the committed
# one stays as it is, and stops at the first finding.
# Usage: tools/run-fuzzer.sh FUZZER_BINARY [SECONDS]   (60 seconds unless told)
set -euo pipefail

usage() { echo "usage: $0 FUZZER_BINARY [SECONDS]" >&2; exit 2; }
(( $# == 1 || $# == 2 )) || usage
fuzzer=$1
seconds=${2:-60}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
[[ -f "$fuzzer" && -x "$fuzzer" ]] || { echo "run-fuzzer: '$fuzzer' is not an executable file" >&2; exit 2; }
# A bare name would otherwise be looked up on PATH.
[[ "$fuzzer" == */* ]] || fuzzer=./$fuzzer

seeds="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/fuzz/corpus"
[[ -d "$seeds" ]] || { echo "run-fuzzer: no seed corpus at $seeds" >&2; exit 2; }

work=$(mktemp -d -t run-fuzzer.XXXXXX)
keep=false
trap '$keep || rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"
cp -- "$seeds"/* "$work/corpus/"

echo "fuzz: running $(basename "$fuzzer") for $seconds seconds"
status=0
# Inputs parse in microseconds, so ten seconds on one means a hang.
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/fuzz.log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9][0-9]*\).*/\1/p' "$work/fuzz.log" | tail -n 1)
took=$(sed -n 's/^Done [0-9]* runs in \([0-9][0-9]*\) second.*/\1/p' "$work/fuzz.log" | tail -n 1)
mapfile -t findings < <(find "$work/artifacts" -type f | sort)

if (( status == 0 )) && (( ${#findings[@]} == 0 )) && [[ -n "$runs" ]]; then
  echo "fuzz: $runs executions in ${took:-$seconds} seconds, no findings"
  exit 0
fi

keep=true
echo "fuzz: the fuzzer failed with exit status $status; its output ends with:" >&2
tail -n 40 "$work/fuzz.log" >&2
for finding in "${findings[@]}"; do
  echo "fuzz: crashing input $finding:" >&2
  od -A d -c -- "$finding" | head -n 20 >&2
  echo "fuzz: reproduce with: $fuzzer $finding" >&2
done
echo "fuzz: the full log and the artifacts are in $work" >&2
exit 1
