#!/usr/bin/env bash
# scripts/demo without a display, a short run: it must end by itself with a
# summary per line kind it can play, the table of the runs and a screenshot.
set -uo pipefail
ROOT=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
VORKA_DEMO_HEADLESS=1 VORKA_DEMO_SKIP_BUILD=1 VORKA_DEMO_PRIVATE=1 VORKA_DEMO_BOXES=${VORKA_DEMO_BOXES:-3} \
  QT_QPA_PLATFORM=offscreen timeout 280 bash "$ROOT/scripts/demo" > "$out" 2>&1
rc=$?
cat "$out"
fail() { echo "FAILED: $*"; exit 1; }
[ "$rc" = 0 ] || fail "scripts/demo ended with $rc"
for kind in "reader and scale" Torfresma Aplipack Asuan; do
  grep -qE "^  [0-9]+ +$kind +[0-9]+ +[0-9]+ +[0-9]+ .* ok$" "$out" || fail "no successful run of $kind in the table"
done
[ "$(grep -c '^summary: line ' "$out")" -ge 4 ] || fail "fewer than four summaries"
[ "$(grep -cE '^[0-9]{2}:[0-9]{2}:[0-9]{2}  line [0-9]+  pre-label ' "$out")" -ge 12 ] || fail "fewer than twelve readings"
grep -qE '^labels read back and printed: [1-9][0-9]*, refused or failed: 0 \(Printing/VerifyLabels=true\)' "$out" || fail "no label read back and printed"
grep -q '^weighing log (vorka_alibi verify):' "$out" || fail "the weighing log was not verified"
shot=$(sed -n 's/^screenshot of the window: //p' "$out")
[ -n "$shot" ] && [ -s "$shot" ] || fail "no screenshot"
echo "demo without a display: ok"
