#!/usr/bin/env bash
# The benchmark: a full `timbrel -C -R -A -P<f> -L<f>` run on a generated file base at two
# scales, timed against a baseline that reads every input once and writes as many bytes as
# the run writes. It prints medians, ratios, peak memory and PASS/MISS per target; a miss
# never fails it. Only a step that fails (a non-zero error level) does.
#
# Usage: bash bench/run.sh [--smoke] [--scale X] [--runs N] [--build DIR] [--work DIR]
#   --smoke   a tiny base, each step once, figures printed and not judged (for CI)
#   --scale   the 1x scale (default 1: 2000 areas, 500000 files, 100 MiB of descriptions)
#   --runs    timed runs per step (default 5), after one untimed warm-up run of each
#   --build   build directory (default build-bench, configured Release when new)
#   --work    where the bases are written (default <build>/bench-work); kept between runs
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scale=1 runs=5 smoke=0 build="$source_dir/build-bench" work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1 scale=0.002 runs=1 ;;
    --scale) scale=$2; shift ;;
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    --work) work=$2; shift ;;
    *) echo "usage: bash bench/run.sh [--smoke] [--scale X] [--runs N] [--build DIR] [--work DIR]" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$build"
build=$(cd "$build" && pwd)
work=${work:-$build/bench-work}
mkdir -p "$work"
work=$(cd "$work" && pwd)
command -v script >/dev/null || { echo "bench: script is needed (Debian: bsdutils)" >&2; exit 2; }

# A new build directory is configured Release; an existing one keeps its build type.
release=()
[ -f "$build/CMakeCache.txt" ] || release=(-DCMAKE_BUILD_TYPE=Release)
cmake -S "$source_dir" -B "$build" "${release[@]}" >/dev/null
cmake --build "$build" --target timbrel genbase measure -j"$(nproc)" >"$build/bench-build.log" 2>&1 ||
  { tail -n 30 "$build/bench-build.log" >&2; exit 1; }
timbrel="$build/timbrel"
genbase="$build/bench/genbase"
measure="$build/bench/measure"

