#!/usr/bin/env bash
# The bash completion of timbrel as bash calls it: switches never taken for file patterns, file
# names after -P, -L and the options that take a FILE, and every option the help text lists.
#   completion_test.sh <source directory> <timbrel>
set -euo pipefail
source "$1/package/completions/timbrel"
program=$(realpath "$2")
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
touch -- -x
mkdir srv
touch srv/REQPWD.INC

offered() {  # offered <words...>: what completing the last word offers, one a line
  COMP_WORDS=(timbrel "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _timbrel "$program" timbrel "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}
failures=0
expect() {  # expect <what should be offered, lines> <words...>
  local want=$1
  shift
  local got
  got=$(offered "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got [$got], want [$want]" >&2
    failures=$((failures + 1))
  fi
}

expect '-?' '-?'
expect '-Psrv/REQPWD.INC' '-Psrv/R'
expect '-lsrv/' '-lsr'
expect 'srv/REQPWD.INC' --report 'srv/R'
expect '--report=srv/REQPWD.INC' '--report=srv/R'
expect 'srv/REQPWD.INC' --files-list 'srv/R'
expect 'srv' 's'
options=$(offered --)
for option in $("$program" --help | grep -o '^  --[a-z-]*'); do
  grep -qx -- "$option" <<<"$options" || { echo "--help lists $option, completion does not offer it" >&2; failures=$((failures + 1)); }
done
exit $((failures > 0))
