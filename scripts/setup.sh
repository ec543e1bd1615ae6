#!/usr/bin/env bash
# Installs the Debian packages Grainpit needs, skipping what is already
# present. Uses sudo when not root.
#   scripts/setup.sh build   what building, packaging and running the program needs
#   scripts/setup.sh web     what building the web page and its tests need
#   scripts/setup.sh windows what building and testing the Windows program needs
#   scripts/setup.sh arm64   what building and testing the arm64 program needs
#   scripts/setup.sh fresh   what scripts/test-fresh.sh needs on this machine
#   scripts/setup.sh fuzz    what bench/fuzz.sh needs: clang and its libFuzzer
#   scripts/setup.sh         all of it: also what the tests, benchmarks and
#                            packages need to run
# The Windows and arm64 builds are made on x86-64 only: elsewhere (a
# Raspberry Pi, say) "all of it" leaves them out.
set -euo pipefail

# To build every target, run the program and make its Debian package.
build=(
  g++ cmake ninja-build pkg-config python3
  libsdl2-dev libgl-dev libstb-dev googletest libgtest-dev libbenchmark-dev
  libx11-dev libwayland-dev imagemagick
  libdecor-0-plugin-1-cairo  # the window's frame under Wayland
  dpkg-dev file  # cpack's Debian package
)
# To test and measure it, and to check the package.
tests=(
  xvfb openbox xdotool x11-utils wmctrl python3-pil python3-xlib
  weston xwayland  # a Wayland compositor nested in Xvfb (with X programs), for the window tests under Wayland
  desktop-file-utils
  lintian appstream groff-base  # checking the package, its metainfo and man page
)

# To build the web page (scripts/build-web.sh), serve it and test it in the
# three browser engines: Chromium; Firefox, over WebDriver BiDi; WebKitGTK's
# MiniBrowser and its WebDriver, on an X server with xdotool's input.
web=(emscripten node-acorn cmake ninja-build python3 chromium imagemagick
  libstb-dev  # the page's icons, which grainpit-sim writes with stb's image writer
  firefox-esr python3-websocket python3-pil python3-xlib webkit2gtk-driver xvfb openbox xdotool x11-utils)

# To cross-build the Windows program, zip and installer
# (scripts/build-windows.sh), and to run and test them under Wine. SDL2 for
# Windows is built from its Debian source, which dpkg-dev unpacks.
windows=(g++-mingw-w64-x86-64-posix wine wine64 nsis)

# To cross-build the program for 64-bit ARM (scripts/build-arm64.sh) with
# Debian's cross compiler and its arm64 libraries (apt is told of that
# architecture first), and to run it and its tests here under emulation,
# its window drawn by arm64 Mesa.
arm64=(crossbuild-essential-arm64 qemu-user-static
  libsdl2-dev:arm64 libgl-dev:arm64 libx11-dev:arm64 libwayland-dev:arm64
  libstb-dev:arm64 libgtest-dev:arm64 libgl1-mesa-dri:arm64)

# To make a fresh root of a Debian release and show its window here
# (scripts/test-fresh.sh).
fresh=(debootstrap xvfb openbox xdotool x11-utils wmctrl
  qemu-user-static)  # an arm64 root's programs

# To fuzz the input handling (bench/fuzz.sh): the release's clang and
# libFuzzer's runtime of that clang's version.
case "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" in
  bookworm) fuzz=(clang libclang-rt-14-dev) ;;
  trixie) fuzz=(clang libclang-rt-19-dev) ;;
  *) fuzz=() ;;
esac

host=$(dpkg --print-architecture)
case "${1:-}" in
  windows|arm64)
    [ "$host" = amd64 ] || { echo "setup: the $1 build is made on x86-64 (amd64) only, and this machine is $host" >&2; exit 1; } ;;
esac
packages=("${build[@]}")
[ "${1:-}" = build ] || packages+=("${tests[@]}")
case "${1:-}" in
  web) packages=("${web[@]}") ;;
  windows) packages+=("${windows[@]}") ;;
  arm64) packages+=("${arm64[@]}") ;;
  fresh) packages=("${fresh[@]}") ;;
  fuzz)
    [ ${#fuzz[@]} -gt 0 ] || { echo "setup: fuzzing is set up for Debian 12 and 13 only" >&2; exit 1; }
    packages=("${fuzz[@]}") ;;
  "")
    packages+=("${web[@]}")
    [ "$host" != amd64 ] || packages+=("${windows[@]}" "${arm64[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
