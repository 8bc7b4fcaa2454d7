#!/usr/bin/env bash
# Memory of the application around many panel keys: starts kelR27N on the
# simulated board, unlocks the panel, then presses KEYS keys (default 100000)
# through the board's knob pipe, 48 at a time (what the knob's buffer holds,
# and less): in each batch the machine-state page is opened and closed 16
# times and the focus moves 16 times. Prints the resident size before, right
# after and 5 s after, the growth per 1000 keys, and the keys the board had
# to drop because the application was behind.
#   bench/key_flood.sh BUILD_DIR [KEYS]
set -euo pipefail
source "$(dirname "$0")/start_app.sh"
keys=${2:-100000}
start_app "$1" 8
knob="$root/sim/knob"
rss() { awk '/VmRSS/ { print $2 }' "/proc/$pid/status"; }
echo ok > "$knob"
sleep 1
before=$(rss)
batch=$(printf 'ok\nback\n%.0s' $(seq 16); printf 'right\nleft\n%.0s' $(seq 8))
sent=0
while ((sent < keys)); do
    printf '%s\n' "$batch" > "$knob"
    sent=$((sent + 48))
    sleep 0.02
done
sleep 2
after=$(rss)
sleep 5
settled=$(rss)
dropped=$( (grep -o '[0-9]* keys dropped' "$root/app.log" || true) | awk '{ n += $1 } END { print n + 0 }')
echo "keys $sent: resident before ${before} kB, after ${after} kB, 5 s later ${settled} kB"
awk -v b="$before" -v s="$settled" -v k="$sent" \
    'BEGIN { printf "growth %.1f kB per 1000 keys (%.3f of the size before); ", (s - b) * 1000 / k, (s - b) / b }'
echo "dropped by the board: $dropped"
