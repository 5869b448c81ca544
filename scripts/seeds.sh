#!/usr/bin/env bash
# Runs every randomized test on fresh seeds: those of the test binaries in build/tests (or
# $BUILD_DIR/tests) whose instances are named "seed<n>" (tests/support/seeds.h). Prints each
# seed that failed, crashed or hung (a process over $SEEDS_LIMIT seconds, 1800 by default: a
# loaded machine takes ten minutes and more for a process of five seeds) with the command that
# runs it again and its log, which is kept; exits 1 when one did. Whatever befell a seed, every
# other test of the process's seeds runs.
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
# A process that crashed or hung is told at the test it was running, and the tests it had not
# finished run again in a process of their own (attempt 2, 3...): each test of each seed runs
# once, whatever befell the ones before it.
run() {
  local binary="$1" filter="$2" seeds="$3" attempt="${4:-1}" log status=0 test how finished
  log="$out/$(basename "$binary").${seeds//,/-}.$attempt.log"
  TAXSYNC_SEEDS="$seeds" timeout -k 10 "$limit" "$binary" --gtest_filter="$filter" >"$log" 2>&1 ||
    status=$?
  sed -n 's/^\[  FAILED  \] \([^ ,]*seed[0-9]*\).*/\1/p' "$log" | sort -u | while read -r test; do
    tell "$binary" "$test" failed "$log"
  done
  if grep -q '^\[==========\] .* ran\.' "$log"; then
    # Every test ran: the process ends 0, or 1 when one failed.
    if ((status > 1)); then
      echo "seed ${seeds%%,*} crashed: $(basename "$binary") after its tests on seeds $seeds"
      echo "  log: $log"
    fi
    return 0
  fi
  how=crashed
  ((status == 124 || status == 137)) && how="hung (over $limit s)"
  finished=$(sed -n 's/^\[ *\(OK\|FAILED\) *\] \([^ ,]*\).*/\2/p' "$log")
  test=$(sed -n 's/^\[ RUN      \] \([^ ]*\).*/\1/p' "$log" | tail -n 1)
  if [[ -z "$test" ]]; then
    echo "seed ${seeds%%,*} $how: $(basename "$binary") before its first test on seeds $seeds"
    echo "  log: $log"
    return 0
  fi
  if grep -qx -- "$test" <<<"$finished"; then
    echo "seed ${test##*seed} $how: $(basename "$binary") after $test, between two tests"
    echo "  log: $log"
  else
    tell "$binary" "$test" "$how" "$log"
    finished+=$'\n'"$test"
  fi
  # Test names hold no "-": the first one starts the excluded patterns.
  local more=-
  [[ "$filter" != *-* ]] || more=:
  run "$binary" "$filter$more$(sed '/^$/d' <<<"$finished" | paste -sd:)" "$seeds" $((attempt + 1))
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
