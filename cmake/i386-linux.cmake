# Building for 32-bit x86 Linux with Debian's multilib gcc (g++-multilib):
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DTARVOK_GTEST_SOURCE=/usr/src/googletest
# Not a cross build: the machine runs what it builds, tools and tests alike.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