# A base is generated again only when its options or the generator changed.
generate() {  # generate <dir> <genbase options...>
  local dir=$1
  shift
  if [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$*" ] && [ "$dir/stamp" -nt "$genbase" ]; then
    echo "base $dir ($*) kept"
    return
  fi
  rm -rf "$dir"
  "$genbase" "$dir" "$@"
  echo "$*" >"$dir/stamp"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# timed <name> <step...>: runs the step once and appends its "seconds peak-RSS-KiB" to
# $scratch/<name>; each step leaves that line in $scratch/result.
timed() {
  local name=$1
  shift
  if ! "$@" >"$scratch/out" 2>&1; then
    echo "bench: step '$name' failed:" >&2
    tail -n 20 "$scratch/out" >&2
    exit 1
  fi
  cat "$scratch/result" >>"$scratch/$name"
}

args=('C:\KEM' -C -R -A '-PC:\KEM\REQPWD.INC' '-LC:\KEM\REQPATH.LST')
without_alias=('C:\KEM' -C -R -A- '-PC:\KEM\REQPWD.INC' '-LC:\KEM\REQPATH.LST')

# The steps, run from C:\ of the base; each run starts with the log of its own.
step_baseline() {
  "$measure" "$scratch/result" bash -c \
    'xargs -d "\n" -a "$1" cat >/dev/null && head -c "$2" /dev/zero >"$3" && sync "$3"' \
    _ "$base/inputs.txt" "$out_bytes" "$base/baseline.out"
}
step_plain() {
  rm -f KEM/LOG/TIMBREL.LOG
  "$measure" "$scratch/result" "$timbrel" "$@"
}
step_terminal() {  # stdout a pty of 80 x 25, as in a sysop's terminal
  rm -f KEM/LOG/TIMBREL.LOG
  local command
  printf -v command '%q ' "$measure" "$scratch/result" "$timbrel" "$@"
  SHELL=/bin/bash script -qec "stty cols 80 rows 25; $command" /dev/null </dev/null
}

median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { sort -n -k2 "$1" | tail -n 1 | awk '{ print $2 }'; }

declare -A result
run_scale() {  # run_scale <label> <genbase options...>
  local label=$1
  shift
  base="$work/base-$label"
  generate "$base" "$@"
  # shellcheck disable=SC1091
  source "$base/bench.env"
  cd "$TIMBREL_DRIVE_C"

  # Warm-up: fills the page cache and leaves old databases for the runs to replace.
  out_bytes=0
  step_plain "${args[@]}" >/dev/null || { echo "bench: the warm-up run failed" >&2; exit 1; }
  out_bytes=$(cat KEM/DATA/* KEM/CD/* KEM/ALIAS/* KEM/REQPWD.INC KEM/REQPATH.LST KEM/LOG/TIMBREL.LOG | wc -c)
  step_baseline >/dev/null
  step_terminal "${args[@]}" >/dev/null

  for name in baseline plain terminal noalias; do rm -f "$scratch/$label-$name"; done
  for ((i = 1; i <= runs; i++)); do
    timed "$label-baseline" step_baseline
    timed "$label-plain" step_plain "${args[@]}"
    timed "$label-terminal" step_terminal "${args[@]}"
    timed "$label-noalias" step_plain "${without_alias[@]}"
  done
  for name in baseline plain terminal noalias; do
    result[$label-$name]=$(median "$scratch/$label-$name" 1)
    result[$label-$name-rss]=$(peak "$scratch/$label-$name")
  done
  result[$label-files]=$FILES
  result[$label-in]=$(xargs -d '\n' -a "$base/inputs.txt" stat -c %s | awk '{ n += $1 } END { print n }')
  result[$label-out]=$out_bytes
  cd "$source_dir"
}

# 2x: twice the files and descriptions in the same areas, paths and aliases.
run_scale 1x --scale "$scale"
run_scale 2x --scale "$scale" --files 2

r() { echo "${result[$1]}"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
verdict() {  # verdict <condition for awk>
  if [ "$smoke" = 1 ]; then echo "not judged (smoke)"; return; fi
  if awk "BEGIN { exit !($1) }"; then echo PASS; else echo MISS; fi
}

echo
echo "== timbrel benchmark: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), median of $runs runs, warm cache"
for label in 1x 2x; do
  echo "-- $label: $(r $label-files) files, $(calc '%.1f' "$(r $label-in) / 1048576") MiB read, $(calc '%.1f' "$(r $label-out) / 1048576") MiB written"
  printf '   %-34s %9s %9s %12s\n' step seconds ratio "peak RSS"
  for name in baseline plain terminal noalias; do
    case $name in
      baseline) what="baseline (cat inputs, write+sync)" ;;
      plain) what="-C -R -A -P -L, stdout a file" ;;
      terminal) what="-C -R -A -P -L, stdout a pty" ;;
      noalias) what="-C -R -A- -P -L, stdout a file" ;;
    esac
    printf '   %-34s %9.3f %8.2fx %9d KiB\n' "$what" "$(r $label-$name)" \
      "$(calc '%.4f' "$(r $label-$name) / $(r $label-baseline)")" "$(r $label-$name-rss)"
  done
  echo "   time per file: $(calc '%.2f' "$(r $label-plain) * 1000000 / $(r $label-files)") us"
done

plain1=$(r 1x-plain) plain2=$(r 2x-plain) base1=$(r 1x-baseline)
rss1=$(r 1x-plain-rss) rss2=$(r 2x-plain-rss)
rss_all=$(printf '%s\n' "$rss1" "$rss2" "$(r 1x-terminal-rss)" "$(r 2x-terminal-rss)" | sort -n | tail -n 1)
echo
echo "-- targets"
printf '   %-58s %s\n' \
  "full run <= 2x baseline, stdout not a terminal: $(calc '%.2f' "$plain1 / $base1")x" \
  "$(verdict "$plain1 <= 2 * $base1")" \
  "full run <= 2.2x baseline, screen on a pty: $(calc '%.2f' "$(r 1x-terminal) / $base1")x" \
  "$(verdict "$(r 1x-terminal) <= 2.2 * $base1")" \
  "peak memory < 64 MiB: $(calc '%.1f' "$rss_all / 1024") MiB" \
  "$(verdict "$rss_all < 65536")" \
  "memory independent of the files: 2x/1x $(calc '%.3f' "$rss2 / $rss1")" \
  "$(verdict "$rss2 <= 1.1 * $rss1")" \
  "2x the files <= 2.2x the time: $(calc '%.2f' "$plain2 / $plain1")x" \
  "$(verdict "$plain2 <= 2.2 * $plain1")" \
  "alias stage adds <= 25%: $(calc '%+.1f' "($plain1 / $(r 1x-noalias) - 1) * 100")%" \
  "$(verdict "$plain1 <= 1.25 * $(r 1x-noalias)")"
