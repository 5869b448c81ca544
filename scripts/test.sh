#!/usr/bin/env bash
# Builds everything and runs every test: the checks of the tree, the builds CI adds
# (scripts/ci-builds.sh: fuzz targets, sanitizers, Release), then the main build's tests, whose
# summary is the last line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh" tests
bash "$root/scripts/check-self-contained.sh"
python3 "$root/scripts/check-layers.py"
bash "$root/scripts/build.sh"
BUILD_DIR="$build" bash "$root/scripts/ci-builds.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# ctest lists skipped tests after its summary: the summary is said again as the last line.
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 | tee ctest.log || status=$?
grep -E '^[0-9]+% tests passed' ctest.log | tail -n 1
exit "$status"
