# Installation: the program, its manual, the library with its headers and a
# package config for find_package(tarvok).
include(CMakePackageConfigHelpers)
set(TARVOK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarvok)
install(TARGETS tarvok tarvok-check tarvok-fix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS libtarvok EXPORT tarvokTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvok FILES_MATCHING PATTERN "*.h")
install(FILES ${TARVOK_ELEMENT_TABLE} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvok/codec)
install(FILES tarvok.1 tarvok-check.1 tarvok-fix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(EXPORT tarvokTargets NAMESPACE tarvok:: DESTINATION ${TARVOK_CMAKE_DIR})
configure_package_config_file(cmake/tarvokConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/tarvokConfig.cmake
  INSTALL_DESTINATION ${TARVOK_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tarvokConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvokConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/tarvokConfigVersion.cmake
  DESTINATION ${TARVOK_CMAKE_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvok)
set(CPACK_PACKAGE_CONTACT "tarvok developers <tarvok@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Print the element tree of EBML files (Matroska, WebM)")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows only this machine's own architecture's libraries.
  # A cross-built program needs what the native one needs from the same
  # compiler, which packaging/check-deb-foreign checks against its symbol
  # versions.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libstdc++6 (>= 11)")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
