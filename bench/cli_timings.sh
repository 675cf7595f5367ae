#!/usr/bin/env bash
# Whole-process timings of the command-line tool: `--help`, and
# `repair --check all` over a freshly generated fixture project.
#
#   bench/cli_timings.sh [path/to/virako-pennwick] [runs]
#
# Uses hyperfine when it is installed (scripts/setup installs it), else a
# plain loop over `date +%s%N` (also with VP_NO_HYPERFINE=1).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-${VP_BUILD_DIR:-$root/build-release}/src/virako-pennwick}"
runs="${2:-200}"
[ -x "$exe" ] || { echo "no program at $exe (build it first, or pass its path)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$exe" fixture -o "$work/fixture" >/dev/null

if [ -z "${VP_NO_HYPERFINE:-}" ] && command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 10 --runs "$runs" \
    -n "virako-pennwick --help" "$exe --help" \
    -n "virako-pennwick repair --check all FIXTURE" "$exe repair --check all $work/fixture"
  exit 0
fi

# time_command NAME ARGS...: mean, min and max over $runs runs, in ms.
time_command() {
  local name="$1" total=0 min="" max=0 start end took i
  shift
  for ((i = 0; i < 10; i++)); do "$exe" "$@" >/dev/null; done
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$exe" "$@" >/dev/null
    end=$(date +%s%N)
    took=$((end - start))
    total=$((total + took))
    ((took > max)) && max=$took
    if [ -z "$min" ] || ((took < min)); then min=$took; fi
  done
  awk -v n="$name" -v t="$total" -v r="$runs" -v lo="$min" -v hi="$max" \
    'BEGIN { printf "%-20s mean %.3f ms  min %.3f ms  max %.3f ms  (%d runs)\n", n, t / r / 1e6, lo / 1e6, hi / 1e6, r }'
}
time_command "--help" --help
time_command "repair --check all" repair --check all "$work/fixture"
