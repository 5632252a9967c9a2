# Install step of a plain `cmake --install`: refreshes the desktop's menu, file type and icon
# caches under the prefix. Skipped when staging into DESTDIR (a package does it on install).
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(share "${CMAKE_INSTALL_PREFIX}/share")
find_program(UPDATE_MIME update-mime-database)
if(UPDATE_MIME)
  execute_process(COMMAND ${UPDATE_MIME} "${share}/mime" RESULT_VARIABLE failed)
  if(failed)
    message(WARNING "update-mime-database ${share}/mime failed: the track file types may show only after the next login")
  endif()
endif()
find_program(UPDATE_DESKTOP update-desktop-database)
if(UPDATE_DESKTOP)
  execute_process(COMMAND ${UPDATE_DESKTOP} -q "${share}/applications")
endif()
# An icon cache that is not brought up to date hides the new icon; without one the desktop
# reads the folders themselves.
find_program(UPDATE_ICONS gtk-update-icon-cache)
if(UPDATE_ICONS AND EXISTS "${share}/icons/hicolor/icon-theme.cache")
  execute_process(COMMAND ${UPDATE_ICONS} -q -t -f "${share}/icons/hicolor")
endif()
