#!/usr/bin/env bash
# The benchmark: a full `timbrel -C -R -A -P<f> -L<f>` run on generated file bases of four
# shapes, timed against the floor (bench/floor: the system calls a run cannot do without, on
# as many threads as the program, and on one) and against the older baseline that reads every
# input once and writes as many bytes as the run writes. It prints medians, ratios, peak
# memory and PASS/MISS per target, and leaves every median in <build>/bench-results.tsv; a miss
# never fails it. Only a step that fails (a non-zero error level) does.
#
# Usage: bash bench/run.sh [--smoke] [--scale X] [--runs N] [--build DIR] [--work DIR]
#                          [--reference PROGRAM]
#   --smoke      tiny bases, each step once, figures printed and not judged (for CI)
#   --scale      the 1x scale (default 1: 1000 areas in 1500 numbers, 200000 files, 40 MiB of
#                descriptions)
#   --runs       timed rounds (default 5); each timed run comes right after an untimed one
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
cmake --build "$build" --target timbrel genbase measure floor -j"$(nproc)" >"$build/bench-build.log" 2>&1 ||
  { tail -n 30 "$build/bench-build.log" >&2; exit 1; }
timbrel="$build/timbrel"
genbase="$build/bench/genbase"
measure="$build/bench/measure"
floor="$build/bench/floor"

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

# timed <name> <step...>: runs the step once untimed, then once timed, and appends the timed
# run's "seconds peak-RSS-KiB" to $scratch/<name>; each step leaves that line in
# $scratch/result. The untimed run is there because this virtual machine hands freed memory
# back to its host, and a run that faults it in again is slow.
timed() {
  local name=$1 pass
  shift
  for pass in warm timed; do
    [ "$pass" = timed ] || [ "$smoke" = 0 ] || continue
    if ! "$@" >"$scratch/out" 2>&1; then
      echo "bench: step '$name' failed:" >&2
      tail -n 20 "$scratch/out" >&2
      exit 1
    fi
  done
  cat "$scratch/result" >>"$scratch/$name"
}

args=('C:\KEM' -C -R -A '-PC:\KEM\REQPWD.INC' '-LC:\KEM\REQPATH.LST')
without_alias=('C:\KEM' -C -R -A- '-PC:\KEM\REQPWD.INC' '-LC:\KEM\REQPATH.LST')
# The floor's threads: as many as the program takes, up to twelve.
threads=$(nproc)
[ "$threads" -le 12 ] || threads=12
# Two cores for the small machine's steps (one where there is only one).
two_cores=0,1
[ "$(nproc)" -ge 2 ] || two_cores=0

