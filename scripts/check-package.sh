#!/usr/bin/env bash
# Checks a TUNEBOX Debian package with lintian (an error or a warning fails, pedantic and
# informational tags are shown), installs it into a scratch root (dpkg -x) and runs what it
# holds: both commands, and the scan journeys of a build with journeys (default build/) against the
# installed tunebox, whose DISC table tunebox-table then reads.
#   scripts/check-package.sh build-package/tunebox_<version>_<arch>.deb [build folder]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
deb="$(realpath "$1")"
build="$(realpath "${2:-$top/build}")"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

echo "package: $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)," \
  "depends on: $(dpkg-deb -f "$deb" Depends)"
lintian --pedantic --display-info --fail-on error,warning "$deb" ||
  { echo "package: lintian found errors or warnings" >&2; exit 1; }
# The dependencies read from the binaries can be met from the archive.
apt-get install --simulate --no-install-recommends "$deb" >/dev/null
# The PDF printout's font, which no binary names.
dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -qx ' *fonts-dejavu-core' ||
  { echo "package: it does not depend on fonts-dejavu-core" >&2; exit 1; }
# The libcurl the look-ups open when they first go on line, which no binary names.
dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -qE '^ *libcurl[^ ]* \(>= 7\.85\.0\)$' ||
  { echo "package: it does not depend on libcurl 7.85.0 or later" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -cE '^ *libcurl')" -eq 1 ] ||
  { echo "package: it names libcurl more than once in its dependencies" >&2; exit 1; }
dpkg-deb -f "$deb" Description | grep -q 'PDF' ||
  { echo "package: its description does not say it prints PDF" >&2; exit 1; }
dpkg -x "$deb" "$root"
# libcurl and the TLS libraries it pulls in are opened only when the program goes on line.
if readelf -d "$root/usr/bin/tunebox" | grep -E 'NEEDED.*\[lib(curl|ssl|crypto|gnutls)'; then
  echo "package: tunebox links libcurl or a TLS library instead of opening it when on line" >&2
  exit 1
fi
expected=(usr/bin/tunebox usr/bin/tunebox-table usr/share/man/man1/tunebox.1.gz
  usr/share/man/man1/tunebox-table.1.gz usr/share/doc/tunebox/README.md
  usr/share/doc/tunebox/copyright usr/share/doc/tunebox/changelog.gz
  usr/share/doc/tunebox/examples/sample-discs.txt)
for file in "${expected[@]}"; do
  [ -e "$root/$file" ] || { echo "package: $file is missing" >&2; exit 1; }
done

version="$(dpkg-deb -f "$deb" Version)"
# The installed sample disc list is the one the program's help names.
"$root/usr/bin/tunebox" --help | grep -q '/usr/share/doc/tunebox/examples/sample-discs.txt' ||
  { echo "package: tunebox --help does not name the installed sample disc list" >&2; exit 1; }
# The manual pages carry the package's version.
for page in tunebox tunebox-table; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -q "\"tunebox ${version%-*}\"" ||
    { echo "package: the manual page $page(1) does not carry version ${version%-*}" >&2; exit 1; }
done
# Both commands tell the package's version (a Debian revision aside).
for command in tunebox tunebox-table; do
  said="$("$root/usr/bin/$command" --version)"
  echo "$said"
  [ "$said" = "$command ${version%-*}" ] || {
    echo "package: $command --version says '$said', the package is $version" >&2
    exit 1
  }
done
journeys="$root/journeys"
mkdir -p "$journeys"
TUNEBOX_E2E_PROGRAM_DIR="$root/usr/bin" TUNEBOX_E2E_KEEP_DIRS=1 TMPDIR="$journeys" \
  "$build/tests/e2e/scan_journey_test" | tee "$root/journeys.log" | grep -E '^\[  (PASSED|FAILED) '
grep -q '^\[  PASSED  \] [1-9]' "$root/journeys.log"
table="$(find "$journeys" -name DISC.DB | sort | head -n 1)"
[ -n "$table" ] || { echo "package: the journeys left no DISC table" >&2; exit 1; }
"$root/usr/bin/tunebox-table" info "$table"
"$root/usr/bin/tunebox-table" check "$table"
