#!/usr/bin/env bash
# Times the same small programs in afrun, gforth-fast and pforth, and the same
# algorithms in lua5.4. Each runs at two sizes (n and 2n); the difference of
# the two times is the cost of n, so start-up cancels. Best of RUNS tries.
# usage: bench/afbench.sh [path/to/afrun]   (default build/tools/afrun/afrun)
set -u
AFRUN=${1:-build/tools/afrun/afrun}
RUNS=${RUNS:-3}
[ -x "$AFRUN" ] || { echo "afbench: no afrun at $AFRUN (build it: cmake --build build --target afrun)" >&2; exit 1; }
AFRUN=$(cd "$(dirname "$AFRUN")" && pwd)/$(basename "$AFRUN")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }
SYSTEMS="afrun"
for s in gforth-fast pforth lua5.4; do
    if have "$s"; then SYSTEMS="$SYSTEMS $s"; else echo "note: $s not installed, its column is skipped"; fi
done

# --- the programs: forth_src NAME N writes Forth text using only words all
# three Forths share; lua_src NAME N the same algorithm in Lua.
forth_src() {
    case $1 in
    count) echo ": cnt 0 begin 1+ dup $2 = until drop ; cnt" ;;
    fib) echo ": fib dup 2 < if exit then dup 1- recurse swap 2 - recurse + ;"
         echo ": reps 0 begin 32 fib drop 1+ dup $2 = until drop ; reps" ;;
    vars) echo "variable v 0 v !"
          echo ": vars 0 begin v @ 1+ v ! 1+ dup $2 = until drop ; vars" ;;
    nest) echo ": l1 ;"; for k in 2 3 4 5 6 7 8 9 10; do echo ": l$k l$((k - 1)) ;"; done
          echo ": nest 0 begin l10 1+ dup $2 = until drop ; nest" ;;
    load) for ((k = 1; k <= $2; k++)); do echo ": w$k $k dup + drop ;"; done ;;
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
    load) for ((k = 1; k <= $2; k++)); do echo "function w$k() local x = $k + $k end"; done ;;
    esac
}

# Seconds (with ms) of one run of system $1 on file $2.
run_once() {
    local t0 t1
    t0=$(date +%s%N)
    case $1 in
    afrun) "$AFRUN" "$2" >/dev/null ;;
    gforth-fast) gforth-fast "$2" -e bye >/dev/null ;;
    pforth) echo bye | timeout 300 pforth -q "$2" >/dev/null ;;
    lua5.4) lua5.4 "$2" >/dev/null ;;
    esac
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
}
best() {
    local b=999999999 t
    for ((r = 0; r < RUNS; r++)); do t=$(run_once "$1" "$2"); ((t < b)) && b=$t; done
    echo "$b"
}

declare -A SIZE=([count]=30000000 [fib]=1 [vars]=1000000 [nest]=1000000 [load]=5000)
PROGRAMS="count fib vars nest load"
declare -A MS
for p in $PROGRAMS; do
    n=${SIZE[$p]}
    for s in $SYSTEMS; do
        ext=fs; [ "$s" = lua5.4 ] && ext=lua
        for m in 1 2; do
            f="$WORK/$p-$m.$s.$ext"
            if [ "$ext" = lua ]; then lua_src "$p" $((n * m)) >"$f"; else forth_src "$p" $((n * m)) >"$f"; fi
        done
        a=$(best "$s" "$WORK/$p-1.$s.$ext")
        b=$(best "$s" "$WORK/$p-2.$s.$ext")
        d=$((b - a)); ((d < 1)) && d=1
        MS[$p,$s]=$d
    done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf "\n%-7s" "ms"
for s in $SYSTEMS; do printf " %12s" "$s"; done
printf " %10s %10s\n" "af/pforth" "af/lua"
for p in $PROGRAMS; do
    printf "%-7s" "$p"
    for s in $SYSTEMS; do printf " %12s" "${MS[$p,$s]}"; done
    rp="-"; rl="-"
    [ -n "${MS[$p,pforth]:-}" ] && rp=$(ratio "${MS[$p,afrun]}" "${MS[$p,pforth]}")
    [ -n "${MS[$p,lua5.4]:-}" ] && rl=$(ratio "${MS[$p,afrun]}" "${MS[$p,lua5.4]}")
    printf " %10s %10s\n" "$rp" "$rl"
done
echo
echo "programs: count = begin/until loop to 30,000,000; fib = recursive fib 32;"
echo "vars = 1,000,000 variable fetch-and-store pairs; nest = 10 nested colon levels called 1,000,000 times;"
echo "load = a generated file of 5,000 definitions. Times are t(2n) - t(n), best of $RUNS."
