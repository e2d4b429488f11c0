# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake -DTARVOK_GTEST_SOURCE=/usr/src/googletest
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARVOK_TRIPLET aarch64-linux-gnu)
set(TARVOK_QEMU qemu-aarch64)
set(TARVOK_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
