#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application on the
# simulated board with its data under ./run/root.
#   UI:   Qt's xcb platform on the display when there is one, else on a
#         virtual display shown by a VNC server on 127.0.0.1 (port 5900 unless
#         KEL_VNC_PORT is set).
#   Size: the 320x240 panel is drawn KEL_SCALE times larger (2 unless set);
#         beside it a live view of the simulated LED screen (KEL_VIEW=0: none).
#   Keys: arrows = Left/Right, Enter = OK, Escape = Back, M = Mode.
#   Ports: TCP and UDP control ports from ./run/root/data/configs/tcpip.ini
#         (5005, 5008); the serial control line is ./run/root/sim/ttyS2.
# Extra arguments go to kelR27N (e.g. --board-config my-board.json).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-release --target kelR27N kelctl canvas_view

ROOT="$PWD/run/root"
mkdir -p "$ROOT/sim" "$ROOT/data/configs"
[ -f "$ROOT/sim/board.json" ] || cp board/sim-board.json "$ROOT/sim/board.json"
# UDP answers are broadcast: on this PC they stay on loopback.
INI="$ROOT/data/configs/tcpip.ini"
if ! grep -q '^UdpBroadcast=' "$INI" 2>/dev/null; then
    if grep -q '^\[config\]' "$INI" 2>/dev/null; then
        sed -i '/^\[config\]/a UdpBroadcast=127.255.255.255' "$INI"
    else
        printf '[config]\nUdpBroadcast=127.255.255.255\n' >>"$INI"
    fi
fi

echo "Data: $ROOT   Board: $ROOT/sim/board.json   Shell log: $ROOT/sim/shell.log"
echo "Control: build-release/tools/kelctl/kelctl --port 5005 read-ram 0x562 4"
echo "         (or --udp, or --serial $ROOT/sim/ttyS2 instead of --port 5005)"
echo "Canvas picture: build-release/tools/kelctl/kelctl canvas --sim $ROOT/sim --out canvas.png"
echo "USB stick: files in $ROOT/mnt/usb1, then build-release/tools/kelctl/kelctl usb --sim $ROOT/sim plug (or pull)"
# The control ports stay on this machine; "--listen 0.0.0.0" opens them to the network.
APP=(build-release/kelR27N --board sim --root "$ROOT" --listen 127.0.0.1 "$@")

SCALE="${KEL_SCALE:-2}"
export QT_SCALE_FACTOR="$SCALE"
PANEL_W=$((320 * SCALE))
PANEL_H=$((240 * SCALE))
VIEW=""
# The LED screen beside the panel, refreshed when the picture changes.
start_view() {
    [ "${KEL_VIEW:-1}" = "0" ] && return
    (sleep 1; QT_SCALE_FACTOR=1 exec build-release/tools/canvas_view/canvas_view "$ROOT/sim" \
        $((PANEL_W + 10)) 0) &
    VIEW=$!
}

if [ -n "${DISPLAY:-}" ] && [ "${KEL_UI:-}" != "vnc" ]; then
    echo "UI: the panel (${PANEL_W}x${PANEL_H}) and the LED screen on display $DISPLAY"
    start_view
    trap 'kill $VIEW 2>/dev/null' EXIT
    "${APP[@]}" -platform xcb
    exit
fi

# No display: a virtual one of the panel's size, shown by a VNC server that
# answers on 127.0.0.1 only.
PORT="${KEL_VNC_PORT:-5900}"
DISPLAY_NUMBER=99
while [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || [ -e "/tmp/.X$DISPLAY_NUMBER-lock" ]; do
    DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 $((PANEL_W + 500))x$((PANEL_H > 300 ? PANEL_H : 300))x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
VNC=""
trap 'kill $VIEW $VNC "$XVFB" 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done
x11vnc -display ":$DISPLAY_NUMBER" -localhost -rfbport "$PORT" -forever -shared -nopw -quiet \
    >/dev/null 2>&1 &
VNC=$!
DISPLAY=":$DISPLAY_NUMBER" start_view
echo "UI: connect a VNC viewer to 127.0.0.1:$PORT (e.g. 'vncviewer 127.0.0.1::$PORT')"
DISPLAY=":$DISPLAY_NUMBER" "${APP[@]}" -platform xcb
