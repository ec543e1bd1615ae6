# Cross-building for 64-bit ARM Linux (arm64: a Raspberry Pi's 64-bit system,
# Debian's arm64 release) with Debian's cross compiler and the arm64
# libraries apt installs beside the machine's own (multiarch):
#   cmake -DCMAKE_TOOLCHAIN_FILE=packaging/aarch64-linux-gnu.cmake ...
# scripts/build-arm64.sh uses it. The build's programs, and the tests
# through them, run here under qemu-user's emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)

# Libraries, CMake packages and pkg-config files from the arm64 tree of
# /usr/lib only; the headers are shared with the machine's own.
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triplet}/pkgconfig:/usr/share/pkgconfig)
