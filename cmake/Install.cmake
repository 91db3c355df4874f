# What `cmake --install` adds beside the programs and the help texts (their rules sit with their
# targets): the desktop entry, the icon, the manual pages; and the Debian package built from it all.
install(FILES ${CMAKE_SOURCE_DIR}/data/cctalk-workbench.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/cctalk-workbench.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/cctalk.1 ${CMAKE_SOURCE_DIR}/docs/man/cctalk-vbus.1
              ${CMAKE_SOURCE_DIR}/docs/man/cctalk-workbench.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/vbus/default-bus.yaml DESTINATION ${CMAKE_INSTALL_DATADIR}/cctalk-workbench)
# The Wireshark dissector (written at build time by cli/): beside the other shared files, and in the
# folder where Wireshark looks for global Lua plugins, so that with the package it loads by itself.
if(TARGET wireshark_dissector)
  install(FILES ${CMAKE_BINARY_DIR}/wireshark/cctalk.lua DESTINATION ${CMAKE_INSTALL_DATADIR}/cctalk-workbench)
  install(FILES ${CMAKE_BINARY_DIR}/wireshark/cctalk.lua DESTINATION ${CMAKE_INSTALL_LIBDIR}/wireshark/plugins)
endif()

set(WORKBENCH_MAINTAINER "ccTalk Workbench maintainers <cctalk-workbench@example.org>"
    CACHE STRING "Maintainer line of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cctalk-workbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${WORKBENCH_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${WORKBENCH_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test and service tool for ccTalk bus devices")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "test and service tool for ccTalk bus devices
 ccTalk Workbench commands coin and bill acceptors, hoppers and the peripherals
 of coin-operated machines over a serial port: a master console, a bus monitor,
 a simple-poll responder, a machine simulation and a display tester, page
 \"Promet\" with the decoded traffic and its capture files, and page \"Uredjaji\"
 with coin acceptors, bill validators and hoppers at work.
 .
 It ships the command-line program cctalk for scripts and end-of-line checks,
 and cctalk-vbus, a virtual bus with simulated devices on a pseudo-terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the libraries the programs link (Qt included), as dpkg-shlibdeps
# finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The package holds what `cmake --install` puts under the configured prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)

# The tool that renders the pages for the user guide (scripts/screenshots), outside the default build.
if(TARGET workbench_ui)
  add_subdirectory(${CMAKE_SOURCE_DIR}/docs/screenshots ${CMAKE_BINARY_DIR}/docs/screenshots)
endif()
