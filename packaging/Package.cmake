# The Debian package, built by CPack from the build tree (tools/package.sh):
# the app as veld72 and the virtual unit as veld72-unit on the PATH with their
# manual pages, the desktop entry, the icons, the AppStream metainfo, a ufw
# application profile and firewalld services for their UDP ports, the
# copyright file and the changelog. Included at the end of the top CMakeLists.txt.
include(GNUInstallDirs)

set(VELD72_APP_ID org.veld72.veld72)
set(VELD72_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(VELD72_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/veld72)

install(PROGRAMS $<TARGET_FILE:VELD72> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME veld72)
install(PROGRAMS $<TARGET_FILE:veld72-unit> DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped when packaged (CPACK_STRIP_FILES only strips installed targets,
# and the app is installed under another name).
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program veld72 veld72-unit)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")
install(FILES ${VELD72_PACKAGING_DIR}/${VELD72_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELD72_PACKAGING_DIR}/${VELD72_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELD72_PACKAGING_DIR}/icons/${VELD72_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${VELD72_PACKAGING_DIR}/icons/${size}/${VELD72_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian wants the changelog compressed, without a time stamp in the gzip header.
set(VELD72_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${VELD72_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${VELD72_PACKAGING_DIR}/changelog > ${VELD72_CHANGELOG_GZ}
    DEPENDS ${VELD72_PACKAGING_DIR}/changelog
    VERBATIM)
set(VELD72_MANUAL_PAGES)
foreach(page veld72 veld72-unit)
    set(gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.1.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/packaging
        COMMAND gzip -9 -n -c ${VELD72_PACKAGING_DIR}/${page}.1 > ${gz}
        DEPENDS ${VELD72_PACKAGING_DIR}/${page}.1
        VERBATIM)
    list(APPEND VELD72_MANUAL_PAGES ${gz})
endforeach()
add_custom_target(veld72_package_files ALL DEPENDS ${VELD72_CHANGELOG_GZ} ${VELD72_MANUAL_PAGES})
install(FILES ${VELD72_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The app's ports for the firewall: "ufw allow VELD72", or
# "firewall-cmd --add-service=veld72" (and the same for the virtual unit).
install(FILES ${VELD72_PACKAGING_DIR}/firewall/veld72.ufw DESTINATION /etc/ufw/applications.d RENAME veld72)
install(FILES ${VELD72_PACKAGING_DIR}/firewall/veld72.xml ${VELD72_PACKAGING_DIR}/firewall/veld72-unit.xml
        DESTINATION lib/firewalld/services)
install(FILES ${VELD72_PACKAGING_DIR}/copyright DESTINATION ${VELD72_PACKAGE_DOCDIR})
install(FILES ${VELD72_CHANGELOG_GZ} DESTINATION ${VELD72_PACKAGE_DOCDIR} RENAME changelog.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veld72)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELD72 developers")
set(CPACK_PACKAGE_CONTACT "VELD72 maintainers <maintainers@users.noreply.c-seed-3df42722.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find, set up and calibrate a networked loudspeaker processor")
# The summary above becomes the description's first line; an empty line
# separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"VELD72 finds loudspeaker processors on the local network by a UDP
broadcast, sends every setting to the selected one as OSC commands over
UDP and mirrors its reports and level meters. It guides a five-point
acoustic measurement, lets the user draw a target response curve and place
the crossovers, and saves the whole working state as XML parameter files.

The package also holds veld72-unit, a virtual processor that answers as a
real one does, for trying the application without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens the X11 libraries at run time (dlopen), so shlibdeps
# cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A file under /etc is the administrator's to change: a conffile.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles "/etc/ufw/applications.d/veld72\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/packaging/conffiles)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
