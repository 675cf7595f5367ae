#!/usr/bin/env bash
# scripts/bench over stand-in benchmarks: every one runs whatever the others
# did, the summary lists each verdict and each failure, and the exit status
# says whether every goal was met.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  failures=$((failures + 1))
  echo "FAIL: $1" >&2
}

v() { printf 'VERDICT\\t%s\\t%s\\t%s\\t%s\\n' "$@"; }
cat >"$work/list" <<LIST
met	printf 'own line\n'; printf '$(v "first paint" "120.0 ms" "<= 200 ms" MET)'; exit 0
missed	printf '$(v "ratio to rg" "3.10x" "<= 2x" "NOT MET")$(v "count" "5" "<= 9" MET)'; exit 1
quiet_miss	printf '$(v "import parse" "3.69x" "<= 3x" "NOT MET")'; exit 0
crashed	printf '$(v "before the crash" "1 ms" "<= 2 ms" MET)'; kill -SEGV \$\$
no_display	echo 'the real window needs a display'; exit 2
failed	echo 'no program'; exit 1
timings	echo 'mean 1.2 ms'; exit 0
LIST

VP_BENCH_LIST="$work/list" bash "$root/scripts/bench" >"$work/out" 2>&1
rc=$?
[ "$rc" = 1 ] || fail "a run with missed goals and failures exits $rc, wanted 1"
summary="$(sed -n '/^== summary/,$p' "$work/out" | tr -s ' ')"
for want in "met first paint 120.0 ms <= 200 ms MET" \
  "missed ratio to rg 3.10x <= 2x NOT MET" "missed count 5 <= 9 MET" \
  "quiet_miss import parse 3.69x <= 3x NOT MET" \
  "crashed before the crash 1 ms <= 2 ms MET" "crashed (the benchmark) - - FAILED (exit status 139)" \
  "no_display (the benchmark) - - COULD NOT RUN" "failed (the benchmark) - - FAILED" \
  "timings (timings only) - - no goal" "NOT every goal met"; do
  grep -qxF -- "$want" <<<"$summary" || fail "the summary lacks: $want"
done
grep -qx "own line" "$work/out" || fail "a benchmark's own output is not shown"
[ "$(grep -c '^missed' <<<"$summary")" = 2 ] || fail "a missed benchmark is listed other than by its two verdicts"

# Only the benchmarks named run; all met is a success.
VP_BENCH_LIST="$work/list" bash "$root/scripts/bench" met timings >"$work/out" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "a run of met goals exits $rc, wanted 0"
grep -q "^== missed" "$work/out" && fail "a benchmark not named ran"
grep -qx "every goal met" "$work/out" || fail "a met run does not say so"

VP_BENCH_LIST="$work/list" bash "$root/scripts/bench" nosuch >"$work/out" 2>&1
rc=$?
[ "$rc" = 2 ] || fail "an unknown benchmark's name exits $rc, wanted 2"
grep -q "no benchmark named nosuch" "$work/out" || fail "an unknown name is not reported"

[ "$failures" = 0 ] || exit 1
echo "scripts/bench: summary and exit status as wanted"
