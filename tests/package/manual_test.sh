#!/usr/bin/env bash
# The manual page names every option, switch and environment variable the help text lists.
#   manual_test.sh <source directory> <timbrel>
set -euo pipefail
page="$1/docs/timbrel.1"
help=$("$2" --help)
failures=0
# As the page writes them: "\-" for each dash.
for name in $(grep -oE '^  -[-A-Za-z?]+' <<<"$help") \
            $(sed -n '/^Environment:/,/^$/p' <<<"$help" | grep -oE '^  [A-Z_]+'); do
  written=${name//-/\\-}
  grep -qF -- "$written" "$page" || { echo "timbrel.1 does not name $name" >&2; failures=$((failures + 1)); }
done
exit $((failures > 0))
