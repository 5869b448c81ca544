#!/usr/bin/env bash
# Fails when a build, script or test file names a path outside the repository: a clone must
# build and test with nothing beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
pattern='(SOURCE_DIR|BINARY_DIR|LIST_DIR)\}?/\.\.|\.\./shared|/work/'
# The files are git's list: outside a clone, or without git, nothing would be checked.
if ! listed=$(git ls-files -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' '*.sh' '.ci/*' \
  'tests/*' 'bench/*' 'fuzz/*' 'tools/*') || [ -z "$listed" ]; then
  echo "Cannot list the repository's files with git ls-files in $root: nothing checked" >&2
  exit 1
fi
files=$(grep -v -e '^tests/fixtures/' -e '^scripts/check-self-contained.sh$' <<<"$listed" || true)
hits=$(printf '%s\n' "$files" | xargs -r grep -n -E "$pattern" -- || true)
if [ -n "$hits" ]; then
  echo "These lines name a path outside the repository:" >&2
  echo "$hits" >&2
  exit 1
fi
