#!/usr/bin/env bash
# Window move latency on the simulated board: starts kelR27N in a temporary
# root, lets it settle, then runs bench_window_move against it.
#   bench/window_move.sh BUILD_DIR [MOVES]
set -euo pipefail
build=${1:?build directory}
moves=${2:-200}
root=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$root"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$root/data/configs"
printf '[config]\nTcpPort=%s\n' "$port" > "$root/data/configs/tcpip.ini"
"$build/kelR27N" --board sim --root "$root" -platform offscreen > "$root/app.log" 2>&1 &
pid=$!
sleep "${KEL_SETTLE:-3}"
"$build/bench/bench_window_move" --port "$port" --root "$root" --moves "$moves"
