#!/bin/sh
# Runs a command under a virtual X server of its own (DISPLAY and XAUTHORITY set), as
# `xvfb-run -a` does; but here the server chooses a free display itself (-displayfd),
# so sessions started at once never race to one number and end up sharing a server.
set -u
folder=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 129' HUP INT TERM
export XAUTHORITY="$folder/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of its file, whatever display an entry names.
xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>/dev/null || exit 1
mkfifo "$folder/display" || exit 1
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1600x1000x24 3>"$folder/display" 2>/dev/null &
server=$!
if ! read -r number <"$folder/display" || [ -z "$number" ]; then
    echo "the virtual X server did not start" >&2
    exit 1
fi
export DISPLAY=":$number"
xauth -q add "$DISPLAY" . "$cookie" 2>/dev/null || exit 1
"$@"
