# Cross-building for IBM Z Linux (s390x, big-endian) with Debian's g++-s390x-linux-gnu:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux.cmake -DTARVOK_GTEST_SOURCE=/usr/src/googletest
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TARVOK_TRIPLET s390x-linux-gnu)
set(TARVOK_QEMU qemu-s390x)
set(TARVOK_DEB_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
