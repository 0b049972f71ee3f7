#!/usr/bin/env bash
# Kill → first box on the new primary, repeatedly: the failover test run N
# times in one go (the killed node rejoins as the standby between runs).
#   bench/failover.sh [RUNS] [BUILD]      (default 5 runs, build/)
# Prints each run and the spread; scripts/ha's ports from VORKA_HA_PORT.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-5}
BUILD=${2:-$ROOT/build}
[ -x "$BUILD/tests/test_failover" ] || { echo "build test_failover first: cmake --build $BUILD --target test_failover" >&2; exit 1; }
VORKA_FAILOVER_RUNS=$RUNS QT_QPA_PLATFORM=offscreen "$BUILD/tests/test_failover" --gtest_brief=1 2>&1 |
  grep -E '^failover: (run|kill to first box|[0-9]+ boxes)|FAILED|PASSED|SKIPPED|Failure|scripts/ha'
