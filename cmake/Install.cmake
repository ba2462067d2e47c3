# Installation layout, the same for `cmake --install` and for the Debian package:
#   bin/tonal_dock, bin/tonal-dock-cli
#   <libdir>/tonal-dock/libTonalDockCore.so.<soversion>   the core is private to the two
#     programs (no headers, no development package), so it lives in a folder of its own
#     instead of the system's library folder, and the programs find it through their
#     RUNPATH relative to themselves: the tree can be installed under any prefix.
#   <libdir>/tonal-dock/tonal-dock-svg-raster   draws SVG watermarks in a process of its own;
#     the core starts it from its own folder
#   share/applications, share/icons/hicolor, share/metainfo   the desktop integration
include(GNUInstallDirs)

set(TONALDOCK_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/tonal-dock")
set(TONALDOCK_APP_ID "dock.tonal.tonal_dock")

set(TONALDOCK_PROGRAMS tonal-dock-cli)
if(TONALDOCK_BUILD_APP)
  list(PREPEND TONALDOCK_PROGRAMS tonal_dock)
endif()
set_target_properties(${TONALDOCK_PROGRAMS} PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${TONALDOCK_PRIVATE_LIBDIR}")

install(TARGETS ${TONALDOCK_PROGRAMS}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS TonalDockCore
  LIBRARY DESTINATION ${TONALDOCK_PRIVATE_LIBDIR} NAMELINK_SKIP)
install(TARGETS tonal-dock-svg-raster
  RUNTIME DESTINATION ${TONALDOCK_PRIVATE_LIBDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/tonal_dock.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/hicolor/scalable/apps/tonal_dock.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# AppStream wants the file named after the component id; the desktop file keeps the name the
# program announces to the window system (its desktop file name "tonal_dock").
install(FILES ${PROJECT_SOURCE_DIR}/data/tonal_dock.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME ${TONALDOCK_APP_ID}.metainfo.xml)

if(TONALDOCK_BUILD_TESTS)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME install.desktop_file
    COMMAND ${DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/data/tonal_dock.desktop)
  add_test(NAME install.metainfo
    COMMAND ${APPSTREAMCLI} validate --no-net ${PROJECT_SOURCE_DIR}/data/tonal_dock.metainfo.xml)
  add_test(NAME install.tree
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSTAGE=${PROJECT_BINARY_DIR}/install-check
      -DVERSION=${PROJECT_VERSION}
      -DMETAINFO=${PROJECT_SOURCE_DIR}/data/tonal_dock.metainfo.xml
      -P ${PROJECT_SOURCE_DIR}/tests/install/check_install.cmake)
  # desktop-file-validate exits with 0 on warnings and only prints them.
  set_tests_properties(install.desktop_file PROPERTIES FAIL_REGULAR_EXPRESSION "error|warning")
  set_tests_properties(install.desktop_file install.metainfo install.tree PROPERTIES LABELS install)
endif()
