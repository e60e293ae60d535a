# The Debian package of the Linux programs, made by `make package` with
# CPack: the programs, quorlin-bridge.exe from the Windows build, a menu
# entry, an icon, a manual page for each program, and the dependencies that
# dpkg-shlibdeps finds in the binaries.
include(GNUInstallDirs)

set(QUORLIN_BRIDGE_EXE ${PROJECT_SOURCE_DIR}/build/windows/bin/quorlin-bridge.exe CACHE FILEPATH
    "quorlin-bridge.exe from the Windows build, for the Linux package")

install(TARGETS quorlin quorlin-inject quorlin-standin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Wine runs it; it is no program of this system's.
install(FILES ${QUORLIN_BRIDGE_EXE} DESTINATION ${CMAKE_INSTALL_LIBDIR}/quorlin)
install(FILES packaging/quorlin.desktop packaging/quorlin-wine.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/quorlin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# A menu or a window with no SVG loader takes these.
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  install(FILES packaging/icons/quorlin-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME quorlin.png)
endforeach()

# Debian wants manual pages and the changelog compressed, without a time stamp.
set(compressed)
foreach(source IN ITEMS man/quorlin.1 man/quorlin-inject.1 man/quorlin-standin.1 changelog)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/${source} > ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${source}
    VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/packaging/quorlin.1.gz ${CMAKE_BINARY_DIR}/packaging/quorlin-inject.1.gz
              ${CMAKE_BINARY_DIR}/packaging/quorlin-standin.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz docs/tcp-protocol.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorlin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorlin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The Quorlin developers <developers@quorlin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send CAOS commands to the game Creatures Adventures")
# CPack puts the summary first and indents each line of this by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorlin hands a command in CAOS, the script language of the game Creatures
Adventures, to the running game through the game's shared memory block and
events, and shows the game's reply: in a window (quorlin), or from a
terminal, a script or an editor (quorlin-inject).
.
With --wine, the Linux programs reach the game running under Wine, through
a small Windows program run in the game's prefix. quorlin-standin plays the
game's side, so that Quorlin can be tried without the game.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS wine)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
