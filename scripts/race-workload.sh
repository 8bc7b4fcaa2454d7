#!/usr/bin/env bash
# Drives the application on the simulated board the way several PC tools at
# once would, for a sanitizer build (build-tsan/, build-asan/): reads of the
# device values, sending-card registers and RAM, and the screenshot while the
# sending card comes up; then canvas size changes, window moves and picture
# controls applied with register 11, canvas pictures, sources plugged and
# unplugged, pass-through frames to the cards (one to a card that does not
# exist) and parameter saves to the sending card's flash. Prints the number of
# sanitizer reports in the application's log and exits 1 when there is one.
#   scripts/race-workload.sh BUILD_DIR [ROUNDS]
# KEL_BOARD: a board description (JSON) for the simulated board; KEL_APP_LOG:
# where to keep the application's log.
set -uo pipefail
build=${1:?build directory}
rounds=${2:-6}
root=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$root"' EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$root/data/configs" "$root/sim"
printf '[config]\nTcpPort=%s\n' "$port" > "$root/data/configs/tcpip.ini"
[ -n "${KEL_BOARD:-}" ] && echo "$KEL_BOARD" > "$root/sim/board.json"
"$build/kelR27N" --board sim --root "$root" --listen 127.0.0.1 -platform offscreen > "$root/app.log" 2>&1 &
pid=$!
k() { "$build/tools/kelctl/kelctl" --port "$port" "$@" > /dev/null 2>&1; }
le() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }

for _ in $(seq 100); do k read-reg 200 && break; sleep 0.1; done
# Bring-up: the tools read while the sending card and the inputs come up.
for _ in $(seq 20); do
    k --dest 0xF200 read-ram 0x05000000 64
    k --dest 0xF200 read-ram 0x800 64
    k --dest 0xF200 read-ram 0 256
    k read-ram 0xA0000000 256
    k --dest 0xF200 write-reg 0 0 --mask 4
done

reader() {
    for _ in $(seq $((rounds * 4))); do
        k read-ram 0xA0000000 256
        k --dest 0xF200 read-reg 128
        k --dest 0xF200 read-ram 0x01000000 64
        k --dest 0xF200 read-ram 0x04000000 64
        k --dest 0xF200 read-ram 0x01001000 64
        k --dest 0xF200 write-ram 0x06000000 00
        k raw '00 F2 10 F0 00 00 00 00 00 82'
        k read-ram 1376 32
        k read-ram 0x12000 64
        sleep 0.2
    done
}
passer() {
    for _ in $(seq $((rounds * 2))); do
        k pass-through 0 3 0xA0 '09 ff 01 5a'
        k pass-through 0 1 0x61 '00010000 0200 0000'
        k pass-through all all 0xA0 '09 ff 01 01'
        k --timeout 300 pass-through 0 4 0xA0 '09 ff 01 01'
    done
}
reader &
tools=($!)
passer &
tools+=($!)
passer &
tools+=($!)
for r in $(seq "$rounds"); do
    k write-ram 1376 "0000$(le 3840)$(le 1080)" && k write-reg 11 2 --mask 2
    sleep 1
    k write-ram 1376 "0000$(le 1920)$(le 1080)" && k write-reg 11 2 --mask 2
    k write-ram 2272 0100
    k write-ram 2280 "0000$(le $((100 + 20 * r)))$(le 50)$(le 640)$(le 360)"
    k write-reg 11 2 --mask 2
    k write-ram 2176 "$(printf '%02x' $((40 + r)))00" && k write-reg 11 2 --mask 2
    k --timeout 3000 canvas --sim "$root/sim" --out "$root/canvas.png"
    signal=$([ $((r % 2)) = 0 ] && echo true || echo false)
    echo "[{\"port\": 0, \"signal\": $signal, \"width\": 1280, \"height\": 720}]" \
        > "$root/sim/inputs.json"
    k read-ram 0x800000 16
    k raw '00 F2 10 F0 00 00 00 00 00 81'
    sleep 0.5
done
wait "${tools[@]}"
sleep 1
reports=$(grep -c -E 'WARNING: ThreadSanitizer|ERROR: AddressSanitizer|runtime error:' \
    "$root/app.log")
echo "sanitizer reports of the application: $reports"
[ -n "${KEL_APP_LOG:-}" ] && cp "$root/app.log" "$KEL_APP_LOG"
if [ "$reports" -ne 0 ]; then
    grep -E '^SUMMARY' "$root/app.log" | sort | uniq -c | sort -rn
    exit 1
fi
