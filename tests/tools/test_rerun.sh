#!/usr/bin/env bash
# The test runner's rerun rule on sample logs: a log named rerun-* is a fault
# of the test machine only, one named stand-* must fail the run.
set -u
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../../tools/rerun-ok.sh"
pass=0 fail=0
for f in "$here"/logs/*.log; do
    name=$(basename "$f" .log)
    "$check" "$f"; rc=$?
    case $name in rerun-*) want=0;; *) want=1;; esac
    if [ "$rc" = "$want" ]; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAILED: $name (rerun-ok said $rc)"; fi
done
echo "$pass passed, $fail failed"
[ "$fail" = 0 ] && [ "$pass" -gt 0 ]
