#!/usr/bin/env bash
# Installs what is missing, builds, and runs TUNEBOX on the catalogue in run/ at the top of
# the repository (the tables DISC and TRACK; git ignores the folder), saying so before the
# screen starts. Without a CD drive on the host, the bundled disc list plays the part of a
# changer full of discs. On a terminal the build shows one line of progress; its whole
# output is shown when it fails, and passed through as it is anywhere else.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh" program

# CMake's "[ 42%] Building ..." lines as one line that counts up.
progress() {
  local line
  while IFS= read -r line; do
    [[ "$line" =~ ^\[\ *([0-9]+)%\] ]] && printf '\rBuilding TUNEBOX: %3s%%' "${BASH_REMATCH[1]}"
  done
  printf '\rBuilding TUNEBOX: done\n'
}
if [ -t 1 ]; then
  log="$(mktemp)"
  if ! "$top/scripts/build.sh" 2>&1 | tee "$log" | progress; then
    echo
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
else
  "$top/scripts/build.sh"
fi

if [ -z "${TUNEBOX_CDROM:-}" ] && ! ls /dev/sr[0-9]* >/dev/null 2>&1; then
  export TUNEBOX_CDROM="$top/data/sample-discs.txt"
  echo "No CD drive: the discs come from the sample disc list $TUNEBOX_CDROM"
fi
mkdir -p "$top/run"
cd "$top/run"
echo "The catalogue is kept in $top/run"
exec "$top/build/tunebox"
