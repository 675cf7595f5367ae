#!/usr/bin/env bash
# Builds the web interface into OUT_DIR (Vite, after the type check).
#
#   cmake/build_ui.sh UI_DIR OUT_DIR
#
# Every build tree embeds its own copy of the page, but the page does not
# depend on the tree's compiler flags: a build whose inputs (the sources, the
# configuration and the locked packages) hash the same as the last one is
# copied from ui/node_modules/.cache/vp-ui-dist instead of built again, so a
# run over two trees type-checks and bundles the page once.
set -euo pipefail
ui="$1"
out="$2"
cd "$ui"
hash="$({
  find src public build -type f -print0 | sort -z | xargs -0 sha256sum
  sha256sum index.html package.json package-lock.json vite.config.ts tsconfig.json
  node --version
} | sha256sum | cut -d' ' -f1)"
cache="$ui/node_modules/.cache/vp-ui-dist"
# Two trees building at once take turns: the second finds the first's copy.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -f "$cache/$hash/index.html" ]; then
  rm -rf "$out"
  mkdir -p "$(dirname "$out")"
  # A fresh copy, not the cached times: ninja compares the page's time with
  # its sources' to know it is up to date.
  cp -R "$cache/$hash" "$out"
  exit 0
fi
npm run --silent build -- --outDir "$out" --emptyOutDir --logLevel warn
# Only the latest build is kept; a copy is renamed into place once whole, so
# one half made by a run that was stopped is never taken.
find "$cache" -mindepth 1 -maxdepth 1 ! -name .lock -exec rm -rf {} +
mkdir -p "$cache/.$hash.part"
cp -R "$out"/. "$cache/.$hash.part/"
mv "$cache/.$hash.part" "$cache/$hash"
