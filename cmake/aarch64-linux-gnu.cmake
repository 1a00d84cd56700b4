# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-build of the Linux aarch64 (64-bit ARM) module on Debian with
# g++-aarch64-linux-gnu, against Debian's arm64 libraries installed beside
# the build machine's (multiarch: /usr/lib/aarch64-linux-gnu); cross-built
# programs run under qemu-user, which finds the arm64 loader and libraries
# from the root (-L /).
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${_triplet}-g++)
# find_library and find_package look in the multiarch folders of arm64.
set(CMAKE_LIBRARY_ARCHITECTURE ${_triplet})
# pkgconf's wrapper reads the arm64 .pc files only.
set(PKG_CONFIG_EXECUTABLE /usr/bin/${_triplet}-pkg-config CACHE FILEPATH "pkg-config for the target")

# Tests and test discovery run the programs through qemu-user.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
