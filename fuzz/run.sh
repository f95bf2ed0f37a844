#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds, starting from its committed seed
# corpus. A crash, hang or sanitizer report fails the script; the input that caused it is kept
# in <build>/fuzz-findings/<target>/ to be fixed and then added to fuzz/corpus/<target>/.
#   fuzz/run.sh <seconds> [build directory, default build-fuzz]
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh <seconds> [build directory]}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-$here/../build-fuzz}
# shellcheck source=fuzz/build.sh
source "$here/build.sh"

status=0
for target in "${targets[@]}"; do
  findings=$build/fuzz-findings/$target
  work=$(mktemp -d)
  mkdir -p "$findings"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$here/corpus/$target" \
      >"$findings.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings.log")
    echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, nothing found"
  else
    status=1
    echo "fuzz_$target: FAILED, input kept in $findings/"
    grep -E 'ERROR|SUMMARY|runtime error' "$findings.log" | head -5 || true
  fi
  rm -rf "$work"
done
exit $status
