#!/usr/bin/env bash
# Times the same small programs in afrun, gforth-fast and pforth, and the same
# algorithms in lua5.4. Each runs at two sizes (n and 2n); the difference of
# the two times is the cost of n, so start-up cancels. Every try runs each
# system once at both sizes, the systems taking turns, so a change in the
# machine's load falls on all of them alike; the table gives the median of
# RUNS tries and their spread, in CPU time. A run that fails stops the bench
# with the system's own words and a non-zero exit, so no row is timed on an
# error. Pin it to one core for figures worth comparing:
#   taskset -c 3 bench/afbench.sh [path/to/afrun]   (default build/tools/afrun/afrun)
set -u
AFRUN=${1:-build/tools/afrun/afrun}
RUNS=${RUNS:-5}
[ -x "$AFRUN" ] || { echo "afbench: no afrun at $AFRUN (build it: cmake --build build --target afrun)" >&2; exit 1; }
AFRUN=$(cd "$(dirname "$AFRUN")" && pwd)/$(basename "$AFRUN")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }
SYSTEMS="afrun"
for s in gforth-fast pforth lua5.4; do
    if have "$s"; then SYSTEMS="$SYSTEMS $s"; else echo "note: $s not installed, its column is skipped"; fi
done

# --- the programs: forth_src SYSTEM NAME N writes Forth text using only words
# the three Forths share (pforth has no FOR/NEXT: its forsum counts with DO);
# lua_src NAME N the same algorithm in Lua.
forth_src() {
    case $2 in
    count) echo ": cnt 0 begin 1+ dup $3 = until drop ; cnt" ;;
    fib) echo ": fib dup 2 < if exit then dup 1- recurse swap 2 - recurse + ;"
         echo ": reps 0 begin 32 fib drop 1+ dup $3 = until drop ; reps" ;;
    vars) echo "variable v 0 v !"
          echo ": vars 0 begin v @ 1+ v ! 1+ dup $3 = until drop ; vars" ;;
    nest) echo ": l1 ;"; for k in 2 3 4 5 6 7 8 9 10; do echo ": l$k l$((k - 1)) ;"; done
          echo ": nest 0 begin l10 1+ dup $3 = until drop ; nest" ;;
    whilesum) echo ": ws 0 0 begin dup $3 < while 1+ swap over + swap repeat drop drop ; ws" ;;
    forsum) if [ "$1" = pforth ]; then echo ": fs 0 $3 1+ 0 do i + loop drop ; fs"
            else echo ": fs 0 $3 for i + next drop ; fs"; fi ;;
    load) for ((k = 1; k <= $3; k++)); do echo ": w$k $k dup + drop $k dup + drop $k dup + drop $k dup + drop ;"; done ;;
    esac
}
lua_src() {
    case $1 in
    count) echo "local i = 0 repeat i = i + 1 until i == $2" ;;
    fib) echo "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end"
         echo "for r = 1, $2 do fib(32) end" ;;
    vars) echo "v = 0 local i = 0 repeat v = v + 1 i = i + 1 until i == $2" ;;
    nest) echo "local function l1() end"; for k in 2 3 4 5 6 7 8 9 10; do echo "local function l$k() l$((k - 1))() end"; done
          echo "local i = 0 repeat l10() i = i + 1 until i == $2" ;;
    whilesum) echo "local s, i = 0, 0 while i < $2 do i = i + 1 s = s + i end" ;;
    forsum) echo "local s = 0 for i = 1, $2 do s = s + i end" ;;
    load) for ((k = 1; k <= $2; k++)); do
              echo "function w$k() local a = $k + $k local b = $k + $k local c = $k + $k local d = $k + $k end"
          done ;;
    esac
}
# The last line of every program prints this: a system that goes on after an
# error, or exits 0 on one, is caught by its absence.
END_MARK=271828
end_line() { if [ "$1" = lua ]; then echo "print($END_MARK)"; else echo "$END_MARK ."; fi; }

