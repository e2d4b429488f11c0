# Cross-building for 32-bit x86 Linux with Debian's g++-i686-linux-gnu:
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DTARVOK_GTEST_SOURCE=/usr/src/googletest
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARVOK_TRIPLET i686-linux-gnu)
set(TARVOK_QEMU qemu-i386)
set(TARVOK_DEB_ARCHITECTURE i386)
set(TARVOK_STATIC_UNDER_QEMU ON)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
