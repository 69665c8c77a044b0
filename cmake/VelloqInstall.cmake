# Install rules and the Debian package. `cmake --install` (make install, PREFIX) puts:
#   bin/velloq                                   the launcher
#   lib/velloq/                                  its libraries and modules (RUNPATH $ORIGIN)
#   share/applications/velloq.desktop            the handler of quorinaction: links, naming the
#                                                installed launcher
#   share/icons/hicolor/{scalable,NxN}/apps/     the icon
#   share/metainfo/com.velloq.QuorinAction.metainfo.xml
#   share/doc/velloq/                            copyright and changelog
#   lib/velloq/install_manifest.txt              what was installed, for make uninstall
# Everything is relative to the prefix, which is chosen when installing, not when configuring.

set(VELLOQ_RESOURCES ${PROJECT_SOURCE_DIR}/Sources/QuorinAction/Resources)
set(VELLOQ_METAINFO_ID com.velloq.QuorinAction)
set(VELLOQ_ICON_SIZES 16 22 24 32 48 64 128 256)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velloq developers <velloq@example.org>")

# The libraries find each other beside themselves; the launcher opens them by path.
set(VELLOQ_PRIVATE_TARGETS Core velloq_app velloq_links velloq_settings velloq_input velloq_pdf velloq_dump velloq_tray
  velloq_tray_input velloq_tray_settings)
set_target_properties(${VELLOQ_PRIVATE_TARGETS} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS velloq RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${VELLOQ_PRIVATE_TARGETS} LIBRARY DESTINATION ${VELLOQ_INSTALL_PRIVATE_LIBDIR} NAMELINK_SKIP)

# The icon's fixed sizes, drawn from the scalable one.
find_program(VELLOQ_RSVG_CONVERT rsvg-convert REQUIRED)
set(VELLOQ_ICONS_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(VELLOQ_ICON_FILES)
foreach(size IN LISTS VELLOQ_ICON_SIZES)
  set(png ${VELLOQ_ICONS_DIR}/${size}x${size}/apps/velloq.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLOQ_ICONS_DIR}/${size}x${size}/apps
    COMMAND ${VELLOQ_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VELLOQ_RESOURCES}/velloq.svg
    DEPENDS ${VELLOQ_RESOURCES}/velloq.svg VERBATIM)
  list(APPEND VELLOQ_ICON_FILES ${png})
endforeach()

# The release date of the metadata and changelog: SOURCE_DATE_EPOCH when set, so a package
# built twice from one commit is the same.
string(TIMESTAMP VELLOQ_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VELLOQ_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${VELLOQ_RESOURCES}/${VELLOQ_METAINFO_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${VELLOQ_METAINFO_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
find_program(VELLOQ_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${VELLOQ_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(velloq_install_data ALL DEPENDS ${VELLOQ_ICON_FILES} ${CMAKE_BINARY_DIR}/changelog.gz)

install(FILES ${VELLOQ_RESOURCES}/velloq.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS VELLOQ_ICON_SIZES)
  install(FILES ${VELLOQ_ICONS_DIR}/${size}x${size}/apps/velloq.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/${VELLOQ_METAINFO_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velloq)

# The desktop entry names the launcher where it is installed, so it is written when installing.
set(VELLOQ_ENTRY_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/install-desktop-entry.sh)
set(VELLOQ_ENTRY_FILE ${CMAKE_BINARY_DIR}/installed/velloq.desktop)
install(CODE "
  file(MAKE_DIRECTORY \"${CMAKE_BINARY_DIR}/installed\")
  execute_process(COMMAND bash \"${VELLOQ_ENTRY_SCRIPT}\" --write \"${VELLOQ_ENTRY_FILE}\"
                          \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velloq\"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
       FILES \"${VELLOQ_ENTRY_FILE}\")
  # The desktop's caches, for an install onto this machine (not into a staging folder).
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/VelloqDesktopCaches.cmake\")
    velloq_refresh_desktop_caches(\"\${CMAKE_INSTALL_PREFIX}\")
  endif()
")

# Last: the list of what this install wrote, relative to the prefix, for make uninstall. Not
# part of the Debian package, which dpkg removes itself.
install(CODE "set(velloq_manifest \"${VELLOQ_INSTALL_PRIVATE_LIBDIR}/install_manifest.txt\")" COMPONENT Manifest)
install(CODE [[
  set(velloq_listed "")
  # (The list holds the paths under the prefix, without DESTDIR.)
  foreach(velloq_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    file(RELATIVE_PATH velloq_relative "${CMAKE_INSTALL_PREFIX}" "${velloq_file}")
    string(APPEND velloq_listed "${velloq_relative}\n")
  endforeach()
  string(APPEND velloq_listed "${velloq_manifest}\n")
  file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${velloq_manifest}" "${velloq_listed}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${velloq_manifest}")
]] COMPONENT Manifest)

# make package: a .deb of the same tree under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velloq)
set(CPACK_PACKAGE_VENDOR "Velloq")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "actions for the text you select")
set(CPACK_PACKAGE_DESCRIPTION "A tray utility for X11 desktops that watches the text you select in any
application and shows a floating action bar beside it: copy, paste, search,
define, calculate, transforms, prompts to a local language-model server, your
own actions and actions from extension packages.")
# The install rules see /usr as their prefix (the desktop entry names /usr/bin/velloq), the
# staging folder as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VELLOQ_INSTALL_PRIVATE_LIBDIR})
# What the application opens at run time rather than links: the loader's list cannot show it
# (GIO comes with GLib, which the input library links).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libzip4, libjavascriptcoregtk-4.1-0, libsecret-1-0, \
libsystemd0, libssl3, libxml2, zlib1g, libcld2-0, libhunspell-1.7-0, hunspell-en-us | hunspell-dictionary, \
publicsuffix, qt6-qpa-plugins, libqt6svg6, xdg-utils")
# Define's databases and Translate's program with its English-Spanish pair, found where Debian
# puts them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core, gnome-keyring | kwalletmanager, dict-gcide | dictd-dictionary, \
dict-wn, apertium, apertium-eng-spa")
include(CPack)
