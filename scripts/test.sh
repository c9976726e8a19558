#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
# The table engine's fuzz target, for a bounded time.
"$top/scripts/fuzz.sh" 60
cd "$top/build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