# CPU milliseconds (user + system) of one run of system $1 on file $2: on a
# shared machine the time others take the core from it does not count. A run
# that exits non-zero or never prints the end mark fails, saying what the
# system printed last.
run_once() {
    local t status out=$WORK/out
    t=$( { TIMEFORMAT='%3U %3S'; time case $1 in
        afrun) "$AFRUN" "$2" >"$out" 2>&1 ;;
        gforth-fast) gforth-fast -m 64M "$2" -e bye >"$out" 2>&1 ;;
        pforth) echo bye | timeout 300 pforth -q "$2" >"$out" 2>&1 ;;
        lua5.4) lua5.4 "$2" >"$out" 2>&1 ;;
        esac; } 2>&1 )
    status=$?
    if [ "$status" -ne 0 ] || ! grep -q "$END_MARK" "$out"; then
        echo "afbench: $1 failed on $(basename "$2") (exit status $status); its last output:" >&2
        tail -n 5 "$out" | cut -c 1-200 >&2
        return 1
    fi
    awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%d\n", (a[1] + a[2]) * 1000 + 0.5 }'
}

# Sized so that n costs afrun at least 200 ms; load's 2n stays under lua5.4's
# 131,071 functions a file.
declare -A SIZE=([count]=300000000 [fib]=4 [vars]=48000000 [nest]=10000000 [whilesum]=48000000
                 [forsum]=300000000 [load]=60000)
PROGRAMS="count fib vars nest whilesum forsum load"
declare -A D  # "p,s" -> the tries' differences, space-separated
for p in $PROGRAMS; do
    n=${SIZE[$p]}
    for s in $SYSTEMS; do
        ext=fs; [ "$s" = lua5.4 ] && ext=lua
        for m in 1 2; do
            f="$WORK/$p-$m.$s.$ext"
            { if [ "$ext" = lua ]; then lua_src "$p" $((n * m)); else forth_src "$s" "$p" $((n * m)); fi
              end_line "$ext"; } >"$f"
        done
    done
    for ((r = 0; r < RUNS; r++)); do
        for s in $SYSTEMS; do
            # pforth's dictionary has no room for the load row's definitions
            [ "$p,$s" = load,pforth ] && continue
            ext=fs; [ "$s" = lua5.4 ] && ext=lua
            a=$(run_once "$s" "$WORK/$p-1.$s.$ext") || exit 1
            b=$(run_once "$s" "$WORK/$p-2.$s.$ext") || exit 1
            d=$((b - a)); ((d < 1)) && d=1
            D[$p,$s]="${D[$p,$s]:-} $d"
        done
    done
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -A MED
printf "\nCPU ms, median (spread) of %d tries, each t(2n) - t(n); load average %s\n" "$RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-9s" "program"
for s in $SYSTEMS; do printf " %19s" "$s"; done
for s in $SYSTEMS; do [ "$s" = afrun ] || printf " %14s" "af/$s"; done
echo
for p in $PROGRAMS; do
    printf "%-9s" "$p"
    for s in $SYSTEMS; do
        if [ -z "${D[$p,$s]:-}" ]; then printf " %19s" "-"; continue; fi
        MED[$p,$s]=$(median "${D[$p,$s]}")
        printf " %19s" "${MED[$p,$s]} ($(spread "${D[$p,$s]}"))"
    done
    for s in $SYSTEMS; do
        [ "$s" = afrun ] && continue
        if [ -n "${MED[$p,$s]:-}" ]; then printf " %14s" "$(ratio "${MED[$p,afrun]}" "${MED[$p,$s]}")"; else printf " %14s" "-"; fi
    done
    echo
done
echo
echo "programs: count = begin/until loop to ${SIZE[count]}; fib = recursive fib 32, ${SIZE[fib]} times;"
echo "vars = ${SIZE[vars]} variable fetch-and-store pairs; nest = 10 nested colon levels called ${SIZE[nest]} times;"
echo "whilesum = begin/while/repeat sum to ${SIZE[whilesum]}; forsum = for/next sum of i to ${SIZE[forsum]};"
echo "load = a generated file of ${SIZE[load]} definitions."
