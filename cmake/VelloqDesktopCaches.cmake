# The caches desktops read for an installed tree's entries and icons: the applications folder's
# list of handlers (update-desktop-database), and the icon theme's cache where one was made.
function(velloq_refresh_desktop_caches prefix)
  find_program(update_desktop_database update-desktop-database)
  if(update_desktop_database AND IS_DIRECTORY "${prefix}/share/applications")
    execute_process(COMMAND "${update_desktop_database}" -q "${prefix}/share/applications")
  endif()
  find_program(update_icon_cache gtk-update-icon-cache)
  if(update_icon_cache AND EXISTS "${prefix}/share/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND "${update_icon_cache}" -q -t -f "${prefix}/share/icons/hicolor")
  endif()
endfunction()
