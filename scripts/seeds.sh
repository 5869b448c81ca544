#!/usr/bin/env bash
# Runs every randomized test on fresh seeds: those of the test binaries in build/tests (or
# $BUILD_DIR/tests) whose instances are named "seed<n>" (tests/support/seeds.h). Prints each
# seed that failed, crashed or hung (a process over $SEEDS_LIMIT seconds, 1800 by default: a
# loaded machine takes ten minutes and more for a process of five seeds) with the command that
# runs it again and its log, which is kept; exits 1 when one did.
#
#   bash scripts/seeds.sh [count (100)] [jobs (4)]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
count="${1:-100}"
jobs="${2:-4}"
per_run=5  # seeds a process runs
export QT_QPA_PLATFORM=offscreen
export limit="${SEEDS_LIMIT:-1800}"
out="$(mktemp -d)"
trap '[[ -s "$out/failures" ]] || rm -rf "$out"' EXIT

# A seed that did not pass: what befell it, the command that runs it again, its log.
tell() {
  local binary="$1" test="$2" how="$3" log="$4" seed="${2##*seed}"
  echo "seed $seed $how: $test"
  echo "  again: TAXSYNC_SEEDS=$seed $binary --gtest_filter='$test'"
  echo "  log: $log"
}

# One process: the binary's randomized tests on a list of seeds, within the limit; its failures.
# A process that crashed or hung is told at the test it was running, and its other seeds run
# again in a process of their own.
run() {
  local binary="$1" filter="$2" seeds="$3" log status=0 test how rest
  log="$out/$(basename "$binary").${seeds//,/-}.log"
  TAXSYNC_SEEDS="$seeds" timeout -k 10 "$limit" "$binary" --gtest_filter="$filter" >"$log" 2>&1 ||
    status=$?
  sed -n 's/^\[  FAILED  \] \([^ ,]*seed[0-9]*\).*/\1/p' "$log" | sort -u | while read -r test; do
    tell "$binary" "$test" failed "$log"
  done
  grep -q '^\[  PASSED  \]' "$log" || grep -q '^\[  FAILED  \]' "$log" && return 0
  how=crashed
  ((status == 124 || status == 137)) && how="hung (over $limit s)"
  test=$(sed -n 's/^\[ RUN      \] \([^ ]*\).*/\1/p' "$log" | tail -n 1)
  if [[ "$test" != *seed* ]]; then
    echo "seed ${seeds%%,*} $how: $(basename "$binary") before its first test on seeds $seeds"
    echo "  log: $log"
    return 0
  fi
  tell "$binary" "$test" "$how" "$log"
  rest=$(tr ',' '\n' <<<"$seeds" | grep -vx "${test##*seed}" | paste -sd, -)
  [[ -z "$rest" ]] || run "$binary" "$filter" "$rest"
}
export -f run tell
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
  echo "Failed: $(grep -c '^seed' "$failures" || true) runs (logs in $out)"
  exit 1
fi
echo "All passed"
