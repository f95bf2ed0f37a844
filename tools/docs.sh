#!/usr/bin/env bash
# The README's pictures: the sample's final screen, drawn from the program's screen dump by
# screen-svg, and the drive mapping between a DOS emulator, the host and the program.
#   tools/docs.sh [build directory]            writes docs/sample-screen.svg, docs/drive-mapping.svg
#   tools/docs.sh [build directory] --check    fails when the committed pictures differ
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
check=${2:-}
for tool in "$build/timbrel" "$build/tools/mkbbs" "$build/tools/screen-svg"; do
  [ -x "$tool" ] || { echo "docs: $tool is missing; build first (make docs does)" >&2; exit 2; }
done
command -v faketime >/dev/null || { echo "docs: faketime is missing (tools/install-deps.sh docs)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/docs
mkdir -p "$out"

# The sample's screen after the demo's run. The clock is set, as the notice shows the year; the
# memory figures move from run to run with the allocator's caches, so they are shown as n's.
(
  eval "$("$build/tools/mkbbs" "$source_dir/sample/sample-bbs.yaml" "$work/bbs")"
  cd "$work/bbs"
  TZ=UTC TIMBREL_SCREEN_DUMP="$work/screen.txt" faketime '2027-01-02 12:00:00' \
    "$build/timbrel" "$KEM_DIR" -C -R -A '-PC:\KEM\REQPWD.INC' '-LC:\KEM\REQPATH.LST' -F >/dev/null
)
awk 'NR <= 25 && match($0, /Used [0-9]+ bytes, [0-9]+ bytes memory remaining/) {
       shown = "Used nnnnn bytes, nnnnnnnn bytes memory remaining"; rest = substr($0, RSTART + RLENGTH)
       for (d = length(shown) - RLENGTH; d > 0; d--) sub(/^ /, "", rest)
       for (d = length(shown) - RLENGTH; d < 0; d++) rest = " " rest
       $0 = substr($0, 1, RSTART - 1) shown rest; row = NR + 25
     }
     # Its colours too: the message colour over the whole row inside the frame (blanks look alike).
     NR == row { c = substr($0, 5, 2); line = substr($0, 1, 4); for (i = 3; i <= 79; i++) line = line c
                 $0 = line substr($0, 159) }
     { print }' "$work/screen.txt" >"$work/screen-shown.txt"
"$build/tools/screen-svg" "$work/screen-shown.txt" "$out/sample-screen.svg"

# The drive mapping, drawn by hand as text so that a change to it reads as one.
cat >"$out/drive-mapping.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="780" height="330" viewBox="0 0 780 330" font-family="DejaVu Sans, Verdana, sans-serif" font-size="13">
<defs><marker id="arrow" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto"><path d="M0,0 L10,5 L0,10 z" fill="#333333"/></marker></defs>
<rect width="780" height="330" fill="#FFFFFF"/>
<g stroke="#333333" stroke-width="1.5" fill="#F4F4F4">
<rect x="10" y="10" width="240" height="120" rx="6"/>
<rect x="270" y="10" width="240" height="120" rx="6" fill="#EAF2FB"/>
<rect x="530" y="10" width="240" height="120" rx="6"/>
<rect x="10" y="170" width="760" height="150" rx="6" fill="#FFFFFF"/>
</g>
<g font-weight="bold">
<text x="22" y="32">DOS emulator (dosbox.conf)</text>
<text x="282" y="32">The host's directories</text>
<text x="542" y="32">timbrel (timbrel.env)</text>
<text x="22" y="192">KEM.CFG and the EzyCom records name DOS files; both sides find the same host file</text>
</g>
<g font-family="DejaVu Sans Mono, Menlo, Consolas, monospace" font-size="12.5">
<text x="22" y="62">mount c /srv/bbs/c</text>
<text x="22" y="84">mount d /mnt/cdrom</text>
<text x="282" y="62">/srv/bbs/c</text>
<text x="282" y="84">/mnt/cdrom</text>
<text x="542" y="62">TIMBREL_DRIVE_C=/srv/bbs/c</text>
<text x="542" y="84">TIMBREL_DRIVE_D=/mnt/cdrom</text>
<text x="22" y="222">Database</text><text x="120" y="222">C:\KEM\DATA\FILES.IDX</text>
<text x="22" y="246">LogFile</text><text x="120" y="246">C:\KEM\LOG\TIMBREL.LOG</text>
<text x="22" y="270">a CD area</text><text x="120" y="270">D:\GAMES\</text>
<text x="440" y="222">/srv/bbs/c/KEM/DATA/FILES.IDX</text>
<text x="440" y="246">/srv/bbs/c/KEM/LOG/TIMBREL.LOG</text>
<text x="440" y="270">/mnt/cdrom/GAMES/</text>
</g>
<g fill="#555555" font-size="12">
<text x="22" y="116">C: and D: of the BBS and the server</text>
<text x="282" y="116">one tree, seen from both sides</text>
<text x="542" y="116">C: and D: of the program</text>
<text x="22" y="304">A name is matched without regard to case; a file the program creates gets the name DOS stores.</text>
</g>
<g stroke="#333333" stroke-width="1.5" marker-end="url(#arrow)">
<line x1="200" y1="58" x2="276" y2="58"/>
<line x1="200" y1="80" x2="276" y2="80"/>
<line x1="536" y1="58" x2="374" y2="58"/>
<line x1="536" y1="80" x2="374" y2="80"/>
<line x1="330" y1="218" x2="430" y2="218"/>
<line x1="330" y1="242" x2="430" y2="242"/>
<line x1="330" y1="266" x2="430" y2="266"/>
</g>
</svg>
SVG

for picture in sample-screen.svg drive-mapping.svg; do
  if [ "$check" = --check ]; then
    cmp -s "$out/$picture" "$source_dir/docs/$picture" ||
      { echo "docs: docs/$picture is not what make docs makes; run make docs and commit it" >&2; exit 1; }
  else
    cp "$out/$picture" "$source_dir/docs/$picture"
  fi
done
[ "$check" = --check ] && echo "docs: the committed pictures are what make docs makes"
exit 0
