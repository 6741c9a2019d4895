#!/usr/bin/env bash
# Builds the unit and window tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs them: a memory error, a leak of our own or undefined behaviour fails.
# The tree is built at -O1 (the sanitizers' own advice: fast enough to run, quicker to compile
# than -O2) with line tables only, and each test program runs in SHARDS parts at once (8 unless
# given): the tests mostly wait on timers and the pedal, so the parts share the processor well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/compiler-cache.sh
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
# Warnings are not errors here: the normal build holds them to that, and with the sanitizers'
# instrumentation GCC 12 warns of array bounds on paths that cannot run (a read of a vector
# table that is guarded by a size check).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" "${cache_options[@]}" > /dev/null
cmake --build build-asan --target unit_tests window_tests -j"$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
shards=${SHARDS:-8}
failed=0
for program in unit_tests window_tests; do
  began=$SECONDS
  pids=()
  for ((i = 0; i < shards; i++)); do
    # Each part has folders of its own, so that no settings or announced pedals are shared.
    part="$scratch/$program.$i"
    mkdir -p "$part/home" "$part/run" && chmod 700 "$part/run"
    HOME="$part/home" XDG_RUNTIME_DIR="$part/run" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      build-asan/bin/$program --gtest_brief=1 > "$part/log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    if ! wait "${pids[$i]}"; then
      failed=1
      echo "sanitizers: part $i of $program failed:" >&2
      cat "$scratch/$program.$i/log" >&2
    fi
  done
  echo "sanitizers: $program ran in $shards parts in $((SECONDS - began)) s"
done
exit $failed
