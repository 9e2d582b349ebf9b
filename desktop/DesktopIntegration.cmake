# The program's icon, carried as resources of the windows' library, and what
# `cmake --install <build> --prefix <prefix>` puts under the prefix: the
# program, its help page (share/tervane/aide, where the help viewer looks),
# its desktop entry and its icon in the hicolor theme.
include(GNUInstallDirs)

set(TERVANE_ICON_SIZES 16 32 48 64 128 256)
set(tervane_icon_files "")
foreach(size IN LISTS TERVANE_ICON_SIZES)
  list(APPEND tervane_icon_files desktop/data/icons/${size}/tervane.png)
endforeach()
qt_add_resources(tervane_gui tervane_icon PREFIX /tervane BASE desktop/data
                 FILES ${tervane_icon_files})

install(TARGETS tervane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY aide DESTINATION ${CMAKE_INSTALL_DATADIR}/tervane)
foreach(size IN LISTS TERVANE_ICON_SIZES)
  install(FILES desktop/data/icons/${size}/tervane.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES desktop/data/tervane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The entry names the program by its full path, known only when installing.
install(CODE "set(TERVANE_ENTRY \"${CMAKE_CURRENT_SOURCE_DIR}/desktop/data/tervane.desktop\")
set(TERVANE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(TERVANE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT desktop/InstallDesktopEntry.cmake)
