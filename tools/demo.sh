#!/usr/bin/env bash
# The main job on the bundled sample BBS: writes it fresh into <build>/sample, runs timbrel on it
# through a drive mapping, then shows the log, some database records and the files written.
# Usage: bash tools/demo.sh [build directory]   (exits with timbrel's error level)
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
sample="$build/sample"
for tool in "$build/timbrel" "$build/tools/mkbbs" "$build/tools/kemdump"; do
  [ -x "$tool" ] || { echo "demo: $tool is missing; build first (make demo does)" >&2; exit 2; }
done

rm -rf "$sample"
# Sets TIMBREL_DRIVE_C (the sample's root), TIMBREL_DRIVE_D (its CD-ROM), EZY and KEM_DIR.
eval "$("$build/tools/mkbbs" "$source_dir/sample/sample-bbs.yaml" "$sample")"
export TIMBREL_SCREEN_DUMP="$build/demo-screen.txt"
rm -f "$TIMBREL_SCREEN_DUMP"

cd "$sample"  # the current directory is C:\ of the sample
echo "\$ timbrel $KEM_DIR -C -R -A -PC:\\KEM\\REQPWD.INC -LC:\\KEM\\REQPATH.LST -F"
set +e
"$build/timbrel" "$KEM_DIR" -C -R -A '-PC:\KEM\REQPWD.INC' '-LC:\KEM\REQPATH.LST' -F
level=$?
set -e
echo
echo "timbrel ended with error level $level"

section() { printf '\n== %s\n' "$1"; }
# The program's text files are code page 437 with CR LF line ends.
show_text() {
  if command -v iconv >/dev/null; then iconv -f CP437 -t UTF-8 "$@" | tr -d '\r'; else tr -d '\r' <"$@"; fi
}
dump() { "$build/tools/kemdump" "$@" || true; }

if [ ! -t 1 ] && [ -f "$TIMBREL_SCREEN_DUMP" ]; then
  section "The final screen ($TIMBREL_SCREEN_DUMP)"
  cat "$TIMBREL_SCREEN_DUMP"
fi
if [ -f KEM/LOG/TIMBREL.LOG ]; then
  section "Log, last lines (KEM/LOG/TIMBREL.LOG)"
  show_text KEM/LOG/TIMBREL.LOG | tail -n 25
fi
section "File index (KEM/DATA/FILES.IDX with FILES.DSC), first records"
[ -f KEM/DATA/FILES.IDX ] && dump --limit 12 index KEM/DATA/FILES.IDX KEM/DATA/FILES.DSC
section "Path database (KEM/DATA/FILES.PTH), first records"
[ -f KEM/DATA/FILES.PTH ] && dump --limit 6 paths KEM/DATA/FILES.PTH
section "CD index (KEM/CD/CDFILES.IDX with CDFILES.DSC), first records"
[ -f KEM/CD/CDFILES.IDX ] && dump --limit 6 index KEM/CD/CDFILES.IDX KEM/CD/CDFILES.DSC
section "CD path database (KEM/CD/CDFILES.PTH), first records"
[ -f KEM/CD/CDFILES.PTH ] && dump --limit 6 cdpaths KEM/CD/CDFILES.PTH
section "Alias index (KEM/ALIAS/MAGIC.IDX with MAGIC.DSC)"
[ -f KEM/ALIAS/MAGIC.IDX ] && dump alias KEM/ALIAS/MAGIC.IDX KEM/ALIAS/MAGIC.DSC
section "Request password include list (KEM/REQPWD.INC)"
[ -f KEM/REQPWD.INC ] && show_text KEM/REQPWD.INC
section "Request path check list (KEM/REQPATH.LST)"
[ -f KEM/REQPATH.LST ] && show_text KEM/REQPATH.LST
section "Files written below $sample/KEM"
ls -l KEM/DATA KEM/CD KEM/ALIAS KEM/LOG KEM/REQPWD.INC KEM/REQPATH.LST 2>/dev/null || true

exit "$level"
