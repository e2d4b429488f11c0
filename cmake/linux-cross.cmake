# The common part of the toolchain files for other Linux CPUs, built with
# Debian's cross compilers (g++-TRIPLET). Each toolchain file sets
# CMAKE_SYSTEM_PROCESSOR, TARVOK_TRIPLET (the compilers' prefix and the folder
# of the target's libraries, /usr/TRIPLET), TARVOK_QEMU (the qemu-user
# program for the CPU) and TARVOK_DEB_ARCHITECTURE, then includes this file.
#
# Programs built for the target (tests, and the tools run while building)
# run natively where this machine's kernel can run them, and otherwise under
# qemu-user (Debian: qemu-user) with the target's libraries. That is settled
# by running a small program when the build tree is configured.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TARVOK_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARVOK_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TARVOK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARVOK_DEB_ARCHITECTURE})

# The compiler checks' own projects run nothing: only the build tree asks.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile AND NOT DEFINED CACHE{TARVOK_RUNS_NATIVELY})
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/tarvok-runs-natively)
  file(WRITE ${probe}.c "int main(void) { return 0; }\n")
  execute_process(COMMAND ${CMAKE_C_COMPILER} ${probe}.c -o ${probe} RESULT_VARIABLE built OUTPUT_QUIET ERROR_QUIET)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "${CMAKE_C_COMPILER} cannot build a program: install g++-${TARVOK_TRIPLET}")
  endif()
  execute_process(COMMAND ${probe} RESULT_VARIABLE ran OUTPUT_QUIET ERROR_QUIET)
  if(ran EQUAL 0)
    set(TARVOK_RUNS_NATIVELY ON CACHE INTERNAL "")
    message(STATUS "${TARVOK_TRIPLET} programs run natively on this machine")
  else()
    set(TARVOK_RUNS_NATIVELY OFF CACHE INTERNAL "")
    find_program(TARVOK_QEMU_PROGRAM ${TARVOK_QEMU})
    if(NOT TARVOK_QEMU_PROGRAM)
      message(FATAL_ERROR "this machine cannot run ${TARVOK_TRIPLET} programs (${ran}) and has no ${TARVOK_QEMU}: install qemu-user")
    endif()
    message(STATUS "${TARVOK_TRIPLET} programs run under ${TARVOK_QEMU_PROGRAM}")
  endif()
endif()
if(DEFINED CACHE{TARVOK_RUNS_NATIVELY} AND NOT TARVOK_RUNS_NATIVELY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVOK_QEMU_PROGRAM} -L /usr/${TARVOK_TRIPLET})
  # Debian's qemu-i386 (7.2) hangs a dynamically linked program that starts
  # a thread (tarvok-fix does), where a static one runs.
  if(TARVOK_STATIC_UNDER_QEMU)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  endif()
endif()
