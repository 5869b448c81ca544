#!/usr/bin/env bash
# scripts/seeds.sh against a stand-in test binary (seeded_stand_in.sh) whose seeds fail, crash
# and hang in either order: each is reported, and every other test of every seed still runs,
# once.
set -euo pipefail
# The limit a process of the stand-in's runs in: far past what one takes on a loaded machine,
# so that only the hanging one reaches it.
limit=15
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
problems=0

# plan: what the stand-in's Rows does at each place of the first seed list; expected: what the
# report's lines say, "@n" standing for the seed at place n.
check() {
  local plan="$1" expected="$2" case="$work/case" output seed n line
  rm -rf "$case" && mkdir -p "$case/build/tests" "$case/state" "$case/tmp"
  cp "$here/seeded_stand_in.sh" "$case/build/tests/stand_in_tests"
  output=$(STAND_IN_PLAN="$plan" STAND_IN_STATE="$case/state" TMPDIR="$case/tmp" SEEDS_LIMIT=$limit \
    BUILD_DIR="$case/build" bash "$root/scripts/seeds.sh" 5 1 2>&1) && {
    echo "plan \"$plan\": seeds.sh passed" && problems=$((problems + 1))
  }
  n=1
  while read -r seed; do
    expected="${expected//@$n/$seed}"
    n=$((n + 1))
  done <"$case/state/first"
  while read -r line; do
    [[ -z "$line" ]] || grep -qF -- "$line" <<<"$output" || {
      echo "plan \"$plan\": no line \"$line\" in:" && echo "$output"
      problems=$((problems + 1))
    }
  done <<<"$expected"
  # Every instance of each test, once: 2 tests of 5 seeds.
  if [[ "$(sort "$case/state/ran" | uniq -u | wc -l)" != 10 ]]; then
    echo "plan \"$plan\": not each of the 10 tests ran once:" && sort "$case/state/ran"
    problems=$((problems + 1))
  fi
}

check "fail crash" "seed @1 failed: Seeds/Model.Rows/seed@1
seed @2 crashed: Seeds/Model.Rows/seed@2
Failed: 2 runs"
check "crash fail" "seed @1 crashed: Seeds/Model.Rows/seed@1
seed @2 failed: Seeds/Model.Rows/seed@2"
check "pass hang crash fail" "seed @2 hung (over $limit s): Seeds/Model.Rows/seed@2
seed @3 crashed: Seeds/Model.Rows/seed@3
seed @4 failed: Seeds/Model.Rows/seed@4
Failed: 3 runs"
((problems == 0)) && echo "seeds.sh reported every failure, crash and hang"
exit $((problems > 0))
