#!/usr/bin/env bash
# Stands in for a test binary with randomized tests, as scripts/seeds.sh runs it: two tests,
# Rows and Cols, each an instance per seed of TAXSYNC_SEEDS, chosen by --gtest_filter and
# reported in gtest's words. Rows does what $STAND_IN_PLAN says for the seed at each place of
# the first list it is given ("pass", "fail", "crash" or "hang"; a seed past the plan passes);
# Cols passes. Each instance run is added to $STAND_IN_STATE/ran.
set -euo pipefail
state="$STAND_IN_STATE"
suite=Seeds/Model
if [[ "${1:-}" == --gtest_list_tests ]]; then
  echo "$suite."
  for test in Rows Cols; do echo "  $test/seed${TAXSYNC_SEEDS}  # GetParam() = $TAXSYNC_SEEDS"; done
  exit 0
fi
filter="${1#--gtest_filter=}"
IFS=: read -ra wanted <<<"${filter%%-*}"
excluded=()
[[ "$filter" != *-* ]] || IFS=: read -ra excluded <<<"${filter#*-}"
IFS=, read -ra seeds <<<"$TAXSYNC_SEEDS"
[[ -f "$state/first" ]] || printf '%s\n' "${seeds[@]}" >"$state/first"
read -ra plan <<<"$STAND_IN_PLAN"

# What Rows does on a seed: the plan's word for its place in the first list.
deed() {
  local place
  place=$(grep -nx -- "$1" "$state/first" | cut -d: -f1)
  echo "${plan[place - 1]:-pass}"
}

# gtest's filter patterns match as the shell's do ("*", "?").
# shellcheck disable=SC2053
chosen() {
  local pattern
  for pattern in "${excluded[@]}"; do [[ "$1" != $pattern ]] || return 1; done
  for pattern in "${wanted[@]}"; do [[ "$1" != $pattern ]] || return 0; done
  return 1
}

echo "[==========] Running tests from 1 test suite."
ran=0 failed=()
for test in Rows Cols; do
  for seed in "${seeds[@]}"; do
    name="$suite.$test/seed$seed"
    chosen "$name" || continue
    echo "[ RUN      ] $name"
    echo "$name" >>"$state/ran"
    ran=$((ran + 1))
    deed=pass
    [[ "$test" != Rows ]] || deed=$(deed "$seed")
    case "$deed" in
      crash) kill -SEGV $$ ;;
      hang) sleep 3600 ;;
      fail)
        failed+=("$name")
        echo "[  FAILED  ] $name, where GetParam() = $seed (0 ms)"
        ;;
      *) echo "[       OK ] $name (0 ms)" ;;
    esac
  done
done
echo "[==========] $ran tests from 1 test suite ran. (0 ms total)"
echo "[  PASSED  ] $((ran - ${#failed[@]})) tests."
((${#failed[@]})) || exit 0
echo "[  FAILED  ] ${#failed[@]} tests, listed below:"
for name in "${failed[@]}"; do echo "[  FAILED  ] $name, where GetParam() = ${name##*seed}"; done
exit 1
