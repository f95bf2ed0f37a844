#!/usr/bin/env bash
# Runs every fuzz target at once, one libFuzzer process each, for the given number of seconds
# (default an hour), starting from its committed seed corpus, and prints one line per target:
# inputs tried, coverage, corpus and findings. A finding does not end its target's run: each
# crash, hang or out-of-memory input is kept in <build>/fuzz-long/<target>/findings/, the run
# goes on, and the script fails at the end. The corpus grown lies in <build>/fuzz-long/<target>/
# corpus/, to be minimized with -merge=1 into fuzz/corpus/<target>/.
#   fuzz/long.sh [seconds] [build directory, default build-fuzz]
# FUZZ_CPUS (a taskset list, e.g. 0-3) keeps the targets on those processors, nice 19 each.
set -euo pipefail

seconds=${1:-3600}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-$here/../build-fuzz}
# shellcheck source=fuzz/build.sh
source "$here/build.sh"

pin=()
if [[ -n ${FUZZ_CPUS:-} ]]; then pin=(taskset -c "$FUZZ_CPUS"); fi
out=$build/fuzz-long
# The children are started from copies, so that a build during the hour leaves them alone.
mkdir -p "$out/bin"
for target in "${targets[@]}"; do cp "$build/fuzz/fuzz_$target" "$out/bin/"; done
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$out/$target/corpus" "$out/$target/findings"
  # One job at a time in a child that is restarted when it finds something, so that neither a
  # finding nor the memory of one child ends the hour.
  "${pin[@]}" nice -n 19 "$out/bin/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/$target/findings/" \
    "$out/$target/corpus" "$here/corpus/$target" >"$out/$target.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

status=0
for target in "${targets[@]}"; do
  last=$(grep -E '^#[0-9]+: cov:' "$out/$target.log" | tail -1 || true)
  inputs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -E 's/.* cov: ([0-9]+) .*/\1/' <<<"$last")
  ft=$(sed -E 's/.* ft: ([0-9]+) .*/\1/' <<<"$last")
  took=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$last")
  found=$(find "$out/$target/findings" -type f | wc -l)
  counted=$(sed -E 's#.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*#\1 \2 \3#' <<<"$last")
  read -r ooms hangs crashes <<<"${counted:-0 0 0}"
  found=$((found > ooms + hangs + crashes ? found : ooms + hangs + crashes))
  corpus=$(find "$out/$target/corpus" -type f | wc -l)
  if [[ $found -gt 0 ]]; then status=1; findings="$found findings in $out/$target/findings/"; else findings="nothing found"; fi
  echo "fuzz_$target: ${inputs:-?} inputs in ${took:-?} s, coverage ${cov:-?} edges (${ft:-?} features), corpus $corpus, $findings"
done
exit $status
