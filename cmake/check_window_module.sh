#!/usr/bin/env bash
# Every reference of a module the program carries (the window or the loopback
# backend) to the program's own code must be exported by the executable, or
# loading the module fails at start with an unresolved symbol (the module is
# built with its references left open).
#
#   cmake/check_window_module.sh path/to/virako-pennwick path/to/virako-pennwick-window.so
set -euo pipefail
program="$1"
module="$2"
missing="$(comm -23 \
  <(nm -D --undefined-only "$module" | awk '{print $NF}' | grep '2vp' | sort -u) \
  <(nm -D --defined-only "$program" | awk '{print $NF}' | sort -u))"
if [ -n "$missing" ]; then
  echo "$(basename "$module") needs symbols the program does not export:"
  echo "$missing" | c++filt
  exit 1
fi
echo "every program symbol $(basename "$module") uses is exported"
