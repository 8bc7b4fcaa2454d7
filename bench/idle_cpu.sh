#!/usr/bin/env bash
# CPU use of the idle application: starts kelR27N on the simulated board in a
# temporary root, lets it settle, and measures its CPU time over a span.
#   bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
span=${2:-10}
root=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$root"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$root/data/configs"
printf '[config]\nTcpPort=%s\n' "$port" > "$root/data/configs/tcpip.ini"
"$build/kelR27N" --board sim --root "$root" -platform offscreen > "$root/app.log" 2>&1 &
pid=$!
sleep "${KEL_SETTLE:-8}"  # the sending card comes up in about 4 s
ticks() {
    local total=0
    for task in /proc/"$pid"/task/*; do
        read -r -a f < "$task/stat"
        total=$((total + f[13] + f[14]))
    done
    echo "$total"
}
before=$(ticks)
sleep "$span"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v d=$((after - before)) -v hz="$hz" -v s="$span" \
    'BEGIN { printf "idle CPU over %d s: %.2f%% of one core\n", s, 100 * d / hz / s }'
