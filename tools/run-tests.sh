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
# The X server's own messages are kept beside ctest's logs.
mkdir -p "$build/Testing/Temporary"
xlog=xvfb.log
run() { xvfb-run -a -e "$build/Testing/Temporary/$xlog" -s "-screen 0 1280x1024x24" ctest --test-dir "$build" --output-on-failure --timeout 1500 "$@"; }
run -j"$jobs" && exit 0
# Two failures come from the test machine, not the tests, after every test
# of the entry passed:
# - the leak checker's own tracer now and then crashes while it stops the
#   threads at exit ("LeakSanitizer has encountered a fatal error");
# - now and then SDL cannot reach the X server and probes for Wayland on the
#   way to another video driver (libwayland says "XDG_RUNTIME_DIR is
#   invalid"); what that library allocated shows as a leak from a module
#   unloaded again.
# Only when every failure is of one of those kinds are those tests run once
# more; any other failure stands, and a real leak comes back in the rerun.
log="$build/Testing/Temporary/LastTest.log"
failed="$build/Testing/Temporary/LastTestsFailed.log"
[ -f "$log" ] && [ -f "$failed" ] || exit 1
while IFS=: read -r _ name; do
    out=$(awk -v t="Test: $name" '$0 ~ t"$" {on=1} on && /^Test (Passed|Failed)/ {exit} on' "$log")
    grep -q "LeakSanitizer has encountered a fatal error" <<<"$out" && continue
    grep -q "XDG_RUNTIME_DIR is invalid" <<<"$out" && grep -q "in __interceptor_.*alloc" <<<"$out" &&
        grep -q "(<unknown module>)" <<<"$out" && ! grep -q "FAILED  \]" <<<"$out" && continue
    exit 1
done <"$failed"
echo "run-tests: failures from the test machine only; running those tests again"
xlog=xvfb-rerun.log
run --rerun-failed
