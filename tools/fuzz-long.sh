#!/usr/bin/env bash
# The readers' damaged-file tests for many rounds under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build folder of their own (build-asan); not part of ./test.sh, whose runs stay short.
#
#   tools/fuzz-long.sh [rounds per reader] [seed]
#
# Rounds and seed default to KORVANTIS_FUZZ_ROUNDS and KORVANTIS_FUZZ_SEED, else 2000 and 1; the same seed
# gives the same damaged files. JOBS sets the build's parallel jobs (3); BUILD=build runs the same rounds
# in the ordinary build, without the sanitizers. Ends with the count of damaged inputs the readers took,
# and fails on a test failure or sanitizer report, and on a program that ended before all of its readers
# took all of their rounds (whatever its exit status).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-${KORVANTIS_FUZZ_ROUNDS:-2000}}
seed=${2:-${KORVANTIS_FUZZ_SEED:-1}}
build=${BUILD:-build-asan}
# The test programs that hold damaged-file tests, each with the number of its readers' tests (each such
# test prints one "damaged inputs" line), and the filter that picks those tests.
readers=(test_collection:1 test_exchange:9 test_foundation:2 test_navigation:1 test_plan_sleep:3 test_platform:1
         test_registries:1 test_statistics:1)
filter='*Damaged*'
programs=()
for entry in "${readers[@]}"; do programs+=("${entry%%:*}"); done

if [ ! -f "$build/build.ninja" ]; then
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$build" -j"${JOBS:-3}" --target "${programs[@]}"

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
  program=${programs[$i]}
  expected=${readers[$i]##*:}
  if wait "${pids[$i]}"; then result=passed; else result=FAILED; status=1; fi
  # A program that ended early (a halt, an exit inside a test) may still end with status 0: every reader
  # must have printed its count, and each count must be the rounds asked for.
  lines=$(grep -c '^damaged inputs: ' "$build/fuzz-$program.log" || true)
  full=$(grep -c "^damaged inputs: $rounds " "$build/fuzz-$program.log" || true)
  taken=$(grep -Eo '^damaged inputs: [0-9]+' "$build/fuzz-$program.log" | awk '{n += $3} END {print n + 0}')
  if [ "$lines" != "$expected" ] || [ "$full" != "$expected" ]; then
    result="FAILED: $full of $expected readers took all $rounds rounds"
    status=1
  elif ! grep -q '^\[  PASSED  \] ' "$build/fuzz-$program.log"; then
    result="FAILED: ended before its summary"
    status=1
  fi
  echo "== $program: $result ($taken damaged inputs over $lines readers; rounds $rounds, seed $seed)"
done
for program in "${programs[@]}"; do
  echo "== $program"
  cat "$build/fuzz-$program.log"
done >"$log"
count=$(grep -Eo '^damaged inputs: [0-9]+' "$log" | awk '{n += $3} END {print n + 0}')
findings=$(grep -Ec 'ERROR: AddressSanitizer|runtime error:|^\[  FAILED  \] .*\(' "$log" || true)
outcome=passed
[ "$status" = 0 ] || outcome=FAILED
echo "fuzz-long: $outcome; $count damaged inputs, rounds $rounds per reader, seed $seed; $findings findings (log: $log)"
exit "$status"
