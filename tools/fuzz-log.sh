#!/usr/bin/env bash
# fuzz-log.sh LOG -- HARNESS ARGS...: runs one fuzz harness and writes its log.
# A harness holds the files it writes to 1 MiB; its output reaches the log
# through a pipe, which that limit does not bound. The log keeps libFuzzer's
# status and final figures and, from the first report of a finding on,
# everything; what the code under test prints on the way is dropped.
set -uo pipefail
log=$1
shift
[ "${1:-}" = "--" ] && shift
"$@" 2>&1 | LC_ALL=C awk '
    found { print; next }
    /^==[0-9]+== ?ERROR|: runtime error: |^terminate called|^ALARM: / { found = 1; print; next }
    /^#[0-9]+[ \t]|^INFO: |^stat::|^Done [0-9]+ runs|^==[0-9]+== ?WARNING|^Dictionary: |^Loaded [0-9]/ { print }
' >"$log"
