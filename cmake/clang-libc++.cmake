# Building with clang and LLVM's libc++ (Debian: clang, libc++-dev, libc++abi-dev):
#   cmake -S . -B build-clang -DCMAKE_TOOLCHAIN_FILE=cmake/clang-libc++.cmake -DTARVOK_GTEST_SOURCE=/usr/src/googletest
# libc++ is the standard library of Apple's toolchains and of Emscripten.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -stdlib=libc++)
