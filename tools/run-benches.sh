#!/usr/bin/env bash
# Runs every benchmark of a build under a private X server.
set -euo pipefail
build=${1:?build folder}
export SDL_AUDIODRIVER=dummy
export APPDATA=$(mktemp -d)
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  (cd "$build/gamedata" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$OLDPWD/$b" --benchmark_min_time=0.2)
done
