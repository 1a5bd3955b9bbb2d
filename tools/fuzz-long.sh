#!/usr/bin/env bash
# The readers' damaged-file tests for many rounds under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build folder of their own (build-asan); not part of ./test.sh, whose runs stay short.
#
#   tools/fuzz-long.sh [rounds per reader] [seed]
#
# Rounds and seed default to KORVANTIS_FUZZ_ROUNDS and KORVANTIS_FUZZ_SEED, else 2000 and 1; the same seed
# gives the same damaged files. JOBS sets the build's parallel jobs (4); BUILD=build runs the same rounds
# in the ordinary build, without the sanitizers. Ends with the count of damaged inputs the readers took,
# and fails on the first test failure or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-${KORVANTIS_FUZZ_ROUNDS:-2000}}
seed=${2:-${KORVANTIS_FUZZ_SEED:-1}}
build=${BUILD:-build-asan}
# The test programs that hold damaged-file tests, and the suites of those tests.
programs=(test_collection test_exchange test_plan_sleep test_platform test_registries)
filter='*Damaged*'

if [ ! -f "$build/build.ninja" ]; then
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$build" -j"${JOBS:-4}" --target "${programs[@]}"

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export KORVANTIS_FUZZ_ROUNDS=$rounds KORVANTIS_FUZZ_SEED=$seed
# Every finding stops its program with a report; the libraries' own leaks at exit are not ours to find.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
log="$build/fuzz-long.log"
# The programs run side by side, each into a log of its own.
pids=()
for program in "${programs[@]}"; do
  (cd "$build" && "./$program" --gtest_filter="$filter" >"fuzz-$program.log" 2>&1) &
  pids+=($!)
done
status=0
for i in "${!programs[@]}"; do
  if wait "${pids[$i]}"; then result=passed; else result=FAILED; status=1; fi
  echo "== ${programs[$i]}: $result (rounds $rounds, seed $seed)"
done
for program in "${programs[@]}"; do
  echo "== $program"
  cat "$build/fuzz-$program.log"
done >"$log"
count=$(grep -Eo '^damaged inputs: [0-9]+' "$log" | awk '{n += $3} END {print n + 0}')
findings=$(grep -Ec 'ERROR: AddressSanitizer|runtime error:|^\[  FAILED  \] .*\(' "$log" || true)
echo "fuzz-long: $count damaged inputs, rounds $rounds per reader, seed $seed; $findings findings (log: $log)"
exit "$status"
