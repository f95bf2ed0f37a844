#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
#   tools/install-deps.sh          the build, the tests, the demo and the package
#   tools/install-deps.sh fuzz     and clang with its fuzzing runtime (make fuzz)
#   tools/install-deps.sh docs     and faketime for the pictures (make docs)
# Under CI (CI=true) all of them, and lintian for the package check.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libyaml-cpp-dev tmux bsdutils dpkg-dev file)
fuzz=false
for want in "$@"; do
  case $want in
    fuzz) fuzz=true ;;
    docs) packages+=(faketime) ;;
    *) echo "install-deps: unknown group $want (fuzz, docs)" >&2; exit 2 ;;
  esac
done
if [ "${CI:-}" = true ]; then
  fuzz=true
  packages+=(lintian faketime)
fi
$fuzz && packages+=(clang)

# The fuzzing runtime is packaged per clang version: the one of the release's own clang.
clang_runtime() {
  local version
  version=$(dpkg-query -W -f='${Depends}' clang 2>/dev/null | grep -o 'clang-[0-9]\+' | head -n 1 || true)
  [ -n "$version" ] || version=$(apt-cache depends clang 2>/dev/null | grep -o 'clang-[0-9]\+' | head -n 1 || true)
  [ -n "$version" ] && echo "libclang-rt-${version#clang-}-dev"
}

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

install() {
  [ $# -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: $* (install them with: sudo apt-get install $*)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [ -z "${updated:-}" ]; then apt-get update -qq; updated=1; fi
  apt-get install -y -qq "$@"
}

if $fuzz && ! dpkg-query -W -f='${Status}' clang 2>/dev/null | grep -q "install ok installed" &&
    [ "$(id -u)" -ne 0 ]; then
  runtime=$(clang_runtime || true)
  packages+=("${runtime:-libclang-rt-<clang version>-dev}")
fi
mapfile -t missing < <(missing_of "${packages[@]}")
install "${missing[@]}"
if $fuzz; then
  runtime=$(clang_runtime) || { echo "install-deps: no clang version found for its runtime" >&2; exit 1; }
  mapfile -t missing < <(missing_of "$runtime")
  install "${missing[@]}"
fi
