#!/usr/bin/env bash
# Files written and syncs asked for while the PC tool floods the box with
# WiFi settings and polls the panel's screenshot: starts kelR27N on the
# simulated board with its WiFi module, sends AT+SETDATA datagrams to UDP port
# 13769 as fast as they go for SECONDS (default 10), then reads the screenshot
# area READS times (default 200) the way the PC tool starts a screenshot.
# Files written are counted as files replaced or rewritten under the root
# (strace), syncs as the "sync" commands the board's runner was given.
#   bench/flash_writes.sh BUILD_DIR [SECONDS] [READS]
set -euo pipefail
command -v strace > /dev/null || { echo "flash_writes: needs strace" >&2; exit 1; }
seconds=${2:-10}
reads=${3:-200}
export KEL_BOARD_JSON='{"options": {"wifi": true, "lte": false, "knob": true}}'
source "$(dirname "$0")/start_app.sh"
start_app "$1" 6
kelctl="$build/tools/kelctl/kelctl"
trace="$root/strace.log"
strace -f -qq -e trace=openat,rename,renameat,renameat2 -e status=successful -o "$trace" -p "$pid" &
tracer=$!
sleep 1
syncs() { grep -c '^sync' "$root/sim/shell.log" 2> /dev/null || true; }
# A file of the box replaced (renamed into place) or rewritten in place; the
# event log, the board's own files and temporary files are not counted.
writes() {
    grep -E "rename.*, \"$root/|openat\(.*\"$root/.*O_(WRONLY|RDWR)" "$trace" |
        grep -v '\.tmp", O_\|jtcEnglneLog\|shell.log\|/sim/' | wc -l
}
report() { echo "$1: $(($(writes) - w0)) files written, $(($(syncs) - s0)) syncs"; }

w0=$(writes) s0=$(syncs)
sent=$(python3 - "$seconds" << 'PY'
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setblocking(False)
end, n = time.time() + float(sys.argv[1]), 0
while time.time() < end:
    try:
        s.sendto(b"AT+SETDATA=1,Hall %d,11" % n, ("127.0.0.1", 13769))
        n += 1
    except BlockingIOError:
        time.sleep(0.001)
print(n)
PY
)
report "SETDATA: $sent datagrams in $seconds s"
sleep 2
report "SETDATA: 2 s later"

w0=$(writes) s0=$(syncs)
for _ in $(seq "$reads"); do "$kelctl" --port "$port" read-ram 0x800000 2 > /dev/null; done
report "screenshot: $reads reads"
kill "$tracer" 2> /dev/null || true
[ -z "${KEL_KEEP_TRACE:-}" ] || cp "$trace" "$KEL_KEEP_TRACE"
