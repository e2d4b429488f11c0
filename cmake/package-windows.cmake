# The Windows zip (cpack -G ZIP): tarvok.exe, tarvok-check.exe and tarvok-fix.exe, linked statically so that they
# need no DLL beside them, the README and the manual as plain text.
install(TARGETS tarvok tarvok-check tarvok-fix RUNTIME DESTINATION .)
install(FILES README.md DESTINATION . RENAME README.txt)

find_program(TARVOK_GROFF groff)
if(TARVOK_GROFF)
  set(TARVOK_MANUAL_TEXT ${CMAKE_CURRENT_BINARY_DIR}/tarvok-manual.txt)
  add_custom_command(OUTPUT ${TARVOK_MANUAL_TEXT}
    COMMAND ${TARVOK_GROFF} -man -Tascii -P-cbou ${CMAKE_CURRENT_SOURCE_DIR}/tarvok.1 > ${TARVOK_MANUAL_TEXT}
    DEPENDS tarvok.1
    COMMENT "Rendering the manual as text")
  add_custom_target(manual_text ALL DEPENDS ${TARVOK_MANUAL_TEXT})
  install(FILES ${TARVOK_MANUAL_TEXT} DESTINATION .)
else()
  message(STATUS "groff not found: the Windows zip holds no manual")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarvok)
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
