# Cross-builds for the box: 32-bit ARM, hard-float, a Cortex-A7 class core.
#
# Without a sysroot the armhf libraries are Debian's multiarch packages on
# this machine (scripts/build-device.sh installs them). Another sysroot, such
# as the one that comes with the box's system, is given with
#   -DKEL_SYSROOT=/path/to/sysroot
# and then every library is taken from there alone.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(KEL_CROSS_PREFIX "arm-linux-gnueabihf-" CACHE STRING "Prefix of the cross compiler's programs")
set(KEL_SYSROOT "" CACHE PATH "Root of the box's libraries and headers (empty: this machine's armhf multiarch)")
set(KEL_ARM_FLAGS "-mcpu=cortex-a7 -mfpu=neon-vfpv4 -mfloat-abi=hard"
    CACHE STRING "Code generation for the box's core")

set(CMAKE_C_COMPILER ${KEL_CROSS_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${KEL_CROSS_PREFIX}g++)
# -Wno-psabi: GCC's note that passing some types changed in GCC 7.1 concerns
# linking with code built by older compilers, which the box has none of.
set(CMAKE_C_FLAGS_INIT "${KEL_ARM_FLAGS} -Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "${KEL_ARM_FLAGS} -Wno-psabi")

if(KEL_SYSROOT)
    set(CMAKE_SYSROOT ${KEL_SYSROOT})
    set(CMAKE_FIND_ROOT_PATH ${KEL_SYSROOT})
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
else()
    set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
    set(CMAKE_FIND_ROOT_PATH /usr/lib/arm-linux-gnueabihf)
endif()
# Build tools (moc, rcc) are this machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Test programs run under user-mode emulation.
find_program(KEL_QEMU_ARM qemu-arm)
if(KEL_QEMU_ARM)
    if(KEL_SYSROOT)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${KEL_QEMU_ARM} -L ${KEL_SYSROOT})
    else()
        set(CMAKE_CROSSCOMPILING_EMULATOR ${KEL_QEMU_ARM})
    endif()
endif()
