#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
SECONDS=0
tools/ensure-deps.sh
# No include may point up the layers (the build checks it too; here its count is shown).
tools/check-layers.sh
tools/build.sh
built=$SECONDS
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
set +e
(cd build && ctest -j"$(nproc)" --output-on-failure --timeout 600) 2>&1 | tee build/ctest.log
status=${PIPESTATUS[0]}
set -e
summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' build/ctest.log | tail -n 1)
# ctest runs a suite per process: the tests themselves are counted from GoogleTest's own lines.
ran=$(grep -Eho '^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran' build/Testing/Temporary/LastTest.log 2>/dev/null |
  awk '{n += $2} END {print n + 0}')
echo "test.sh: ${ran} tests ran; build ${built} s, tests $((SECONDS - built)) s, in all $((SECONDS / 60)) min $((SECONDS % 60)) s"
# ctest's own summary closes the output.
[ -z "$summary" ] || echo "$summary"
exit "$status"
