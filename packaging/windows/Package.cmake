# The Windows installer (CPack's NSIS generator, Debian's makensis) and the
# portable zip, built by tools/windows.sh --package. Included at the end of
# the top CMakeLists.txt in the Windows build instead of packaging/Package.cmake.
#
# Both hold, in one folder (Program Files\VELD72 when installed): VELD72.exe,
# veld72-unit.exe, veld72-tryout.exe (the app with the virtual unit on
# loopback), the icon and the licence. The installer adds the Start menu
# entries "VELD72" and "VELD72 with the virtual unit", inbound firewall rules
# for VELD72.exe and the virtual unit, and an uninstaller that removes them;
# both refuse to go on while one of the programs runs.
set(VELD72_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(VELD72_ICO ${VELD72_PACKAGING_DIR}/icons/org.veld72.veld72.ico)

# The programs' icon, from the same file, and their manifest (DPI awareness,
# the supported systems, long paths). VELD72.exe's version information comes
# from the framework's build; the other two programs get theirs here.
file(TO_CMAKE_PATH ${VELD72_ICO} VELD72_ICO_PATH)
set(VELD72_MANIFEST_PATH ${CMAKE_CURRENT_LIST_DIR}/VELD72.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VELD72.rc.in ${CMAKE_BINARY_DIR}/packaging/VELD72.rc @ONLY)
target_sources(VELD72 PRIVATE ${CMAKE_BINARY_DIR}/packaging/VELD72.rc)
string(REPLACE "." "," VELD72_VERSION_COMMAS "${PROJECT_VERSION}.0")
foreach(program veld72-unit veld72-tryout)
    set(VELD72_RC_NAME ${program})
    if(program STREQUAL veld72-unit)
        set(VELD72_RC_DESCRIPTION "VELD72 virtual unit")
    else()
        set(VELD72_RC_DESCRIPTION "VELD72 with the virtual unit")
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/Program.rc.in ${CMAKE_BINARY_DIR}/packaging/${program}.rc @ONLY)
    target_sources(${program} PRIVATE ${CMAKE_BINARY_DIR}/packaging/${program}.rc)
endforeach()
set_property(SOURCE ${CMAKE_BINARY_DIR}/packaging/VELD72.rc ${CMAKE_BINARY_DIR}/packaging/veld72-unit.rc
             ${CMAKE_BINARY_DIR}/packaging/veld72-tryout.rc TARGET_DIRECTORY VELD72 veld72-unit veld72-tryout
             APPEND PROPERTY OBJECT_DEPENDS ${VELD72_MANIFEST_PATH})

install(TARGETS VELD72 veld72-unit veld72-tryout RUNTIME DESTINATION .)
install(FILES ${VELD72_ICO} DESTINATION . RENAME VELD72.ico)
install(FILES ${VELD72_PACKAGING_DIR}/../LICENSE DESTINATION . RENAME LICENSE.txt)
add_custom_target(veld72_windows_package_files DEPENDS VELD72 veld72-unit veld72-tryout)
# CPack installs what tools/windows.sh built, without building every target first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME VELD72)
set(CPACK_PACKAGE_VENDOR "VELD72 developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find, set up and calibrate a networked loudspeaker processor")
set(CPACK_PACKAGE_INSTALL_DIRECTORY VELD72)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY VELD72)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${VELD72_PACKAGING_DIR}/../LICENSE)

set(CPACK_NSIS_DISPLAY_NAME VELD72)
set(CPACK_NSIS_PACKAGE_NAME VELD72)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${VELD72_ICO})
set(CPACK_NSIS_MUI_UNIICON ${VELD72_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME VELD72.exe)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
# A 64-bit installer for 64-bit programs: it runs where they run (no 32-bit
# layer needed) and writes to the 64-bit Program Files and registry.
# Version information, the firewall rules and the check for running
# programs: packaging/windows/VELD72.nsh.
set(VELD72_VERSION_QUAD ${PROJECT_VERSION}.0)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VELD72.nsh ${CMAKE_BINARY_DIR}/packaging/VELD72.nsh @ONLY)
set(CPACK_NSIS_DEFINES "Unicode true\n  Target amd64-unicode\n  !include '${CMAKE_BINARY_DIR}/packaging/VELD72.nsh'")
# The earlier version is uninstalled here, after the check for running
# programs, rather than by CPack's own step at the installer's start, which
# would run before the check and end in "Uninstall failed.".
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "!insertmacro VELD72_WAIT_UNTIL_NOT_RUNNING\n  !insertmacro VELD72_REMOVE_EARLIER_VERSION")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro VELD72_ADD_FIREWALL_RULES")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!insertmacro VELD72_WAIT_UNTIL_NOT_RUNNING\n  !insertmacro VELD72_REMOVE_FIREWALL_RULES")
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\VELD72.lnk' '$INSTDIR\\\\VELD72.exe' '' '$INSTDIR\\\\VELD72.ico'
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\VELD72 with the virtual unit.lnk' '$INSTDIR\\\\veld72-tryout.exe' '' '$INSTDIR\\\\VELD72.ico'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA
    "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\VELD72.lnk'
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\VELD72 with the virtual unit.lnk'")

set(CPACK_GENERATOR "NSIS;ZIP")
include(CPack)
