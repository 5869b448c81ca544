#!/usr/bin/env bash
# Runs every randomized test on fresh seeds: those of the test binaries in build/tests (or
# $BUILD_DIR/tests) whose instances are named "seed<n>" (tests/support/seeds.h). Prints each
# failing seed with the command that runs it again; exits 1 when one failed.
#
#   bash scripts/seeds.sh [count (100)] [jobs (4)]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
count="${1:-100}"
jobs="${2:-4}"
per_run=5  # seeds a process runs
export QT_QPA_PLATFORM=offscreen
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# One process: the binary's randomized tests on a list of seeds; its failures, one a line.
run() {
  local binary="$1" filter="$2" seeds="$3" log
  log="$out/$(basename "$binary").${seeds%%,*}.log"
  TAXSYNC_SEEDS="$seeds" "$binary" --gtest_filter="$filter" >"$log" 2>&1 || true
  sed -n 's/^\[  FAILED  \] \([^ ,]*seed[0-9]*\).*/\1/p' "$log" | sort -u | while read -r test; do
    seed="${test##*seed}"
    echo "seed $seed failed: $test"
    echo "  again: TAXSYNC_SEEDS=$seed $binary --gtest_filter='$test'"
  done
  grep -q '^\[  PASSED  \]' "$log" || grep -q '^\[  FAILED  \]' "$log" ||
    echo "$(basename "$binary") did not finish on seeds $seeds: $log"
}
export -f run
export out

fresh() { od -An -N$((4 * $1)) -tu4 /dev/urandom | tr -s ' ' '\n' | sed '/^$/d'; }

tasks="$out/tasks"
: >"$tasks"
for binary in "$build"/tests/*_tests; do
  [[ -x "$binary" ]] || continue
  tests=$(TAXSYNC_SEEDS=0 "$binary" --gtest_list_tests 2>/dev/null |
    awk '/^[^ ]/ {suite=$1} /^  [^ ]*seed0( |$)/ {sub(/seed0$/, "seed*", $1); print suite $1}')
  [[ -n "$tests" ]] || continue
  filter=$(echo "$tests" | paste -sd:)
  echo "$(basename "$binary"): $(echo "$tests" | wc -l) randomized tests, $count fresh seeds each"
  fresh "$count" | paste -sd, | tr ',' '\n' | xargs -n "$per_run" | tr ' ' ',' |
    while read -r seeds; do printf '%s\t%s\t%s\n' "$binary" "$filter" "$seeds"; done >>"$tasks"
done
failures="$out/failures"
tr '\n' '\0' <"$tasks" | xargs -0 -P "$jobs" -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r b f s <<<"$1"; run "$b" "$f" "$s"' _ {} |
  tee "$failures"
if [[ -s "$failures" ]]; then
  echo "Failed: $(grep -c '^seed' "$failures" || true) runs"
  exit 1
fi
echo "All passed"
