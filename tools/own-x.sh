#!/usr/bin/env bash
# Runs a command under an X server of its own: no other test's window can
# take the focus from its windows. Without Xvfb it runs the command as is.
set -u
command -v Xvfb >/dev/null || exec "$@"
dir=$(mktemp -d)
# -noreset: a server resetting as its last client leaves refuses the next window.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
xpid=$!
# The server writes its display number once it accepts clients.
while [ ! -s "$dir/display" ] && kill -0 "$xpid" 2>/dev/null; do sleep 0.02; done
if [ ! -s "$dir/display" ]; then
    cat "$dir/log" >&2
    rm -rf "$dir"
    exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
rm -rf "$dir"
exit "$rc"
