#!/usr/bin/env bash
# The benchmark: a full `timbrel -C -R -A -P<f> -L<f>` run on generated file bases at three
# sizes, timed against a baseline that reads every input once and writes as many bytes as
# the run writes. It prints medians, ratios, peak memory and PASS/MISS per target; a miss
# never fails it. Only a step that fails (a non-zero error level) does.
#
# Usage: bash bench/run.sh [--smoke] [--scale X] [--runs N] [--build DIR] [--work DIR]
#                          [--reference PROGRAM]
#   --smoke      tiny bases, each step once, figures printed and not judged (for CI)
#   --scale      the 1x scale (default 1: 2000 areas, 500000 files, 100 MiB of descriptions)
#   --runs       timed runs per step (default 5), after one untimed warm-up run of each
#   --build      build directory (default build-bench, configured Release when new)
#   --work       where the bases are written (default <build>/bench-work); kept between runs
#   --reference  another timbrel binary: on each base, every database, list and log (times
#                of day aside) of both must be the same, or the benchmark fails
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scale=1 runs=5 smoke=0 build="$source_dir/build-bench" work="" reference=""
usage="usage: bash bench/run.sh [--smoke] [--scale X] [--runs N] [--build DIR] [--work DIR] [--reference PROGRAM]"
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1 scale=0.002 runs=1 ;;
    --scale) scale=$2; shift ;;
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    --work) work=$2; shift ;;
    --reference) reference=$(realpath "$2"); shift ;;
    *) echo "$usage" >&2; exit 2 ;;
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

# A base is generated again only when its options or the generator's sources changed, not
# each time the program's own code is rebuilt: the largest takes minutes to write.
generator_sum=$(find "$source_dir" -path "$source_dir/build*" -prune -o -type f \
  \( -path '*/bench/genbase.cpp' -o -path '*/fixture/*' \) -print | LC_ALL=C sort | xargs cat | sha1sum | cut -d' ' -f1)
