#!/usr/bin/env bash
# rerun-ok.sh LOG: exit 0 when one failed entry's output (LOG) shows only a
# fault of the test machine, so running the entry once more is fair:
# every test passed and nothing but the two known exit-time faults shows.
# - The leak checker's own tracer crashed while stopping the threads at exit.
# - SDL could not reach the X server and probed for Wayland: what that library
#   allocated shows as leaks from a module unloaded again. Every leak block
#   must be of that kind; one with a frame we can name is a real leak.
set -u
log=${1:?log}
grep -q '^\[  PASSED  \]' "$log" || exit 1
grep -q '\[  FAILED  \]' "$log" && exit 1
# Any other sanitizer finding stands.
grep -Eq 'runtime error:|ERROR: AddressSanitizer|ERROR: UndefinedBehaviorSanitizer' "$log" && exit 1
grep -q 'LeakSanitizer has encountered a fatal error' "$log" && exit 0
grep -q 'XDG_RUNTIME_DIR is invalid' "$log" || exit 1
# Leak blocks run from "Direct/Indirect leak of" to the next blank line.
awk '
    /^(Direct|Indirect) leak of/ { if (open && !unknown) bad = 1; open = 1; unknown = 0; blocks++; next }
    open && /\(<unknown module>\)/ { unknown = 1 }
    open && /\/(src|framework|forth|bridge|tests|tools)\/[^ ]*\.(cpp|h)/ && !/libsanitizer/ { bad = 1 }
    open && /^[[:space:]]*$/ { if (!unknown) bad = 1; open = 0 }
    END { if (open && !unknown) bad = 1; exit (blocks > 0 && !bad) ? 0 : 1 }
' "$log"
