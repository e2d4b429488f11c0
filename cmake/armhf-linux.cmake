# Cross-building for 32-bit ARM (hard float) Linux with Debian's g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-linux.cmake -DTARVOK_GTEST_SOURCE=/usr/src/googletest
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TARVOK_TRIPLET arm-linux-gnueabihf)
set(TARVOK_QEMU qemu-arm)
set(TARVOK_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
