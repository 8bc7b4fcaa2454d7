# Sourced by the scripts that build for the box: installs what a cross build
# needs and sets cross_sysroot (empty: this machine's armhf multiarch packages).
#   cross_setup SYSROOT device|test
# A SYSROOT given is used as it is. "test" also installs user-mode emulation
# and the armhf test libraries.
cross_setup() {
    local given=$1 what=$2
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    local host=(crossbuild-essential-armhf qtbase5-dev-tools cmake ninja-build file)
    local arm=(qtbase5-dev:armhf libboost-dev:armhf)
    if [ "$what" = test ]; then
        host+=(qemu-user)
        arm+=(libgtest-dev:armhf libgmock-dev:armhf)
    fi
    local missing=() p
    for p in "${host[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "cross-setup: installing ${missing[*]}"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
    cross_sysroot=$given
    [ -z "$given" ] || return 0

    missing=()
    for p in "${arm[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    echo "cross-setup: installing ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx armhf || $sudo dpkg --add-architecture armhf
    $sudo apt-get update -qq
    if DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
        return 0
    fi

    # Multiarch could not put them beside this machine's packages (versions
    # out of step, say): unpack an armhf Debian of the same release instead.
    cross_sysroot=$PWD/build-sysroot
    if [ ! -f "$cross_sysroot/.complete" ]; then
        echo "cross-setup: making an armhf sysroot in $cross_sysroot"
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends debootstrap
        local mirror release include
        mirror=$(grep -rhoE 'https?://[^ ]+/debian/?' /etc/apt/sources.list /etc/apt/sources.list.d 2> /dev/null | head -1)
        release=$(. /etc/os-release && echo "$VERSION_CODENAME")
        include=$(printf '%s\n' "${arm[@]}" | sed 's/:armhf$//' | paste -sd,)
        rm -rf "$cross_sysroot"
        $sudo debootstrap --arch=armhf --foreign --variant=minbase --include="$include" \
            "$release" "$cross_sysroot" "${mirror:-http://deb.debian.org/debian}"
        # The first stage leaves most packages downloaded but not unpacked;
        # a sysroot needs their files only, not their set-up.
        local deb
        for deb in "$cross_sysroot"/var/cache/apt/archives/*.deb; do
            $sudo dpkg-deb -x "$deb" "$cross_sysroot"
        done
        touch "$cross_sysroot/.complete"
    fi
}
