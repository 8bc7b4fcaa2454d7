#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest.
#   scripts/test.sh          normal build (build-test/)
#   scripts/test.sh --asan   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   scripts/test.sh --tsan   ThreadSanitizer (build-tsan/); a race reported by a test
#                            program or by the application the end-to-end tests start
#                            fails that test
#   scripts/test.sh --arm    cross-built for the box's 32-bit ARM (build-arm/) with the
#                            simulated board; the tests run under user-mode emulation,
#                            the end-to-end ones against the emulated application
#   scripts/test.sh --fuzz   coverage-guided fuzzing of the frame receive path with
#                            clang's libFuzzer for KEL_FUZZ_SECONDS (default 30) (build-fuzz/)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

DIR=build-test
FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--asan" ]; then
    DIR=build-asan
    FLAGS=(-DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON -DKEL_BUILD_BENCH=OFF)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
if [ "${1:-}" = "--tsan" ]; then
    # The programs carry their sanitizer options (tsan/options.cpp); a report
    # makes a test program exit with 66.
    DIR=build-tsan
    FLAGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEL_TSAN=ON -DKEL_BUILD_BENCH=OFF)
fi
export QT_QPA_PLATFORM=offscreen

if [ "${1:-}" = "--fuzz" ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKEL_FUZZ=ON -DKEL_SANITIZE=ON -DKEL_BUILD_BENCH=OFF \
        -DKEL_FUZZ_SECONDS="${KEL_FUZZ_SECONDS:-30}" >/dev/null
    cmake --build build-fuzz --target frames_libfuzzer -- -j2
    export ASAN_OPTIONS=detect_leaks=0
    ctest --test-dir build-fuzz --output-on-failure -R frames_libfuzzer
    exit 0
fi

if [ "${1:-}" = "--arm" ]; then
    source scripts/cross-setup.sh
    cross_setup "${KEL_SYSROOT:-}" test
    # The end-to-end tests drive the emulated application with this machine's kelctl.
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-test --target kelctl -- -j2
    cmake -S . -B build-arm -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEL_BUILD_BENCH=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/armhf-toolchain.cmake" -DKEL_SYSROOT="$cross_sysroot" \
        -DKEL_HOST_KELCTL="$PWD/build-test/tools/kelctl/kelctl" >/dev/null
    cmake --build build-arm -- -j2
    # XPanel needs an X server and reads it back with a program of the build.
    ctest --test-dir build-arm --output-on-failure -j2 -E '^XPanel[.]'

    exit 0
fi

cmake -S . -B "$DIR" -G Ninja "${FLAGS[@]}" >/dev/null
cmake --build "$DIR" -- -j2
ctest --test-dir "$DIR" --output-on-failure -j2
