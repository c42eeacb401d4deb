#!/usr/bin/env bash
# Start-up of the game against a bare SDL2 OpenGL window, both timed as whole
# processes in one private X server: the game runs to its first frame and
# quits (KV2T_TEST_QUIT_AFTER_TICKS=1), the bare window opens, clears, swaps
# and quits. After WARMUP runs of each, RUNS pairs run alternately; each pair
# gives a ratio game / bare for wall time, CPU time (user + system) and peak
# resident memory, and the medians of those ratios are printed.
# usage: bench/startup.sh [build folder]   (default build)
#   RUNS=9 WARMUP=2  CPUS=3 (a taskset core list; empty: not pinned)
#   SCREEN=1280x1024  the X screen; with no settings file the game opens a
#                     window half its size (SCREEN=960x640: as big as the bare one)
#   GAME=path  another game binary to time (run from the same data folder)
set -euo pipefail
build=${1:-build}
RUNS=${RUNS:-9}
WARMUP=${WARMUP:-2}
CPUS=${CPUS-}
build=$(cd "$build" && pwd)
game=${GAME:-$build/src/kv2t}
bare=$build/bench/startup_bare_window
for p in "$game" "$bare"; do
    [ -x "$p" ] || { echo "startup: no $p (build it: cmake --build $build --target kv2t startup_bare_window)" >&2; exit 1; }
done

# Everything below runs inside one X server.
if [ -z "${KV2T_STARTUP_IN_X-}" ]; then
    export KV2T_STARTUP_IN_X=1
    exec xvfb-run -a -s "-screen 0 ${SCREEN:-1280x1024}x24 -noreset" "$0" "$build"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy APPDATA=$work/appdata
mkdir -p "$APPDATA"
pin=()
[ -n "$CPUS" ] && pin=(taskset -c "$CPUS")

# One timed run: prints "wall cpu rss_kib" (seconds, seconds, KiB).
one() {
    local what=$1 t
    TIMEFORMAT='%3R %3U %3S'
    if [ "$what" = game ]; then
        t=$( { time (cd "$build/gamedata" && KV2T_TEST_QUIT_AFTER_TICKS=1 "${pin[@]}" /usr/bin/time -f %M -o "$work/rss" "$game" >/dev/null 2>&1); } 2>&1 )
    else
        t=$( { time ("${pin[@]}" /usr/bin/time -f %M -o "$work/rss" "$bare" >/dev/null 2>&1); } 2>&1 )
    fi
    read -r wall user sys <<<"$t"
    echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }') $(tail -n 1 "$work/rss")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for ((i = 0; i < WARMUP; ++i)); do one game >/dev/null; one bare >/dev/null; done
: >"$work/pairs"
for ((i = 0; i < RUNS; ++i)); do
    g=$(one game)
    b=$(one bare)
    echo "$g $b" >>"$work/pairs"
done

echo "start-up, $RUNS pairs after $WARMUP warm-up runs${CPUS:+, pinned to cores $CPUS}"
printf '%-12s %10s %10s %10s\n' "" "wall s" "cpu s" "peak MiB"
for col in game bare; do
    off=0; [ $col = bare ] && off=3
    w=$(awk -v o=$off '{ print $(1 + o) }' "$work/pairs" | median)
    c=$(awk -v o=$off '{ print $(2 + o) }' "$work/pairs" | median)
    m=$(awk -v o=$off '{ printf "%.1f\n", $(3 + o) / 1024 }' "$work/pairs" | median)
    printf '%-12s %10s %10s %10s\n' "$col" "$w" "$c" "$m"
done
rw=$(awk '{ printf "%.4f\n", $1 / $4 }' "$work/pairs" | median)
rc=$(awk '{ printf "%.4f\n", ($5 > 0 ? $2 / $5 : 0) }' "$work/pairs" | median)
rm_=$(awk '{ printf "%.4f\n", $3 / $6 }' "$work/pairs" | median)
printf 'ratio game/bare (median of pairs): wall %.2f  cpu %.2f  memory %.2f\n' "$rw" "$rc" "$rm_"
