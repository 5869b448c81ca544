#!/usr/bin/env bash
# Fails when a build, script or test file names a path outside the repository: a clone must
# build and test with nothing beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
pattern='(SOURCE_DIR|BINARY_DIR|LIST_DIR)\}?/\.\.|\.\./shared|/work/'
files=$(git ls-files -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' '*.sh' '.ci/*' \
  'tests/*' 'bench/*' 'fuzz/*' 'tools/*' | grep -v -e '^tests/fixtures/' -e '^scripts/check-self-contained.sh$' || true)
hits=$(printf '%s\n' "$files" | xargs -r grep -n -E "$pattern" -- || true)
if [ -n "$hits" ]; then
  echo "These lines name a path outside the repository:" >&2
  echo "$hits" >&2
  exit 1
fi
