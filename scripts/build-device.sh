#!/usr/bin/env bash
# Builds the application for the box (32-bit ARM, hard-float) in build-device/.
#   scripts/build-device.sh                  kelR27N for the box (device board only)
#   scripts/build-device.sh --package        and an upgrade package for a stick:
#                                            build-device/kelR27N-VERSION.KEL
#   scripts/build-device.sh --sysroot DIR    take the box's libraries from DIR (a
#                                            sysroot of the box's own system) instead
#                                            of this machine's armhf packages
# Installs what is missing first: Debian's armhf cross compiler and the armhf
# Qt 5 and Boost packages beside this machine's own (multiarch). Where those
# cannot be installed beside them, an armhf Debian sysroot is made with
# debootstrap in build-sysroot/ and used instead.
set -euo pipefail
cd "$(dirname "$0")/.."

package=0
sysroot=""
while (($#)); do
    case "$1" in
        --package) package=1 ;;
        --sysroot) sysroot=$(realpath "${2:?--sysroot needs a folder}"); shift ;;
        *) echo "build-device: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

source scripts/cross-setup.sh
cross_setup "$sysroot" device
sysroot=$cross_sysroot

cmake -S . -B build-device -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/armhf-toolchain.cmake" -DKEL_SYSROOT="$sysroot" \
    -DKEL_WITH_SIM_BOARD=OFF -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=OFF > /dev/null
cmake --build build-device --target kelR27N -- -j2
file build-device/kelR27N 2> /dev/null || true

if ((package)); then
    # The PC tool that packs runs here: a build of this machine's own.
    bash scripts/setup.sh
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build-test --target kelctl -- -j2
    version=$(cat build-device/app-version.txt)
    out="build-device/kelR27N-$version.KEL"
    # The box takes the program without its debug information (which stays
    # in build-device/kelR27N for a debugger).
    "${KEL_CROSS_PREFIX:-arm-linux-gnueabihf-}strip" -o build-device/kelR27N.box build-device/kelR27N
    build-test/tools/kelctl/kelctl pack --out "$out" --app build-device/kelR27N.box --app-version "$version"
    build-test/tools/kelctl/kelctl pack --list "$out"
    echo "build-device: $out is ready; copy it into the stick's upgrade folder (KEL-R9 at first)"
fi
