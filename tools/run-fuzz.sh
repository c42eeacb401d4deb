#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for FUZZ_SECONDS,
# FUZZ_JOBS at a time, each on one core at low priority. Crashes land in
# fuzz/corpus/<harness>/ (replayed by the test suite); the growing working
# corpus stays in the build folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$here/build-fuzz}
seconds=${FUZZ_SECONDS:-1800}
jobs=${FUZZ_JOBS:-3}
harnesses=${FUZZ_HARNESSES:-script settings wav sheet roomfile btestate vocab names custchars roomplot}
cores=${BUILD_JOBS:-3}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV2T_FUZZ=ON -DKV2T_BENCH=OFF >/dev/null
targets="fuzz_seeds sheetgen gamedata"
for h in $harnesses; do targets="$targets fuzz_$h"; done
# shellcheck disable=SC2086
cmake --build "$build" -j"$cores" --target $targets

# Starting inputs: the committed crash corpus, the script texts of the tests
# and the prelude and sample scripts, and the generated files.
seeds=$build/fuzz-seeds
rm -rf "$seeds"
mkdir -p "$seeds/script"
"$build/fuzz/fuzz_seeds" "$seeds" "$build/gamedata"
perl -e '
    my ($out, @files) = @ARGV; my $n = 0;
    for my $f (@files) {
        open(my $fh, "<", $f) or next; local $/; my $src = <$fh>;
        while ($src =~ /\{\s*"((?:[^"\\]|\\.)*)"\s*,/g) {
            my $s = $1;
            $s =~ s/\\x([0-9a-fA-F]{1,2})/chr(hex($1))/ge;
            $s =~ s/\\([0-7]{1,3})/chr(oct($1))/ge;
            $s =~ s/\\n/\n/g; $s =~ s/\\t/\t/g; $s =~ s/\\r/\r/g; $s =~ s/\\(.)/$1/g;
            open(my $o, ">", sprintf("%s/row%05d", $out, $n++)) or die; print $o $s; close $o;
        }
        if ($src =~ /R"AF\((.*?)\)AF"/s) { open(my $o, ">", "$out/prelude") or die; print $o $1; close $o; }
    }' "$seeds/script" "$here"/tests/forth/*.cpp "$here"/tests/src/test_scripting.cpp "$here"/src/forth_global_prelude.cpp
cp "$here"/ashenforth/*.af "$seeds/script/" 2>/dev/null || true
cp "$seeds"/script/row* "$seeds/vocab/" 2>/dev/null || true

export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_one() {
    local h=$1 work=$build/fuzz-corpus/$1 crashes=$here/fuzz/corpus/$1
    local dict=() d=$1
    mkdir -p "$work" "$crashes"
    [ "$h" = roomplot ] && d=roomfile  # the same file format
    [ -f "$here/fuzz/$d.dict" ] && dict=(-dict="$here/fuzz/$d.dict")
    [ -f "$seeds/$h.dict" ] && dict=(-dict="$seeds/$h.dict")
    echo "fuzz_$h: ${seconds}s, log in $build/fuzz-$h.log"
    # The game's host boots the sample scripts from the data tree, its working directory.
    cd "$build/gamedata"
    # The log is kept to the figures and findings, and is not bound by the harness's file-size limit.
    # What the code under test prints on standard output goes: buffered, it would split libFuzzer's lines.
    "$here/tools/fuzz-log.sh" "$build/fuzz-$h.log" -- nice -n 19 "$build/fuzz/fuzz_$h" "$work" "$seeds/$h" \
        "$crashes" "${dict[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -malloc_limit_mb=3072 \
        -max_len=65536 -artifact_prefix="$crashes/" -print_final_stats=1 -close_fd_mask=1 || true
    grep -E '^#[0-9]+.*(DONE|cov:)' "$build/fuzz-$h.log" | tail -1 | sed "s/^/fuzz_$h: /"
    grep -E 'stat::number_of_executed_units|ERROR:|SUMMARY:' "$build/fuzz-$h.log" | sed "s/^/fuzz_$h: /" || true
}
export -f run_one
export build seeds seconds here
# shellcheck disable=SC2086
printf '%s\n' $harnesses | xargs -P "$jobs" -I{} bash -c 'run_one {}'
echo "New crash files, if any, are in fuzz/corpus/<harness>/ (crash-*, timeout-*, oom-*)."
