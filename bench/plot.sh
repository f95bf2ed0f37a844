#!/usr/bin/env bash
# The benchmark's figures as a small SVG bar chart: for each base, the baseline's seconds and
# the full run's, with the run's peak memory.
#   bench/plot.sh <figures> <picture.svg>
# <figures>: one line per base, "label files baseline-seconds run-seconds peak-KiB", as
# bench/run.sh writes them to <build>/bench-figures.txt.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bench/plot.sh <figures> <picture.svg>" >&2; exit 2; }
awk '
  BEGIN { n = 0; most = 0 }
  function commas(number,   text) {
    text = sprintf("%d", number)
    while (text ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", text)
    return text
  }
  function bar(y, seconds, colour, label) {
    width = seconds / most * 400
    printf "<rect x=\"150\" y=\"%d\" width=\"%.1f\" height=\"16\" fill=\"%s\"/>\n", y, width, colour
    printf "<text x=\"%.1f\" y=\"%d\">%.3f s%s</text>\n", 156 + width, y + 12, seconds, label
  }
  NF == 5 { label[n] = $1; files[n] = $2; base[n] = $3; run[n] = $4; peak[n] = $5; n++
            if ($3 > most) most = $3; if ($4 > most) most = $4 }
  END {
    if (n == 0 || most <= 0) exit 1
    height = 50 + n * 50 + 20
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"680\" height=\"%d\" viewBox=\"0 0 680 %d\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\">\n", height, height
    printf "<rect width=\"680\" height=\"%d\" fill=\"#FFFFFF\"/>\n", height
    print "<text x=\"10\" y=\"20\" font-weight=\"bold\" font-size=\"13\">A full -C -R -A -P -L run against reading its inputs and writing its outputs once</text>"
    print "<rect x=\"150\" y=\"32\" width=\"12\" height=\"12\" fill=\"#AAAAAA\"/><text x=\"168\" y=\"42\">baseline</text>"
    print "<rect x=\"240\" y=\"32\" width=\"12\" height=\"12\" fill=\"#3366AA\"/><text x=\"258\" y=\"42\">timbrel (peak memory)</text>"
    for (i = 0; i < n; i++) {
      y = 56 + i * 50
      printf "<text x=\"10\" y=\"%d\" font-weight=\"bold\">%s</text>\n", y + 14, label[i]
      printf "<text x=\"10\" y=\"%d\" fill=\"#555555\">%s files</text>\n", y + 32, commas(files[i])
      bar(y, base[i], "#AAAAAA", "")
      bar(y + 20, run[i], "#3366AA", sprintf(" (%.1f MiB)", peak[i] / 1024))
    }
    print "</svg>"
  }' "$1" >"$2"