generate() {  # generate <dir> <genbase options...>
  local dir=$1
  shift
  local stamp="$* $generator_sum"
  if [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$stamp" ]; then
    echo "base $dir ($*) kept"
    return
  fi
  rm -rf "$dir"
  "$genbase" "$dir" "$@" | tee "$dir.report"
  mv "$dir.report" "$dir/report.txt"
  echo "$stamp" >"$dir/stamp"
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

# The outputs a run leaves, the log's times of day blanked (its date line and "hh:mm:ss"). The
# memory figures (the report's two and the banner's) are set apart: they count the allocator's
# cache of freed blocks, so they move with any change in the order of allocations, and are
# shown, not compared.
memory_figures='s/Used -?[0-9]+ bytes, -?[0-9]+ bytes memory remaining/Used <n> bytes, <n> bytes memory remaining/; s/[0-9]+K Memory Available/<n>K Memory Available/'
outputs_of() {  # outputs_of <dir to copy them to> <stdout of the run>
  rm -rf "$1"
  mkdir -p "$1"
  cp KEM/DATA/* KEM/CD/* KEM/ALIAS/* KEM/REQPWD.INC KEM/REQPATH.LST "$1"
  sed -E "1s/^-+  .*, kEM/----------  <date>, kEM/; s/^(. )[0-9]{2}:[0-9]{2}:[0-9]{2}  /\\1hh:mm:ss  /; $memory_figures" \
    KEM/LOG/TIMBREL.LOG >"$1/TIMBREL.LOG"
  grep -o 'Used -\?[0-9]* bytes' KEM/LOG/TIMBREL.LOG >"$1.used" || true
  sed -E "$memory_figures" "$2" >"$1/stdout"
}
compare_reference() {  # compare_reference <label>
  rm -f KEM/LOG/TIMBREL.LOG
  "$reference" "${args[@]}" >"$scratch/reference.out" || { echo "bench: the reference run failed" >&2; exit 1; }
  outputs_of "$scratch/reference" "$scratch/reference.out"
  rm -f KEM/LOG/TIMBREL.LOG
  "$timbrel" "${args[@]}" >"$scratch/own.out" || { echo "bench: the run to compare failed" >&2; exit 1; }
  outputs_of "$scratch/own" "$scratch/own.out"
  if ! diff -r "$scratch/reference" "$scratch/own" >/dev/null; then
    echo "bench: $1: the outputs differ from the reference's:" >&2
    diff -r "$scratch/reference" "$scratch/own" | head -n 20 >&2 || true
    exit 1
  fi
  result[$1-same]="$(($(ls "$scratch/own" | wc -l) - 1)) outputs and stdout the same as the reference's; memory report: $(cat "$scratch/reference.used") there, $(cat "$scratch/own.used") here"
}

declare -A result
# A base written (or kept), its warm-up run, the comparison with the reference and what the
# report needs of it; its timed rounds come later, in turn with the other bases.
prepare_scale() {  # prepare_scale <label> <steps> <genbase options...>
  local label=$1 steps=$2
  shift 2
  base="$work/base-$label"
  generate "$base" "$@"
  # shellcheck disable=SC1091
  source "$base/bench.env"
  cd "$TIMBREL_DRIVE_C"

  # Warm-up: fills the page cache and leaves old databases for the runs to replace.
  out_bytes=0
  step_plain "${args[@]}" >/dev/null || { echo "bench: the warm-up run failed" >&2; exit 1; }
  out_bytes=$(cat KEM/DATA/* KEM/CD/* KEM/ALIAS/* KEM/REQPWD.INC KEM/REQPATH.LST KEM/LOG/TIMBREL.LOG | wc -c)
  [ -z "$reference" ] || compare_reference "$label"
  step_baseline >/dev/null
  [[ " $steps " != *" terminal "* ]] || step_terminal "${args[@]}" >/dev/null

  for name in $steps; do rm -f "$scratch/$label-$name"; done
  result[$label-steps]=$steps
  result[$label-files]=$FILES
  result[$label-areas]=$(grep -o '[0-9]* hard-disk and [0-9]* CD-ROM' "$base/report.txt" | awk '{ print $1 + $4 }')
  result[$label-in]=$(xargs -d '\n' -a "$base/inputs.txt" stat -c %s | awk '{ n += $1 } END { print n }')
  result[$label-out]=$out_bytes
  result[$label-base]=$base
  cd "$source_dir"
}

# One round of a base's steps, one after another.
round_scale() {  # round_scale <label>
  local label=$1
  base=${result[$label-base]}
  # shellcheck disable=SC1091
  source "$base/bench.env"
  cd "$TIMBREL_DRIVE_C"
  out_bytes=${result[$label-out]}
  for name in ${result[$label-steps]}; do
    case $name in
      baseline) timed "$label-baseline" step_baseline ;;
      plain) timed "$label-plain" step_plain "${args[@]}" ;;
      terminal) timed "$label-terminal" step_terminal "${args[@]}" ;;
      noalias) timed "$label-noalias" step_plain "${without_alias[@]}" ;;
    esac
  done
  cd "$source_dir"
}

# 1x, then 2x: twice the areas, paths, aliases, files and descriptions; then a base of
# 2,000,000 files in 20,000 areas (at scale 1), fewer files to an area than at 1x.
all_steps="baseline plain terminal noalias"
big_scale=$(awk -v s="$scale" 'BEGIN { print 10 * s }')
prepare_scale 1x "$all_steps" --scale "$scale"
prepare_scale 2x "$all_steps" --scale "$(awk -v s="$scale" 'BEGIN { print 2 * s }')"
prepare_scale big "baseline plain" --scale "$big_scale" --files 0.4
# The rounds go through all three bases in turn, so that a machine that is slower for a while
# weighs on every base alike, and the ratios between bases compare like with like.
for ((i = 1; i <= runs; i++)); do
  for label in 1x 2x big; do round_scale "$label"; done
done
for label in 1x 2x big; do
  for name in ${result[$label-steps]}; do
    result[$label-$name]=$(median "$scratch/$label-$name" 1)
    result[$label-$name-rss]=$(peak "$scratch/$label-$name")
  done
done

r() { echo "${result[$1]}"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
verdict() {  # verdict <condition for awk>
  if [ "$smoke" = 1 ]; then echo "not judged (smoke)"; return; fi
  if awk "BEGIN { exit !($1) }"; then echo PASS; else echo MISS; fi
}
per_file() { calc '%.4f' "$(r "$1-plain") * 1000000 / $(r "$1-files")"; }

echo
echo "== timbrel benchmark: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), median of $runs runs, warm cache"
for label in 1x 2x big; do
  echo "-- $label: $(r $label-areas) areas, $(r $label-files) files, $(calc '%.1f' "$(r $label-in) / 1048576") MiB read, $(calc '%.1f' "$(r $label-out) / 1048576") MiB written"
  [ -z "$reference" ] || echo "   $(r $label-same)"
  printf '   %-34s %9s %9s %12s\n' step seconds ratio "peak RSS"
  for name in $(r $label-steps); do
    case $name in
      baseline) what="baseline (cat inputs, write+sync)" ;;
      plain) what="-C -R -A -P -L, stdout a file" ;;
      terminal) what="-C -R -A -P -L, stdout a pty" ;;
      noalias) what="-C -R -A- -P -L, stdout a file" ;;
    esac
    printf '   %-34s %9.3f %8.2fx %9d KiB\n' "$what" "$(r $label-$name)" \
      "$(calc '%.4f' "$(r $label-$name) / $(r $label-baseline)")" "$(r $label-$name-rss)"
  done
  echo "   time per file: $(calc '%.2f' "$(per_file $label)") us"
done

rss_all=0
for label in 1x 2x big; do
  for name in $(r $label-steps); do
    [ "$name" = baseline ] || rss_all=$(printf '%s\n' "$rss_all" "$(r $label-$name-rss)" | sort -n | tail -n 1)
  done
done
ratio() { calc '%.2f' "$(r "$1-$2") / $(r "$1-baseline")"; }
growth() { calc '%.3f' "$(per_file "$1") / $(per_file 1x)"; }
echo
echo "-- targets"
printf '   %-66s %s\n' \
  "full run <= 1.3x baseline, stdout a file: 1x $(ratio 1x plain)x, 2x $(ratio 2x plain)x" \
  "$(verdict "$(ratio 1x plain) <= 1.3 && $(ratio 2x plain) <= 1.3")" \
  "full run <= 1.35x baseline, stdout a pty: 1x $(ratio 1x terminal)x, 2x $(ratio 2x terminal)x" \
  "$(verdict "$(ratio 1x terminal) <= 1.35 && $(ratio 2x terminal) <= 1.35")" \
  "time per file at 2x <= 1.05x that at 1x: $(growth 2x)x" \
  "$(verdict "$(growth 2x) <= 1.05")" \
  "time per file at $(r big-files) files <= 1.1x that at 1x: $(growth big)x" \
  "$(verdict "$(growth big) <= 1.1")" \
  "peak memory <= 16 MiB at every size: $(calc '%.1f' "$rss_all / 1024") MiB" \
  "$(verdict "$rss_all <= 16384")" \
  "alias stage adds <= 25%: $(calc '%+.1f' "($(r 1x-plain) / $(r 1x-noalias) - 1) * 100")%" \
  "$(verdict "$(r 1x-plain) <= 1.25 * $(r 1x-noalias)")"

# The figures as a small plot; bench/figures.txt and bench/figures.svg hold those of the last
# full run, for the README.
for label in 1x 2x big; do
  echo "$label $(r $label-files) $(r $label-baseline) $(r $label-plain) $(r $label-plain-rss)"
done >"$build/bench-figures.txt"
bash "$source_dir/bench/plot.sh" "$build/bench-figures.txt" "$build/bench-figures.svg"
echo
echo "-- plot: $build/bench-figures.svg (figures in $build/bench-figures.txt)"
