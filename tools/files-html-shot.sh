#!/usr/bin/env bash
# The callers' page of --files-html as a browser shows it: the sample BBS's page is opened in
# headless Chromium, which must find every area of the page's index, and a screenshot of it is
# taken. Not part of CI, which has no browser.
#
#   bash tools/files-html-shot.sh [BUILD-DIR] [PNG]     (defaults: build, BUILD-DIR/files-html.png)
#
# Chromium comes from Debian (apt-get install chromium) when it is not on PATH and this runs as
# root; otherwise the script says what to install.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
shot=${2:-$build/files-html.png}
for tool in "$build/timbrel" "$build/tools/mkbbs"; do
  [ -x "$tool" ] || { echo "files-html-shot: $tool is missing; build first" >&2; exit 2; }
done

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y chromium >/dev/null
    browser=$(command -v chromium)
  else
    echo "files-html-shot: no chromium on PATH; sudo apt-get install chromium" >&2
    exit 2
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
eval "$("$build/tools/mkbbs" "$source_dir/sample/sample-bbs.yaml" "$work/bbs")"
(cd "$work/bbs" && "$build/timbrel" "$KEM_DIR" -C -R --files-html "$work/files.html" >/dev/null)

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
# Chromium will not start as root without it; a sysop's own user needs no such flag.
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)

# The page as the browser parsed it: each area of the index leads to its section.
"$browser" "${flags[@]}" --dump-dom "file://$work/files.html" >"$work/dom.html" 2>/dev/null
links=$(grep -o 'href="#area[0-9]*"' "$work/dom.html" | sort -u | wc -l)
sections=$(grep -o '<section id="area[0-9]*"' "$work/dom.html" | sort -u | wc -l)
if [ "$links" -eq 0 ] || [ "$links" -ne "$sections" ] || grep -q '<script' "$work/dom.html"; then
  echo "files-html-shot: the page has $links area links and $sections area sections" >&2
  exit 1
fi

"$browser" "${flags[@]}" --hide-scrollbars --window-size=1000,1400 --screenshot="$shot" \
  "file://$work/files.html" 2>/dev/null
[ -s "$shot" ] || { echo "files-html-shot: no screenshot was taken" >&2; exit 1; }
echo "files-html-shot: $links areas, every one with its section; screenshot $shot"
