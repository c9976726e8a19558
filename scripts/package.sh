#!/usr/bin/env bash
# Builds the Debian package tunebox_<version>_<arch>.deb in build-package/, from a build
# with no tests (as a packager makes it), and prints its path. The binaries get Debian's
# hardening flags (dpkg-buildflags with hardening=+all: fortified functions, stack
# protector, read-only relocations bound at start, position-independent), and install under
# /usr, so that the paths the program and its manual pages name are the installed ones.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-package"
# From the top, so that the prefix map makes the recorded source paths relative to it.
flags() { (cd "$top" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
cppflags="$(flags CPPFLAGS)"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEBOX_BUILD_TESTS=OFF \
  -DTUNEBOX_BUILD_BENCH=OFF -DTUNEBOX_SANITIZE=OFF -DTUNEBOX_WERROR=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $cppflags" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$build" -j"${TUNEBOX_JOBS:-$(nproc)}" >/dev/null
rm -f "$build"/tunebox_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tunebox_*.deb
