#!/usr/bin/env bash
# Runs one build's tests headless: a private X server, the dummy audio
# driver, and a throw-away per-user folder.
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")/.." && pwd)
appdata=$(mktemp -d)
trap 'rm -rf "$appdata"' EXIT
export APPDATA="$appdata"
export SDL_AUDIODRIVER=dummy
# Mesa renders on the calling thread: fewer threads for the leak checker to stop.
export LP_NUM_THREADS=0
export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0"
# The leak checker's tracer walks the dynamic TLS blocks it saw handed out;
# one of a library unloaded again is stale by exit and
# crashes it ("Tracer caught signal 11"): it does not follow them.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs=${JOBS:-$(nproc)}
# An entry is a whole suite (or a part of one) in one process: the timeout is
# the suite's, and generous for the sanitizers on a busy machine.
# The X server's own messages are kept beside ctest's logs. Without
# -noreset the server resets whenever its last client leaves, and a window
# opened during the reset fails to connect (SDL then falls back to other
# drivers, whose probes leak).
mkdir -p "$build/Testing/Temporary"
xlog=xvfb.log
run() { xvfb-run -a -e "$build/Testing/Temporary/$xlog" -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$build" --output-on-failure --timeout 1500 "$@"; }
run -j"$jobs" && exit 0
# Two failures come from the test machine, not the tests, after every test
# of the entry passed (tools/rerun-ok.sh tells them): the leak checker's
# tracer crashing at exit, and leaks left by SDL's Wayland probe when the X
# server could not be reached. Only when every failure is of one of those
# kinds are those tests run once more, with the first run's output shown;
# any other failure stands, and a real leak comes back in the rerun.
log="$build/Testing/Temporary/LastTest.log"
failed="$build/Testing/Temporary/LastTestsFailed.log"
[ -f "$log" ] && [ -f "$failed" ] || exit 1
first=$(mktemp -d)
trap 'rm -rf "$appdata" "$first"' EXIT
while IFS=: read -r num name; do
    awk -v t="Test: $name" 'substr($0, length($0) - length(t) + 1) == t {on=1} on && /^Test (Passed|Failed)/ {exit} on' "$log" >"$first/$num.log"
    "$here/tools/rerun-ok.sh" "$first/$num.log" || exit 1
done <"$failed"
echo "run-tests: failures from the test machine only; running those tests again. Their first run:"
while IFS=: read -r num name; do
    echo "----- first run of $name"
    cat "$first/$num.log"
done <"$failed"
xlog=xvfb-rerun.log
run --rerun-failed
