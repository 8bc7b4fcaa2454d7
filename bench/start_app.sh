# Sourced by the scripted benchmarks: starts kelR27N on the simulated board in
# a temporary root with its own control port, lets it settle for
# ${KEL_SETTLE:-$1} seconds, and stops it and removes the root on exit.
# KEL_BOARD_JSON, when set, is the simulated board's description.
# KEL_APP: another application binary to start instead of BUILD_DIR's.
# Sets: build, root, port, pid.
#   start_app BUILD_DIR DEFAULT_SETTLE_SECONDS
start_app() {
    build=${1:?build directory}
    root=$(mktemp -d)
    trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$root"' EXIT
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    mkdir -p "$root/data/configs" "$root/sim"
    if [ -n "${KEL_BOARD_JSON:-}" ]; then printf '%s\n' "$KEL_BOARD_JSON" > "$root/sim/board.json"; fi
    printf '[config]\nTcpPort=%s\n' "$port" > "$root/data/configs/tcpip.ini"
    "${KEL_APP:-$build/kelR27N}" --board sim --root "$root" --listen 127.0.0.1 -platform offscreen > "$root/app.log" 2>&1 &
    pid=$!
    sleep "${KEL_SETTLE:-$2}"
}

# Runs a bench program against the application, and first against an older
# binary when the options begin with --reference APP (a before/after figure
# from one run, both measured by BUILD_DIR's bench program). The program is
# given --port and, with ROOT_OPTION "root", --root as well.
#   measure_with_reference BUILD_DIR SETTLE PROGRAM ROOT_OPTION [--reference APP] [OPTIONS...]
measure_with_reference() {
    local dir=$1 settle=$2 program=$3 withRoot=$4
    shift 4
    local reference=
    if [ "${1:-}" = "--reference" ]; then
        reference=$2
        shift 2
    fi
    measure_one() {
        (
            export KEL_APP=$1
            shift
            start_app "$dir" "$settle"
            local rootOption=()
            [ "$withRoot" = root ] && rootOption=(--root "$root")
            "$build/bench/$program" --port "$port" "${rootOption[@]}" "$@"
        )
    }
    if [ -n "$reference" ]; then
        echo "== reference: $reference"
        measure_one "$reference" "$@"
    fi
    echo "== $dir/kelR27N"
    measure_one "$dir/kelR27N" "$@"
}
