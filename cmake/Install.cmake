# Installed like a desktop program: the program folder under lib/arvel, a
# link in bin, the desktop entry, icons and metainfo named by ARVEL_APP_ID,
# and the Debian package made by CPack from the same rules.
#
#   cmake --install build --prefix P
#   cpack --config build/CPackConfig.cmake -B OUT     (arvel_VERSION_amd64.deb)

include(GNUInstallDirs)

# The release these files describe; fixed so that a rebuild gives the same bytes.
set(ARVEL_RELEASE_DATE "2026-12-24")
set(ARVEL_RELEASE_DATE_RFC2822 "Thu, 24 Dec 2026 00:00:00 +0000")
set(ARVEL_MAINTAINER_MAIL "arvel@arvel.example")
set(ARVEL_INSTALL_PROGRAM_DIR lib/arvel)
set(_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(_generated ${CMAKE_BINARY_DIR}/packaging)

# The program folder: the program, its web-engine module and its pages, by
# name, so that nothing a run left there (its settings files, the shortcut)
# is installed.
install(TARGETS Arvel RUNTIME DESTINATION ${ARVEL_INSTALL_PROGRAM_DIR})
if(TARGET arvel_webengine)
  install(TARGETS arvel_webengine LIBRARY DESTINATION ${ARVEL_INSTALL_PROGRAM_DIR})
endif()
install(FILES ${ARVEL_PROGRAM_FILES} DESTINATION ${ARVEL_INSTALL_PROGRAM_DIR})

# bin/arvel points into the program folder, relatively, so that the program
# finds its pages beside itself wherever the prefix is.
file(MAKE_DIRECTORY ${_generated})
file(CREATE_LINK ../${ARVEL_INSTALL_PROGRAM_DIR}/Arvel ${_generated}/arvel SYMBOLIC)
install(FILES ${_generated}/arvel DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${_packaging}/arvel.desktop.in ${_generated}/${ARVEL_APP_ID}.desktop @ONLY)
configure_file(${_packaging}/arvel.metainfo.xml.in ${_generated}/${ARVEL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_generated}/${ARVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_generated}/${ARVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/${_size}x${_size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
    RENAME ${ARVEL_APP_ID}.png)
endforeach()

# What Debian asks of every package: the copyright and a compressed changelog.
configure_file(${_packaging}/copyright.in ${_generated}/copyright @ONLY)
configure_file(${_packaging}/changelog.in ${_generated}/changelog @ONLY)
configure_file(${_packaging}/arvel.1.in ${_generated}/arvel.1 @ONLY)
configure_file(${_packaging}/arvel.ru.1.in ${_generated}/arvel.ru.1 @ONLY)
find_program(ARVEL_GZIP gzip REQUIRED)
foreach(_file changelog arvel.1 arvel.ru.1)
  add_custom_command(OUTPUT ${_generated}/${_file}.gz
    COMMAND ${ARVEL_GZIP} -9 -n -c ${_generated}/${_file} > ${_generated}/${_file}.gz
    DEPENDS ${_generated}/${_file} VERBATIM)
endforeach()
add_custom_target(arvel_package_files ALL
  DEPENDS ${_generated}/changelog.gz ${_generated}/arvel.1.gz ${_generated}/arvel.ru.1.gz)
install(FILES ${_generated}/copyright ${_generated}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/arvel)
install(FILES ${_generated}/arvel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_generated}/arvel.ru.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1
  RENAME arvel.1.gz)

# The Debian package. CPack reuses the rules above, so the package and
# `cmake --install` cannot drift apart; dpkg-shlibdeps computes the
# libraries' packages from the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME arvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Arvel developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Arvel developers <${ARVEL_MAINTAINER_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ARVEL_SITE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no binary links: the media library (loaded on demand, at least the
# version built against, as its own shlibs file would ask), the list's font,
# Qt's Russian dialogs and, with the web engine, its helper process.
set(_mpv_package libmpv${ARVEL_MPV_MAJOR})
execute_process(COMMAND dpkg-query -W -f=\${Version} ${_mpv_package}
                OUTPUT_VARIABLE _mpv_version RESULT_VARIABLE _mpv_found ERROR_QUIET)
string(REGEX REPLACE "-[^-]*$" "" _mpv_version "${_mpv_version}")
if(_mpv_found EQUAL 0 AND _mpv_version)
  string(APPEND _mpv_package " (>= ${_mpv_version})")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_mpv_package}, fonts-liberation2, qt6-translations-l10n")
# A Wayland session runs it natively with Qt's Wayland plugin, else through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
if(ARVEL_WEB_ENGINE)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6webenginecore6-bin")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "internet radio receiver with a Russian interface")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ARVEL carries a catalogue of 452 internet radio stations in ten
sections, plays the chosen one through the system's sound server, keeps a
section of favourites and hides in the notification area. Its interface is
in Russian.")
include(CPack)