# The steps, run from C:\ of the base; each run starts with the log of its own.
step_baseline() {
  "$measure" "$scratch/result" bash -c \
    'xargs -d "\n" -a "$1" cat >/dev/null && head -c "$2" /dev/zero >"$3" && sync "$3"' \
    _ "$base/inputs.txt" "$out_bytes" "$base/baseline.out"
}
step_floor() {  # step_floor <threads> [command before it...]
  local n=$1
  shift
  "$@" "$measure" "$scratch/result" "$floor" --threads "$n" "$base/inputs.txt" "$base/looks.txt" \
    "$base/outputs.txt" "$base/floor-out" "$log_bytes"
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
# A run with --if-changed that finds nothing changed: the one before it, untimed, leaves the
# state it compares (or finds it holds); one that does work fails the step.
step_unchanged() {
  rm -f KEM/LOG/TIMBREL.LOG
  "$timbrel" "${args[@]}" --if-changed >/dev/null 2>&1 || return
  "$measure" "$scratch/result" "$timbrel" "${args[@]}" --if-changed 2>"$scratch/unchanged.err" &&
    grep -q 'nothing changed since' "$scratch/unchanged.err"
}
evict() { "$floor" --evict "$base/inputs.txt"; }
step_cold() { evict && step_plain "${args[@]}"; }
step_floor_cold() { evict && step_floor "$threads"; }
step_two_cores() {
  rm -f KEM/LOG/TIMBREL.LOG
  taskset -c "$two_cores" "$measure" "$scratch/result" "$timbrel" "${args[@]}"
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
  # Each run writes its outputs anew: over its own outputs a run leaves the sets that come out
  # the same in place, and logs that it did.
  rm -f KEM/LOG/TIMBREL.LOG KEM/DATA/* KEM/CD/* KEM/ALIAS/* KEM/REQPWD.INC KEM/REQPATH.LST
  "$reference" "${args[@]}" >"$scratch/reference.out" || { echo "bench: the reference run failed" >&2; exit 1; }
  outputs_of "$scratch/reference" "$scratch/reference.out"
  rm -f KEM/LOG/TIMBREL.LOG KEM/DATA/* KEM/CD/* KEM/ALIAS/* KEM/REQPWD.INC KEM/REQPATH.LST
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

  # Warm-up: fills the page cache and leaves old databases for the runs to replace. The floor
  # writes outputs of the sizes this run wrote, and a log as long as its log.
  out_bytes=0
  step_plain "${args[@]}" >/dev/null || { echo "bench: the warm-up run failed" >&2; exit 1; }
  out_bytes=$(cat KEM/DATA/* KEM/CD/* KEM/ALIAS/* KEM/REQPWD.INC KEM/REQPATH.LST KEM/LOG/TIMBREL.LOG | wc -c)
  log_bytes=$(wc -c <KEM/LOG/TIMBREL.LOG)
  (cd KEM && find DATA CD ALIAS REQPWD.INC REQPATH.LST -type f -printf '%s %p\n') >"$base/outputs.txt"
  [ -z "$reference" ] || compare_reference "$label"
  step_baseline >/dev/null
  step_floor "$threads" >/dev/null
  [[ " $steps " != *" terminal "* ]] || step_terminal "${args[@]}" >/dev/null

  for name in $steps; do rm -f "$scratch/$label-$name"; done
  result[$label-steps]=$steps
  result[$label-files]=$FILES
  result[$label-areas]=$(grep -o '[0-9]* hard-disk and [0-9]* CD-ROM' "$base/report.txt" | awk '{ print $1 + $4 }')
  result[$label-unused]=$(grep -o '[0-9]* area numbers unused' "$base/report.txt" | awk '{ print $1 }')
  result[$label-in]=$(xargs -d '\n' -a "$base/inputs.txt" stat -c %s | awk '{ n += $1 } END { print n }')
  result[$label-out]=$out_bytes
  result[$label-log]=$log_bytes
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
  log_bytes=${result[$label-log]}
  for name in ${result[$label-steps]}; do
    case $name in
      baseline) timed "$label-baseline" step_baseline ;;
      floor) timed "$label-floor" step_floor "$threads" ;;
      floor1) timed "$label-floor1" step_floor 1 ;;
      plain) timed "$label-plain" step_plain "${args[@]}" ;;
      terminal) timed "$label-terminal" step_terminal "${args[@]}" ;;
      noalias) timed "$label-noalias" step_plain "${without_alias[@]}" ;;
      floorcold) timed "$label-floorcold" step_floor_cold ;;
      cold) timed "$label-cold" step_cold ;;
      floor2) timed "$label-floor2" step_floor 2 taskset -c "$two_cores" ;;
      two) timed "$label-two" step_two_cores ;;
      unchanged) timed "$label-unchanged" step_unchanged ;;
    esac
  done
  cd "$source_dir"
}

# 1x; 2x: twice the area numbers, aliases, files and descriptions; 8x; and a base of 65,000
# areas with few gaps and 2,000,000 files (at scale 1), far fewer files to an area. Each has a
# third of its numbers unused but the last, all hard-disk areas in one directory, and 5% of the
# aliases naming a file or directory that is gone.
labels="1x 2x 8x 65k"
steps="baseline floor floor1 plain floorcold cold floor2 two unchanged"
x() { awk -v s="$scale" -v m="$1" 'BEGIN { print m * s }'; }
prepare_scale 1x "$steps terminal noalias" --scale "$scale"
prepare_scale 2x "$steps terminal noalias" --scale "$(x 2)"
prepare_scale 8x "$steps" --scale "$(x 8)"
prepare_scale 65k "$steps" --scale "$(x 10)" --unused 0.008 \
  --areas "$(awk -v s="$scale" 'BEGIN { n = int(65535 * s + 0.5); print (n < 6) ? 6 : (n > 65535) ? 65535 : n }')"
# The rounds go through all the bases in turn, so that a machine that is slower for a while
# weighs on every base alike, and the ratios between bases compare like with like.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((i = 1; i <= runs; i++)); do
  for label in $labels; do round_scale "$label"; done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
results_file="$build/bench-results.tsv"
printf 'base\tareas\tunused\tfiles\tstep\tseconds\tpeak_kib\n' >"$results_file"
for label in $labels; do
  for name in ${result[$label-steps]}; do
    result[$label-$name]=$(median "$scratch/$label-$name" 1)
    result[$label-$name-rss]=$(peak "$scratch/$label-$name")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "${result[$label-areas]}" "${result[$label-unused]}" \
      "${result[$label-files]}" "$name" "${result[$label-$name]}" "${result[$label-$name-rss]}" >>"$results_file"
  done
done

r() { echo "${result[$1]}"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
verdict() {  # verdict <condition for awk>
  if [ "$smoke" = 1 ]; then echo "not judged (smoke)"; return; fi
  if awk "BEGIN { exit !($1) }"; then echo PASS; else echo MISS; fi
}
unchanged_share() { calc '%.1f' "$(r "$1-unchanged") * 100 / $(r "$1-plain")"; }
per_file() { calc '%.4f' "$(r "$1-plain") * 1000000 / $(r "$1-files")"; }
# The floor a step is held against: the warm floor on as many threads, the cold one, the one
# on two cores.
against() {
  case $1 in
    cold | floorcold) echo floorcold ;;
    two | floor2) echo floor2 ;;
    *) echo floor ;;
  esac
}

echo
echo "== timbrel benchmark: $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), median of $runs interleaved rounds"
echo "   load average $load_before before the rounds, $load_after after; the floor on $threads threads"
for label in $labels; do
  echo "-- $label: $(r $label-areas) areas ($(r $label-unused) numbers unused), $(r $label-files) files, $(calc '%.1f' "$(r $label-in) / 1048576") MiB read, $(calc '%.1f' "$(r $label-out) / 1048576") MiB written"
  [ -z "$reference" ] || echo "   $(r $label-same)"
  printf '   %-40s %9s %9s %9s %12s\n' step seconds "/ floor" "/ baseline" "peak RSS"
  for name in $(r $label-steps); do
    case $name in
      baseline) what="baseline (cat inputs, write+sync)" ;;
      floor) what="floor, $threads threads" ;;
      floor1) what="floor, 1 thread" ;;
      plain) what="-C -R -A -P -L, stdout a file" ;;
      terminal) what="-C -R -A -P -L, stdout a pty" ;;
      noalias) what="-C -R -A- -P -L, stdout a file" ;;
      floorcold) what="floor, $threads threads, inputs evicted" ;;
      cold) what="-C -R -A -P -L, inputs evicted" ;;
      floor2) what="floor, 2 threads on cores $two_cores" ;;
      two) what="-C -R -A -P -L on cores $two_cores" ;;
      unchanged) what="the same, --if-changed, nothing changed" ;;
    esac
    printf '   %-40s %9.3f %8.2fx %8.2fx %9d KiB\n' "$what" "$(r $label-$name)" \
      "$(calc '%.4f' "$(r $label-$name) / $(r $label-$(against $name))")" \
      "$(calc '%.4f' "$(r $label-$name) / $(r $label-baseline)")" "$(r $label-$name-rss)"
  done
  echo "   full run against the one-thread floor: $(calc '%.2f' "$(r $label-plain) / $(r $label-floor1)")x; time per file: $(calc '%.2f' "$(per_file $label)") us"
  echo "   nothing changed, against the full run: $(unchanged_share $label)%"
done
echo "   (every median also in $results_file)"

# The memory target is the full run's: a run with nothing to do is shown, not judged.
rss_all=0
for label in $labels; do
  for name in $(r $label-steps); do
    case $name in baseline | floor* | unchanged) continue ;; esac
    rss_all=$(printf '%s\n' "$rss_all" "$(r $label-$name-rss)" | sort -n | tail -n 1)
  done
done
over() { calc '%.2f' "$(r "$1-$2") / $(r "$1-$3")"; }
each() {  # each <step> <floor>: "1x 1.23x, 2x ..." and the largest ratio
  local label list="" worst=0 v
  for label in $labels; do
    v=$(over "$label" "$1" "$2")
    list+="${list:+, }$label ${v}x"
    worst=$(awk -v a="$worst" -v b="$v" 'BEGIN { print (b > a) ? b : a }')
  done
  echo "$list|$worst"
}
growth() { calc '%.3f' "$(per_file "$1") / $(per_file 1x)"; }
warm=$(each plain floor) cold=$(each cold floorcold) two=$(each two floor2)
echo
echo "-- targets"
printf '   %-78s %s\n' \
  "full run <= 2.5x the floor on $threads threads, warm: ${warm%|*}" "$(verdict "${warm#*|} <= 2.5")" \
  "full run <= 3x that floor, inputs evicted: ${cold%|*}" "$(verdict "${cold#*|} <= 3")" \
  "time per file at 8x <= 1.1x that at 1x: $(growth 8x)x" "$(verdict "$(growth 8x) <= 1.1")" \
  "on cores $two_cores <= 2.5x the floor on 2 threads: ${two%|*}" "$(verdict "${two#*|} <= 2.5")" \
  "peak memory <= 16 MiB at every size: $(calc '%.1f' "$rss_all / 1024") MiB" "$(verdict "$rss_all <= 16384")" \
  "--if-changed with nothing changed < 5% of a full run at 65k: $(unchanged_share 65k)%" \
  "$(verdict "$(r 65k-unchanged) < 0.05 * $(r 65k-plain)")"
echo "-- earlier targets"
printf '   %-78s %s\n' \
  "full run <= 1.3x baseline, stdout a file: 1x $(over 1x plain baseline)x, 2x $(over 2x plain baseline)x" \
  "$(verdict "$(over 1x plain baseline) <= 1.3 && $(over 2x plain baseline) <= 1.3")" \
  "full run <= 1.35x baseline, stdout a pty: 1x $(over 1x terminal baseline)x, 2x $(over 2x terminal baseline)x" \
  "$(verdict "$(over 1x terminal baseline) <= 1.35 && $(over 2x terminal baseline) <= 1.35")" \
  "time per file at 2x <= 1.05x that at 1x: $(growth 2x)x" "$(verdict "$(growth 2x) <= 1.05")" \
  "alias stage adds <= 25% at 1x: $(calc '%+.1f' "($(r 1x-plain) / $(r 1x-noalias) - 1) * 100")%" \
  "$(verdict "$(r 1x-plain) <= 1.25 * $(r 1x-noalias)")"

# The figures as a small plot; bench/figures.txt and bench/figures.svg hold those of the last
# full run, for the README.
for label in $labels; do
  echo "$label $(r $label-files) $(r $label-baseline) $(r $label-plain) $(r $label-plain-rss)"
done >"$build/bench-figures.txt"
bash "$source_dir/bench/plot.sh" "$build/bench-figures.txt" "$build/bench-figures.svg"
echo
echo "-- plot: $build/bench-figures.svg (figures in $build/bench-figures.txt)"
