#!/usr/bin/env bash
# The builds CI runs beside the main one, each in a folder of its own under the build folder
# (build/ or $BUILD_DIR), each building only what it needs:
#
#   fuzz       the fuzz targets with clang, each run for $FUZZ_SECONDS (5) seconds from its
#              seeds in fuzz/corpus, the inputs it finds going to an empty folder of the run's
#              own (build/fuzz/run/corpus): the seeds stay as committed
#   sanitize   the database, merge and transfer tests under the address and undefined-behaviour
#              sanitizers, with the invariants TAXSYNC_CHECK states checked (a broken one aborts)
#   release    the program and the merge command in a Release build with clang
#
#   bash scripts/ci-builds.sh              all three
#   bash scripts/ci-builds.sh fuzz         one of them
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${BUILD_DIR:-$root/build}")"  # absolute: the tests run from inside it
jobs="${JOBS:-$(nproc)}"

configure() {  # folder, cmake options...; the compiler is $CXX
  local folder="$1" compiler
  shift
  # A folder configured with another compiler is made anew: CMake keeps the first one it found.
  compiler="$(command -v "${CXX:-c++}")"
  if [[ -f "$folder/CMakeCache.txt" ]] &&
    ! grep -qx "CMAKE_CXX_COMPILER:FILEPATH=$compiler" "$folder/CMakeCache.txt"; then
    rm -rf "$folder"
  fi
  cmake -S "$root" -B "$folder" -G Ninja -DTAXSYNC_BENCH=OFF "$@" >/dev/null
}

fuzz() {
  local folder="$build/fuzz" run="$build/fuzz/run"
  CXX=clang++ configure "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAXSYNC_FUZZ=ON
  local targets=(dbf ntx memo journal ftp_listing zip ini)
  cmake --build "$folder" --parallel "$jobs" --target "${targets[@]/%/_fuzz}"
  rm -rf "$run"
  mkdir -p "$run/tmp" "$run/artifacts"
  for target in "${targets[@]}"; do
    mkdir -p "$run/corpus/$target"
    if ! TMPDIR="$run/tmp" "$folder/fuzz/${target}_fuzz" "$run/corpus/$target" \
      "$root/fuzz/corpus/$target" -max_total_time="${FUZZ_SECONDS:-5}" \
      -artifact_prefix="$run/artifacts/$target-" >"$run/$target.log" 2>&1; then
      tail -n 40 "$run/$target.log" >&2
      echo "${target}_fuzz failed: its input is in $run/artifacts" >&2
      return 1
    fi
    if compgen -G "$run/tmp/taxsync_fuzz_*" >/dev/null; then
      echo "${target}_fuzz left its scratch folder in $run/tmp" >&2
      return 1
    fi
    echo "${target}_fuzz: $(tail -n 1 "$run/$target.log")"
  done
}

sanitize() {
  local folder="$build/sanitize"
  local flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # clang: it instruments several times faster than the default compiler; line tables are all
  # the sanitizers' reports need.
  CXX=clang++ configure "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAXSYNC_WERROR=ON \
    -DTAXSYNC_CHECKS=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags"
  cmake --build "$folder" --parallel "$jobs" --target db_tests merge_tests transfer_tests
  # Only the tests of the programs built here; the others are listed as not built.
  if ! (cd "$folder" && QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0" \
    ctest --output-on-failure --parallel "$jobs" --timeout 1800 --exclude-regex '_NOT_BUILT$' \
    >"$folder/ctest.log" 2>&1); then
    cat "$folder/ctest.log" >&2
    return 1
  fi
  tail -n 3 "$folder/ctest.log"
}

# With clang, so that the program's every source also passes a second compiler (warnings as
# errors); the main build is the default compiler's.
release() {
  local folder="$build/release"
  CXX=clang++ configure "$folder" -DCMAKE_BUILD_TYPE=Release -DTAXSYNC_WERROR=ON
  cmake --build "$folder" --parallel "$jobs" --target taxsync taxsync-merge
}

steps=("$@")
((${#steps[@]})) || steps=(fuzz sanitize release)
for step in "${steps[@]}"; do
  case "$step" in
    fuzz | sanitize | release) ;;
    *) echo "No such build: $step (fuzz, sanitize or release)" >&2 && exit 2 ;;
  esac
  echo "== $step"
  "$step"
done
