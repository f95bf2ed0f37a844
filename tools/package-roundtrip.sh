#!/usr/bin/env bash
# The Debian package on this machine and off again (CI, as root): installed with apt-get, the
# installed programs run on the sample BBS, the units and completions in place, then purged
# with nothing left behind.
set -euo pipefail
build=${1:-build}
deb=$(ls "$build"/timbrel_*.deb)
export DEBIAN_FRONTEND=noninteractive
(cd "$(dirname "$deb")" && apt-get install -y -qq "./$(basename "$deb")" >/dev/null)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
eval "$("$build/tools/mkbbs" sample/sample-bbs.yaml "$work/bbs")"
cd "$work/bbs"
/usr/bin/timbrel --check "$KEM_DIR" -C -R >"$work/check.out"
/usr/bin/timbrel "$KEM_DIR" -C -R --quiet --report "$work/report.json"
/usr/bin/kemdump check "$KEM_DIR"
/usr/bin/kemdump find "$KEM_DIR" NODELIST.ZIP >/dev/null
cd - >/dev/null

for f in /usr/lib/systemd/system/timbrel.service /usr/lib/systemd/system/timbrel.timer \
         /etc/timbrel/timbrel.env /etc/logrotate.d/timbrel /usr/share/doc/timbrel/examples/KEM.CFG \
         /usr/share/man/man1/timbrel.1.gz /usr/share/man/man1/kemdump.1.gz /usr/share/doc/timbrel/copyright; do
  test -s "$f" || { echo "package-roundtrip: $f missing" >&2; exit 1; }
done
for program in timbrel kemdump; do
  bash -c "source /usr/share/bash-completion/completions/$program && complete -p $program" >/dev/null
done
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /usr/lib/systemd/system/timbrel.service /usr/lib/systemd/system/timbrel.timer
fi

# A log of a nightly run, which the purge takes away with the package.
echo "a run" >/var/log/timbrel/TIMBREL.LOG
apt-get purge -y -qq timbrel >/dev/null
for f in /usr/bin/timbrel /usr/bin/kemdump /etc/timbrel/timbrel.env /var/log/timbrel; do
  test ! -e "$f" || { echo "package-roundtrip: $f left behind" >&2; exit 1; }
done
echo "package-roundtrip: $(basename "$deb") installed, run on the sample and removed"
